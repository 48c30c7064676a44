// The controls worked with the mouse: synthetic pointer events through each view's own window,
// dispatched by JUCE as a person's mouse would be.

#include <gtest/gtest.h>
#include "editor/PluginEditor.h"
#include "editor/tests/EditorTestAccess.h"
#include "plugin/tests/OlvexTestSupport.h"
#include "support/MessagePump.h"
#include "SyntheticMouse.h"
#include "support/Rendering.h"

#include <thread>

namespace
{
using olvextest::Heard;

/** Counts what the registry tells a view, so a test can see it is not called back. */
template <typename View>
struct Counting : View
{
    // Forwards any constructor arguments, so the one wrapper serves LimiterComponent,
    // ColorComponent and SwitchComponent alike.
    template <typename... Args>
    explicit Counting (Args&&... args) : View (std::forward<Args> (args)...) {}

    using View::paramValueChanged;
    // Counts first and then runs the view's own handling, so the view behaves as it would
    // unwrapped. Tests read calls before and after an action, so that only the callbacks during
    // the action are compared.
    void paramValueChanged (int index, float value) override
    {
        ++calls;
        View::paramValueChanged (index, value);
    }

    int calls = 0;
};

/** Takes note of every command the instance delivers and lets it run on. */
struct CommandRecorder : CommandListener
{
    bool commandListenerCallback (KrCommand* command) override
    {
        ids.push_back (command->id.toString());
        // Returning false lets the command run on to its usual handling after it has been
        // recorded.
        return false;
    }

    std::vector<juce::String> ids;
};

// Each test gets its own plugin instance and registry. The look-and-feel is made the default for
// the test's lifetime, and the destructor clears it before the lookAndFeel member is destroyed.
struct InteractionTest : ::testing::Test
{
    InteractionTest() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~InteractionTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    KorrinLookAndFeel lookAndFeel;
    OlvexPluginInstance plugin;
    // A reference into plugin, declared after it so that plugin is built first.
    OlvexParamsManager& params = PluginInstanceTestAccess::params (plugin);
};

// Searches only the window's direct children, matching the shown text exactly, and returns null
// when none match.
juce::TextButton* findButton (juce::Component& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            return b;

    return nullptr;
}

// Keeps the order of heard; used to check that a drag touches no parameter but one.
std::vector<Heard> eventsFor (const std::vector<Heard>& heard, int index)
{
    std::vector<Heard> result;
    for (auto& h : heard)
        if (h.index == index)
            result.push_back (h);
    return result;
}
}

TEST_F (InteractionTest, DraggingOutput250PixelsUpFromZeroReachesOneInOneGesture)
{
    params.setParamValue (nullptr, ParamData::outputLevel, 0.0f);

    // The panel sits low in a larger window, so that the whole drag stays inside it.
    juce::Component window;
    window.setSize (650, 400);
    // Counting wraps the panel so that the registry's callbacks to it can be counted.
    Counting<LimiterComponent> panel (params);
    window.addAndMakeVisible (panel);
    // With the panel's top at y 300, the slider's centre leaves room for a 250-pixel drag upward
    // without leaving the window.
    panel.setBounds (0, 300, 650, 100);
    ASSERT_EQ (panel.outputSlider.getValue(), 0.0);

    krtest::SyntheticMouse mouse (window);
    olvextest::RecordingListener recorder (params);
    const int callsBefore = panel.calls;

    const auto start = mouse.centreOf (panel.outputSlider);
    // Ten steps of motion between the two points; the test expects exactly one set per step, ten
    // in all.
    mouse.drag (start, start - juce::Point<int> (0, 250), 10);

    const auto heard = recorder.heard;
    ASSERT_GE (heard.size(), 3u);
    // In the recording, begin and end carry the value 0; only a set carries a real value.
    EXPECT_EQ (heard.front(), (Heard { Heard::begin, ParamData::outputLevel, 0.0f }));
    EXPECT_EQ (heard.back(), (Heard { Heard::end, ParamData::outputLevel, 0.0f }));
    EXPECT_EQ (eventsFor (heard, ParamData::outputLevel).size(), heard.size()) << "nothing but OUTPUT LEVEL";

    int begins = 0, ends = 0;
    float last = 0.0f;

    // Skips the first and last entries (the begin and the end) and checks that every entry between
    // them is a set that is strictly above the one before.
    for (size_t i = 1; i + 1 < heard.size(); ++i)
    {
        EXPECT_EQ (heard[i].kind, Heard::set);
        EXPECT_GT (heard[i].value, last) << "each step of the drag raises the value";
        last = heard[i].value;
    }

    for (auto& h : heard)
    {
        begins += h.kind == Heard::begin ? 1 : 0;
        ends += h.kind == Heard::end ? 1 : 0;
    }

    EXPECT_EQ (begins, 1);
    EXPECT_EQ (ends, 1);
    // 250 pixels covers the whole range from 0, so the last set lands exactly on 1.
    EXPECT_EQ (last, 1.0f);
    EXPECT_EQ (recorder.countSets (ParamData::outputLevel), 10);
    EXPECT_EQ (params.getParamValue (ParamData::outputLevel), 1.0f);
    // A gesture count of 0 means each begin was matched by an end.
    EXPECT_EQ (params.getGestureCount (ParamData::outputLevel), 0);
    EXPECT_EQ (panel.calls, callsBefore) << "the panel is not called back for its own edits";
    EXPECT_EQ (panel.outputSlider.getValue(), 1.0);

    // Further up, the value stays at the end of the range.
    recorder.heard.clear();
    // Starting from the same point with the value already at 1, moving further up produces no set
    // at all.
    mouse.drag (start, start - juce::Point<int> (0, 290), 2);
    EXPECT_EQ (params.getParamValue (ParamData::outputLevel), 1.0f);
    EXPECT_EQ (recorder.countSets (ParamData::outputLevel), 0);

    // A value from elsewhere is shown without any callback: no gesture, no second set.
    recorder.heard.clear();
    // A null source stands for a change from outside the panel, so the panel is called back once
    // and sends nothing of its own.
    params.setParamValue (nullptr, ParamData::outputLevel, 0.3f);
    EXPECT_EQ (recorder.heard, (std::vector<Heard> { { Heard::set, ParamData::outputLevel, 0.3f } }));
    EXPECT_EQ (panel.outputSlider.getValue(), (double) 0.3f);
    EXPECT_EQ (panel.calls, callsBefore + 1);
}

TEST_F (InteractionTest, AWheelStepIsBracketedLikeADrag)
{
    params.setParamValue (nullptr, ParamData::inputLevel, 0.5f);
    LimiterComponent panel (params);
    panel.setSize (650, 100);
    krtest::SyntheticMouse mouse (panel);
    olvextest::RecordingListener recorder (params);

    // The mouse is moved over the slider first, and then a quarter of a unit of wheel delta is
    // applied at that point.
    const auto over = mouse.centreOf (panel.inputSlider);
    mouse.move (over);
    mouse.wheel (over, 0.25f);

    const auto heard = recorder.heard;
    // One wheel step must give exactly three events: begin, a set above the starting 0.5, and end.
    ASSERT_EQ (heard.size(), 3u);
    EXPECT_EQ (heard[0], (Heard { Heard::begin, ParamData::inputLevel, 0.0f }));
    EXPECT_EQ (heard[1].kind, Heard::set);
    EXPECT_GT (heard[1].value, 0.5f);
    EXPECT_EQ (heard[2], (Heard { Heard::end, ParamData::inputLevel, 0.0f }));
    EXPECT_EQ (params.getGestureCount (ParamData::inputLevel), 0);
}

// For each slider, counts the notches from one end of its range to the other in both directions,
// and checks the shown text after the first notch up from the bottom.
TEST_F (InteractionTest, EveryWheelNotchShowsOneStepAcrossTheWholeRange)
{
    InputSlider input;
    AttackSlider attack;
    ClippingSlider clipping;
    WidthSlider width;
    ReleaseSlider release;
    OutputSlider output;
    DriveSlider drive;
    AmountSlider amount;
    FreqSlider freq;

    const struct
    {
        MouseOverSlider& slider;
        int notches;              // from one end of the range to the other
        const char* secondText;   // after the first notch up from the bottom
    } cases[] = {
        { input, 40, "+0.5" },
        { attack, 50, "5.0" },
        { clipping, 50, "2" },
        { width, 32, "-7.5" },
        { release, 26, "50" },
        { output, 40, "-14.5" },
        { drive, 20, "5" },
        { amount, 20, "5" },
        { freq, 31, "45" },
    };

    for (const auto& c : cases)
    {
        auto& s = c.slider;
        const auto text = [&s] { return OlvexParamsManager::getFloatToTextFunction (s.paramIndex) ((float) s.getValue()); };

        for (int direction : { 1, -1 })
        {
            // Starts at the bottom when going up and at the top when going down. The loop ends
            // when valueAfterWheelNotch returns the current value, which means the end of the
            // range has been reached.
            s.setValue (direction > 0 ? s.getMinimum() : s.getMaximum(), juce::dontSendNotification);
            int notches = 0;

            for (auto next = s.valueAfterWheelNotch (direction); next != s.getValue(); next = s.valueAfterWheelNotch (direction))
            {
                const auto before = text();
                s.setValue (next, juce::dontSendNotification);
                // Every notch must change the shown text, so no notch is lost inside a single
                // displayed step.
                EXPECT_NE (text(), before) << s.paramIndex;
                ++notches;

                if (direction > 0 && notches == 1)
                {
                    EXPECT_TRUE (text().startsWith (c.secondText)) << text();
                }
            }

            // For example, INPUT needs 40 notches to cross its whole range, in either direction.
            EXPECT_EQ (notches, c.notches) << s.paramIndex << " direction " << direction;
            EXPECT_EQ (s.getValue(), direction > 0 ? s.getMaximum() : s.getMinimum());
        }
    }
}

// Each case starts from a set value and checks the text of the next value in the given direction.
// For instance, DRIVE at 0.45 or at 0.47 goes to 50 % up and 40 % down, so both starting points
// land on the same neighbours.
TEST_F (InteractionTest, AWheelNotchGoesToTheNextShownValue)
{
    DriveSlider drive;
    FreqSlider freq;
    InputSlider input;

    const struct
    {
        MouseOverSlider& slider;
        double from;
        int direction;
        const char* shown;
    } cases[] = {
        { drive, 0.45, 1, "50 %" },
        { drive, 0.45, -1, "40 %" },
        { drive, 0.47, 1, "50 %" },
        { drive, 0.47, -1, "40 %" },
        { drive, 0.01, 1, "5 %" },
        { drive, 0.05, -1, "1 %" },
        { freq, 0.613, 1, "5000 Hz" },
        { freq, 0.613, -1, "3000 Hz" },
        { freq, 0.5, -1, "1050 Hz" },
        { freq, 0.51, 1, "1500 Hz" },
        { input, 0.5012, 1, "+10.5 dB" },
        { input, 0.5012, -1, "+9.5 dB" },
    };

    for (const auto& c : cases)
    {
        c.slider.setValue (c.from, juce::dontSendNotification);
        // valueAfterWheelNotch only computes the target; the slider itself is not moved here.
        const auto next = c.slider.valueAfterWheelNotch (c.direction);
        EXPECT_EQ (OlvexParamsManager::getFloatToTextFunction (c.slider.paramIndex) ((float) next), c.shown)
            << c.slider.paramIndex << " from " << c.from;
    }
}

TEST_F (InteractionTest, AWheelNotchThatChangesNothingSendsNothing)
{
    // Puts ODD DRIVE at the top of its range before the wheel is used.
    params.setParamValue (nullptr, ParamData::oddDrive, 1.0f);
    ColorComponent panel (params);
    panel.setSize (650, 250);
    krtest::SyntheticMouse mouse (panel);
    olvextest::RecordingListener recorder (params);

    const auto over = mouse.centreOf (panel.oddDriveSlider);
    mouse.move (over);
    // Wheeling up while already at the top changes nothing, so no begin, set or end may be heard.
    mouse.wheel (over, 50.0f / 256.0f);
    EXPECT_TRUE (recorder.heard.empty()) << "at the top already";

    mouse.wheel (over, -50.0f / 256.0f);
    ASSERT_EQ (recorder.heard.size(), 3u);
    // The step down from 1.0 is sent as a set of exactly 0.95, bracketed by begin and end.
    EXPECT_EQ (recorder.heard[1], (Heard { Heard::set, ParamData::oddDrive, 0.95f }));
}

TEST_F (InteractionTest, ClicksThatChangeNothingSendNothing)
{
    LimiterComponent panel (params);
    panel.setSize (650, 100);
    krtest::SyntheticMouse mouse (panel);
    olvextest::RecordingListener recorder (params);

    const auto over = mouse.centreOf (panel.attackSlider);
    mouse.click (over);
    mouse.click (over);
    mouse.click (over);   // the second and third make a double click
    // A three-step drag that starts and ends on the same point, so the value never moves.
    mouse.drag (over, over, 3);

    EXPECT_TRUE (recorder.heard.empty());
    EXPECT_EQ (params.getGestureCount (ParamData::attack), 0);
    // The undo history stays at one step: none of the clicks or the drag adds a step.
    EXPECT_EQ (params.undoManager.getNumSteps(), 1);
}

TEST_F (InteractionTest, DraggingDownAColourAmountMovesItsDiagramAtOnce)
{
    params.setParamValue (nullptr, ParamData::oddAmount, 0.5f);
    Counting<ColorComponent> panel (params);
    panel.setSize (650, 250);
    krtest::SyntheticMouse mouse (panel);
    olvextest::RecordingListener recorder (params);

    const auto start = mouse.centreOf (panel.oddAmountSlider);
    mouse.move (start);
    mouse.press (start);
    mouse.move (start + juce::Point<int> (0, 25));   // a tenth of the range 0.01..1 down

    const float dragged = params.getParamValue (ParamData::oddAmount);
    // The range 0.01..1 is 0.99 wide, so a tenth of it down from 0.5 gives about 0.401.
    EXPECT_NEAR (dragged, 0.5 - 0.1 * 0.99, 1.0e-6);
    // The diagram must hold exactly the registry's value while the gesture is still open.
    EXPECT_EQ (panel.oddGraph.amount, dragged) << "while the button is still down";
    EXPECT_EQ (params.getGestureCount (ParamData::oddAmount), 1);

    mouse.release (start + juce::Point<int> (0, 25));
    EXPECT_EQ (params.getGestureCount (ParamData::oddAmount), 0);

    // Releasing without further motion adds only the end; the single set carries the dragged
    // value.
    const std::vector<Heard> expected { { Heard::begin, ParamData::oddAmount, 0.0f },
                                        { Heard::set, ParamData::oddAmount, dragged },
                                        { Heard::end, ParamData::oddAmount, 0.0f } };
    EXPECT_EQ (recorder.heard, expected);
    // Here the count is compared with 0 instead of a before-and-after pair: no callback at all is
    // allowed.
    EXPECT_EQ (panel.calls, 0) << "the panel is not called back for its own edits";
}

TEST_F (InteractionTest, TheHighlightFollowsTheMouse)
{
    LimiterComponent panel (params);
    panel.setSize (650, 100);
    krtest::SyntheticMouse mouse (panel);

    const auto over = mouse.centreOf (panel.widthSlider);
    mouse.move (over);
    // The highlight follows hover: only the slider under the mouse is lit.
    EXPECT_TRUE (panel.widthSlider.isHighlighted());
    EXPECT_FALSE (panel.inputSlider.isHighlighted());

    auto image = krtest::render (panel);
    // Black under the highlight turns 44ffffff at the top and 33ffffff at the bottom; the
    // rounded corners stay black.
    EXPECT_TRUE (krtest::near (image.getPixelAt (280, 3), juce::Colour (0xff000000).overlaidWith (juce::Colour (0x44ffffff)), 2));
    EXPECT_TRUE (krtest::near (image.getPixelAt (280, 97), juce::Colour (0xff000000).overlaidWith (juce::Colour (0x33ffffff)), 2));
    EXPECT_EQ (image.getPixelAt (261, 1), juce::Colour (0xff000000)) << "rounded corner";
    EXPECT_EQ (image.getPixelAt (388, 98), juce::Colour (0xff000000)) << "rounded corner";
    EXPECT_EQ (image.getPixelAt (140, 50), juce::Colour (0xff000000)) << "no highlight on the other sliders";

    mouse.move (mouse.centreOf (panel.outputSlider));
    EXPECT_FALSE (panel.widthSlider.isHighlighted());
    EXPECT_TRUE (panel.outputSlider.isHighlighted());
    image = krtest::render (panel);
    // Once the mouse has moved away from WIDTH, the same pixel is plain black again.
    EXPECT_EQ (image.getPixelAt (280, 3), juce::Colour (0xff000000));
}

TEST_F (InteractionTest, AClickOnEngageTogglesItInsideOneGesture)
{
    // ENGAGE starts on, so the first click turns it off and sends 0.
    ASSERT_EQ (params.getParamValue (ParamData::engage), 1.0f);
    Counting<SwitchComponent> column (params, plugin);
    column.setSize (102, 600);
    krtest::SyntheticMouse mouse (column);
    olvextest::RecordingListener recorder (params);
    const int callsBefore = column.calls;

    ASSERT_TRUE (column.engageButton.getToggleState());
    mouse.click (mouse.centreOf (column.engageButton));

    // A click must give begin, a set with the new state, and end, with no callback to the column.
    std::vector<Heard> expected { { Heard::begin, ParamData::engage, 0.0f }, { Heard::set, ParamData::engage, 0.0f }, { Heard::end, ParamData::engage, 0.0f } };
    EXPECT_EQ (recorder.heard, expected);
    EXPECT_FALSE (column.engageButton.getToggleState());
    EXPECT_EQ (params.getParamValue (ParamData::engage), 0.0f);
    EXPECT_EQ (column.calls, callsBefore);

    recorder.heard.clear();
    mouse.click (mouse.centreOf (column.engageButton));
    // The second click turns ENGAGE back on: the same three events, now with a set of 1.
    expected[1].value = 1.0f;
    EXPECT_EQ (recorder.heard, expected);
    EXPECT_TRUE (column.engageButton.getToggleState());

    // A change from elsewhere sets the button without a click: no gesture, no second set.
    recorder.heard.clear();
    params.setParamValue (nullptr, ParamData::clippingEngage, 1.0f);
    EXPECT_TRUE (column.clipperButton.getToggleState());
    EXPECT_EQ (recorder.heard, (std::vector<Heard> { { Heard::set, ParamData::clippingEngage, 1.0f } }));
    // The outside change is the only callback counted since callsBefore.
    EXPECT_EQ (column.calls, callsBefore + 1);
}

TEST_F (InteractionTest, SwitchButtonsLookTheSameUnderTheMouseAndPressed)
{
    SwitchComponent column (params, plugin);
    column.setSize (102, 600);
    krtest::SyntheticMouse mouse (column);

    for (auto* button : std::initializer_list<juce::Button*> { &column.msButton, &column.resetButton })
    {
        const auto area = button->getBounds();
        // createCopy makes the resting image independent of the render it was clipped from.
        const auto atRest = krtest::render (column).getClippedImage (area).createCopy();
        const auto sameAsAtRest = [&] {
            const auto now = krtest::render (column);
            // Compares the button's area in the new render pixel by pixel with the resting image,
            // shifting each position by the area's origin.
            return krtest::countDifferences (
                now, area, [&] (int x, int y) { return atRest.getPixelAt (x - area.getX(), y - area.getY()); }, 0);
        };

        const auto centre = mouse.centreOf (*button);
        mouse.move (centre);
        EXPECT_TRUE (button->isOver());
        EXPECT_EQ (sameAsAtRest(), 0) << "under the mouse";

        mouse.press (centre);
        EXPECT_TRUE (button->isDown());
        EXPECT_EQ (sameAsAtRest(), 0) << "pressed";

        // Released outside: no click, nothing changes.
        mouse.move ({ 300, 300 });
        // Released away from the button, so neither the toggle nor the RESET question fires.
        mouse.release ({ 300, 300 });
        EXPECT_FALSE (button->getToggleState());
    }

    // RESET was pressed in the loop too, but no box opened because its release was outside the
    // button.
    EXPECT_EQ (column.getConfirmationBox(), nullptr);
}

TEST_F (InteractionTest, ResetAsksFirstAndOnlyYesQueuesTheCommand)
{
    struct Case
    {
        const char* answer;
        int commands;
    };
    // YES must lead to one resetPreset command and NO to none.
    const Case cases[] = { { "YES", 1 }, { "NO", 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        // OUTPUT LEVEL is moved off its default of 0.75, so that a reset shows in the value.
        params.setParamValue (nullptr, ParamData::outputLevel, 0.3f);
        CommandRecorder commands;
        plugin.addCommandListener (&commands);

        SwitchComponent column (params, plugin);
        column.setSize (102, 600);
        krtest::SyntheticMouse mouse (column);

        mouse.click (mouse.centreOf (column.resetButton));
        EXPECT_FALSE (column.resetButton.getToggleState()) << "RESET never toggles";

        auto* box = dynamic_cast<juce::AlertWindow*> (column.getConfirmationBox());
        ASSERT_NE (box, nullptr);
        // The box is modal and on the desktop as a window of its own, titled with resetTitle.
        EXPECT_TRUE (box->isCurrentlyModal());
        EXPECT_EQ (box->getName(), "Limiter will load default settings");
        EXPECT_EQ (box->getNumButtons(), 2);
        EXPECT_TRUE (box->isOnDesktop());
        EXPECT_EQ (plugin.getNumQueuedCommands(), 0) << "nothing before the answer";

        auto* answer = findButton (*box, c.answer);
        ASSERT_NE (answer, nullptr);
        // Both answers must be present, whichever one the case clicks.
        ASSERT_NE (findButton (*box, juce::String (c.answer) == "YES" ? "NO" : "YES"), nullptr);
        EXPECT_EQ (answer->getHeight(), 22);

        // The box is its own window, so its click goes through a mouse made for that window.
        auto boxMouse = krtest::SyntheticMouse::forWindow (*box);
        boxMouse.click (boxMouse.centreOf (*answer));

        // The box reports its answer and goes away on a later message.
        ASSERT_TRUE (krtest::pumpUntil ([&] { return column.getConfirmationBox() == nullptr; }));
        // The answer arrives through the modal callback on a later message, so messages are pumped
        // until the expected commands have been heard.
        ASSERT_TRUE (krtest::pumpUntil ([&] { return (int) commands.ids.size() >= c.commands; }));
        // Drains anything still pending, so that a second command or a stray one would show in the
        // count below.
        krtest::pumpPending();

        EXPECT_EQ ((int) commands.ids.size(), c.commands);
        // Nothing may be left queued: the command was delivered, not held.
        EXPECT_EQ (plugin.getNumQueuedCommands(), 0);

        if (c.commands == 1)
        {
            EXPECT_EQ (commands.ids[0], "resetPreset");
            EXPECT_EQ (params.getParamValue (ParamData::outputLevel), 0.75f) << "the instance loaded its defaults";
        }
        else
        {
            EXPECT_EQ (params.getParamValue (ParamData::outputLevel), 0.3f);
        }

        plugin.removeCommandListener (&commands);
    }
}

TEST_F (InteractionTest, ClosingTheWindowWithTheResetBoxOpenIsSafe)
{
    CommandRecorder commands;
    plugin.addCommandListener (&commands);
    params.setParamValue (nullptr, ParamData::outputLevel, 0.3f);

    // The editor is held in a unique_ptr so that it can be destroyed while the box is still open.
    auto editor = std::make_unique<OlvexAudioProcessorEditor> (plugin, params);
    // The SafePointer turns null when the box is deleted, which the test checks next.
    juce::Component::SafePointer<juce::Component> box;

    {
        krtest::SyntheticMouse mouse (*editor);
        mouse.click (mouse.centreOf (EditorTestAccess::switchComponent (*editor).resetButton));
        box = EditorTestAccess::switchComponent (*editor).getConfirmationBox();
        ASSERT_NE (box, nullptr);
    }

    // The host closes the window while the question is open.
    editor.reset();
    // SwitchComponent's destructor deletes the box along with the window.
    EXPECT_EQ (box, nullptr) << "the question goes with its window";

    // Its answer (none) arrives later and reaches nothing.
    krtest::pumpPending();
    // Pumped twice so that the box's late answer of 0 has surely been delivered before the checks.
    krtest::pumpPending();
    EXPECT_TRUE (commands.ids.empty());
    EXPECT_EQ (plugin.getNumQueuedCommands(), 0);
    EXPECT_EQ (params.getParamValue (ParamData::outputLevel), 0.3f);
    // No modal component may be left behind by the deleted box.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // A new window asks again as usual.
    editor = std::make_unique<OlvexAudioProcessorEditor> (plugin, params);
    {
        krtest::SyntheticMouse mouse (*editor);
        mouse.click (mouse.centreOf (EditorTestAccess::switchComponent (*editor).resetButton));
        ASSERT_NE (EditorTestAccess::switchComponent (*editor).getConfirmationBox(), nullptr);
    }
    // The second window is closed with its box open too, and the pump lets that answer arrive with
    // nothing left to reach.
    editor.reset();
    krtest::pumpPending();
    plugin.removeCommandListener (&commands);
}

TEST_F (InteractionTest, ListenerCallsOffTheMessageThreadReachTheControlsOnTheMessageThread)
{
    LimiterComponent limiter (params);
    ColorComponent colour (params);
    SwitchComponent switches (params, plugin);

    // The registry holds the new values; the views are told from another thread.
    params.setParamValue (&limiter, ParamData::outputLevel, 0.2f);
    // Passing each view as the source keeps the registry from telling that view itself, as the
    // own-edit tests show; the thread below does the telling instead.
    params.setParamValue (&limiter, ParamData::clippingEngage, 1.0f);
    params.setParamValue (&colour, ParamData::evenAmount, 0.9f);
    params.setParamValue (&switches, ParamData::oddEngage, 1.0f);

    std::thread other ([&] {
        limiter.paramValueChanged (ParamData::outputLevel, 0.2f);
        limiter.paramValueChanged (ParamData::clippingEngage, 1.0f);
        colour.paramValueChanged (ParamData::evenAmount, 0.9f);
        switches.paramValueChanged (ParamData::oddEngage, 1.0f);
    });
    other.join();

    // Right after the join nothing has changed yet: 0.75 is OUTPUT LEVEL's value from before the
    // set.
    EXPECT_EQ (limiter.outputSlider.getValue(), 0.75) << "nothing touched on the other thread";
    // CLIPPING's slider stays hidden while clipping is off; after the update it shows and ATTACK's
    // slider hides.
    EXPECT_FALSE (limiter.clippingSlider.isVisible());
    EXPECT_NE (colour.evenGraph.amount, 0.9f);
    EXPECT_FALSE (switches.oddButton.getToggleState());

    // The views take up the change only once messages are pumped on this thread.
    EXPECT_TRUE (krtest::pumpUntil ([&] { return limiter.outputSlider.getValue() == (double) 0.2f; }));
    EXPECT_TRUE (limiter.clippingSlider.isVisible());
    EXPECT_FALSE (limiter.attackSlider.isVisible());
    EXPECT_TRUE (krtest::pumpUntil ([&] { return colour.evenGraph.amount == 0.9f; }));
    EXPECT_EQ (colour.evenAmountSlider.getValue(), (double) 0.9f);
    EXPECT_TRUE (krtest::pumpUntil ([&] { return switches.oddButton.getToggleState(); }));
}

TEST_F (InteractionTest, EveryListenerIsRemovedWithThePanels)
{
    // The counts from before the panels exist, so listeners that other objects registered are not
    // counted against the panels.
    std::vector<size_t> before;
    for (int i = 0; i < ParamData::numAutomatableParams; ++i)
        before.push_back (params.getAutomatableParam (i).listeners.size());

    {
        LimiterComponent limiter (params);
        ColorComponent colour (params);
        SwitchComponent switches (params, plugin);

        // Each panel must appear exactly once on each parameter it registers for.
        for (int i : LimiterComponent::registeredIndices)
            EXPECT_EQ (std::count (params.getAutomatableParam (i).listeners.begin(), params.getAutomatableParam (i).listeners.end(),
                                   static_cast<KrParamsManager::AutomatableParamListener*> (&limiter)),
                       1);
        for (int i : ColorComponent::registeredIndices)
            EXPECT_EQ (std::count (params.getAutomatableParam (i).listeners.begin(), params.getAutomatableParam (i).listeners.end(),
                                   static_cast<KrParamsManager::AutomatableParamListener*> (&colour)),
                       1);
        for (int i : SwitchComponent::registeredIndices)
            EXPECT_EQ (std::count (params.getAutomatableParam (i).listeners.begin(), params.getAutomatableParam (i).listeners.end(),
                                   static_cast<KrParamsManager::AutomatableParamListener*> (&switches)),
                       1);
    }

    // After the scope ends, every list is back to its earlier size, so the panels' destructors
    // removed each listener they added.
    for (int i = 0; i < ParamData::numAutomatableParams; ++i)
        EXPECT_EQ (params.getAutomatableParam (i).listeners.size(), before[(size_t) i]) << ParamData::paramName[i];
}

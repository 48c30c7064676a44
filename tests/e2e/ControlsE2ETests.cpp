// The window's controls in a real X11 window of the project's VST 2 test host, worked with real
// pointer events (XTEST) while an audio thread runs, as in a DAW.

#include <gtest/gtest.h>
#include "WindowDriving.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace
{
using namespace windowdriving;
using E = vsthost::HostEvent;

vsthost::Library& controlsLibrary()
{
    static vsthost::Library lib (KR_PLUGIN_SO);
    return lib;
}

// Places in the window (752 x 645, snapshot bar closed).
constexpr int outputX = 521 + 64, outputY = 276 + 49;   // OUTPUT slider's centre
const int veltrixColumn[] = { 131, 276, 128, 98 };
const int releaseColumn[] = { 391, 276, 128, 98 };
const int outputColumn[] = { 521, 276, 128, 98 };
const int msStateArea[] = { 651, 25 + 175 + 37, 100, 37 };   // under the M/S caption

bool red (Rgb c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool green (Rgb c) { return c.g > 200 && c.r < 60 && c.b < 60; }
bool grey (Rgb c) { return c.r > 100 && c.r == c.g && c.g == c.b && c.r < 160; }

template <typename Condition>
int countIn (const Picture& p, const int (&area)[4], Condition condition)
{
    return p.count (area[0], area[1], area[2], area[3], condition);
}

struct ControlsWindow : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display; the test command runs under xvfb-run";

        ASSERT_TRUE (controlsLibrary().isOpen()) << controlsLibrary().getError();
        plugin = std::make_unique<vsthost::Plugin> (controlsLibrary(), hostIdentity());
        ASSERT_TRUE (plugin->isLoaded());

        window = std::make_unique<vsthost::X11Window> (752, 645, windowTitle);
        ASSERT_TRUE (window->isOpen());
        ASSERT_TRUE (window->hasPointerInput()) << "the X server has no XTEST extension";
        ASSERT_TRUE (plugin->openEditor (window->getWindowId()));

        // The window is up once the limiter panel's column lines are on the screen.
        ASSERT_TRUE (idleUntilScreenShows (*plugin, *window, path, shot, [] (const Picture& p) {
            return p.width == 752 && p.height == 645 && p.count (130, 280, 1, 90, grey) == 90;
        }));

        plugin->clearEvents();
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->closeEditor();

        window.reset();
        plugin.reset();
    }

    /** The host events of one parameter, in order. */
    std::vector<E> eventsOf (int index)
    {
        std::vector<E> result;
        for (auto& e : plugin->events())
            if (e.index == index)
                result.push_back (e);
        return result;
    }

    /** Drags OUTPUT a tenth of its range up; the host hears one gesture, from the given thread. */
    void dragOutputATenthUp (std::thread::id heardOn)
    {
        ASSERT_EQ (plugin->getParameter (2), 0.75f);

        // 25 pixels up: a tenth of the range, from 0.75 to 0.85.
        ASSERT_TRUE (drag (*plugin, *window, outputX, outputY, outputX, outputY - 25, 5));
        ASSERT_TRUE (idleUntilEvents (*plugin, *window, [] (auto& e) { return hasEvent (e, E::endEdit, 2); }));

        const auto events = eventsOf (2);
        ASSERT_GE (events.size(), 3u);
        EXPECT_EQ (events.front().kind, E::beginEdit);
        EXPECT_EQ (events.back().kind, E::endEdit);

        float last = 0.75f;
        for (size_t i = 1; i + 1 < events.size(); ++i)
        {
            EXPECT_EQ (events[i].kind, E::automate) << i;
            EXPECT_GT (events[i].value, last) << i;
            last = events[i].value;
        }

        EXPECT_EQ (last, 0.85f);

        for (auto& e : events)
            EXPECT_EQ (e.thread, heardOn);

        EXPECT_EQ (plugin->getParameter (2), 0.85f);
        EXPECT_EQ (plugin->getParamDisplay (2), "+2.0 dB");
        EXPECT_EQ (plugin->events().size(), events.size()) << "no other parameter moved";
    }

    virtual vsthost::Identity hostIdentity() const { return {}; }

    const std::string windowTitle = "KR Olvex controls";
    const std::string path = pathInWorkingFolder ("controls-screenshot.png");
    std::unique_ptr<vsthost::Plugin> plugin;
    std::unique_ptr<vsthost::X11Window> window;
    Picture shot;
};

struct ControlsWindowInArdour : ControlsWindow
{
    vsthost::Identity hostIdentity() const override { return vsthost::Identity::ardour(); }
};
}

TEST_F (ControlsWindow, DraggingOutputIsSeenByTheHostAsBeginAutomateEndFromTheGuiThread)
{
    // As JUCE's own VST 2 client does, and as every host takes it: while the host processes,
    // the drag is told from the window's thread, the host's GUI thread.
    AudioThread audio (*plugin);
    dragOutputATenthUp (std::this_thread::get_id());
}

TEST_F (ControlsWindowInArdour, DraggingOutputIsSeenByTheHostAsBeginAutomateEndFromTheAudioThread)
{
    // Ardour records automation safely only when told from its audio thread.
    AudioThread audio (*plugin);
    dragOutputATenthUp (audio.id());
}

TEST_F (ControlsWindow, AClickOnEngageIsOneGestureTowardsTheHost)
{
    AudioThread audio (*plugin);
    ASSERT_EQ (plugin->getParameter (0), 1.0f);

    ASSERT_TRUE (window->click (650 + 1 + 50, 25 + 1 + 37));
    ASSERT_TRUE (idleUntilEvents (*plugin, *window, [] (auto& e) { return hasEvent (e, E::endEdit, 0); }));

    const auto events = eventsOf (0);
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].kind, E::beginEdit);
    EXPECT_EQ (events[1].kind, E::automate);
    EXPECT_EQ (events[1].value, 0.0f);
    EXPECT_EQ (events[2].kind, E::endEdit);
    EXPECT_EQ (plugin->getParamDisplay (0), "OFF");
}

TEST_F (ControlsWindow, HostAutomationMovesTheControls)
{
    AudioThread audio (*plugin);
    const auto region = [] (const Picture& p, const int (&a)[4]) { return p.region (a[0], a[1], a[2], a[3]); };

    // OUTPUT: "0.0" at first, then "-1.0", "+1.0" and "-1.0" again, pixel for pixel.
    const auto atDefault = region (shot, outputColumn);
    plugin->setParameter (2, 0.7f);
    ASSERT_TRUE (idleUntilScreenShows (*plugin, *window, path, shot, [&] (const Picture& p) { return region (p, outputColumn) != atDefault; }));
    const auto atMinusOne = region (shot, outputColumn);
    EXPECT_GT (countIn (shot, outputColumn, green), 50);

    plugin->setParameter (2, 0.8f);
    ASSERT_TRUE (idleUntilScreenShows (*plugin, *window, path, shot, [&] (const Picture& p) { return region (p, outputColumn) != atMinusOne; }));
    EXPECT_NE (region (shot, outputColumn), atDefault);

    plugin->setParameter (2, 0.7f);
    EXPECT_TRUE (idleUntilScreenShows (*plugin, *window, path, shot, [&] (const Picture& p) { return region (p, outputColumn) == atMinusOne; }));

    // CLIPPING ENGAGE brings VELTRIX into the attack column: red at 100 %, green below.
    plugin->setParameter (7, 1.0f);
    plugin->setParameter (6, 1.0f);
    EXPECT_TRUE (idleUntilScreenShows (*plugin, *window, path, shot, [] (const Picture& p) { return countIn (p, veltrixColumn, red) > 50; }));
    plugin->setParameter (7, 0.5f);
    EXPECT_TRUE (idleUntilScreenShows (*plugin, *window, path, shot, [] (const Picture& p) {
        return countIn (p, veltrixColumn, red) == 0 && countIn (p, veltrixColumn, green) > 50;
    }));

    // I-RELEASE greys RELEASE's value.
    plugin->setParameter (4, 1.0f);
    EXPECT_TRUE (idleUntilScreenShows (*plugin, *window, path, shot, [] (const Picture& p) { return countIn (p, releaseColumn, green) == 0; }));
    plugin->setParameter (4, 0.0f);
    EXPECT_TRUE (idleUntilScreenShows (*plugin, *window, path, shot, [] (const Picture& p) { return countIn (p, releaseColumn, green) > 50; }));

    // MS PROCESSING switches the M/S button to a red ON.
    plugin->setParameter (8, 1.0f);
    EXPECT_TRUE (idleUntilScreenShows (*plugin, *window, path, shot, [] (const Picture& p) { return countIn (p, msStateArea, red) > 20; }));
    plugin->setParameter (8, 0.0f);
    EXPECT_TRUE (idleUntilScreenShows (*plugin, *window, path, shot, [] (const Picture& p) { return countIn (p, msStateArea, red) == 0; }));

    EXPECT_TRUE (plugin->events().empty()) << "host automation is not echoed back to the host";
}

TEST_F (ControlsWindow, AClickThatChangesNothingKeepsRedo)
{
    AudioThread audio (*plugin);
    constexpr int inputX = 1 + 64, attackX = 131 + 64, sliderY = 276 + 49;
    constexpr int undoX = 187, redoX = 212, barY = 12;   // the menu bar's arrows

    const auto automated = [] (int index, float value) {
        return [index, value] (const std::vector<E>& events) {
            return std::any_of (events.begin(), events.end(), [&] (auto& e) {
                return e.kind == E::automate && e.index == index && std::abs (e.value - value) < 1e-6f;
            });
        };
    };

    // A click as a person makes it: the pointer comes to rest first, the host idles between.
    const auto click = [this] (int x, int y) {
        ASSERT_TRUE (window->movePointer (x, y));
        idleUntil (
            *plugin, *window, [] { return false; }, 50);
        ASSERT_TRUE (window->pressButton (1));
        idleUntil (
            *plugin, *window, [] { return false; }, 50);
        ASSERT_TRUE (window->releaseButton (1));
        idleUntil (
            *plugin, *window, [] { return false; }, 50);
    };

    // Drag INPUT a tenth of its range up, and undo it. Gestures within the undo history's
    // grouping window of the plug-in's start join its first step, so that window passes first.
    const auto letGroupingWindowPass = [this] { idleUntil (
                                                    *plugin, *window, [] { return false; }, 600); };
    letGroupingWindowPass();
    ASSERT_TRUE (drag (*plugin, *window, inputX, sliderY, inputX, sliderY - 25, 5));
    ASSERT_TRUE (idleUntilEvents (*plugin, *window, [] (auto& e) { return hasEvent (e, E::endEdit, 1); }));
    ASSERT_EQ (plugin->getParameter (1), 0.1f);
    click (undoX, barY);
    ASSERT_TRUE (idleUntilEvents (*plugin, *window, automated (1, 0.0f)));

    // A plain click and a double click on ATTACK, after the undo history's grouping window has
    // passed, so that a gesture would open a step of its own.
    letGroupingWindowPass();
    plugin->clearEvents();
    ASSERT_TRUE (window->click (attackX, sliderY));
    plugin->idle();
    ASSERT_TRUE (window->click (attackX, sliderY));
    ASSERT_TRUE (window->click (attackX, sliderY));
    idleUntil (
        *plugin, *window, [] { return false; }, 200);
    plugin->settle();
    EXPECT_TRUE (eventsOf (3).empty()) << "the host hears no gesture that changed nothing";

    // Redo still brings INPUT back.
    click (redoX, barY);
    EXPECT_TRUE (idleUntilEvents (*plugin, *window, automated (1, 0.1f))) << "redo was lost";
    EXPECT_EQ (plugin->getParameter (1), 0.1f);
}

namespace
{
// The switch column's buttons, by their places in the window.
constexpr int switchX = 650 + 1 + 50;
constexpr int engageY = 25 + 1 + 37, evenY = 25 + 437 + 37, resetY = 25 + 525 + 37;
}

TEST_F (ControlsWindow, KeysReachingTheWindowChangeNoSetting)
{
    AudioThread audio (*plugin);
    plugin->setParameter (2, 0.3f);   // a reset would take OUTPUT back to 0.75
    plugin->settle();

    // ENGAGE clicked off; then the keys that would work a focused button.
    ASSERT_TRUE (window->click (switchX, engageY));
    ASSERT_TRUE (idleUntilEvents (*plugin, *window, [] (auto& e) { return hasEvent (e, E::endEdit, 0); }));
    ASSERT_EQ (plugin->getParameter (0), 0.0f);

    for (const char* key : { "Return", "KP_Enter", "space" })
        ASSERT_TRUE (window->typeKey (key)) << key;

    // EVEN clicked on; Tab, Return, Return once walked to RESET and answered its box.
    ASSERT_TRUE (window->click (switchX, evenY));
    ASSERT_TRUE (idleUntilEvents (*plugin, *window, [] (auto& e) { return hasEvent (e, E::endEdit, 14); }));
    ASSERT_EQ (plugin->getParameter (14), 1.0f);
    plugin->clearEvents();

    for (const char* key : { "Tab", "Return", "Return", "Tab", "space" })
    {
        ASSERT_TRUE (window->typeKey (key)) << key;
        idleUntil (
            *plugin, *window, [] { return false; }, 100);
    }

    plugin->settle();
    EXPECT_TRUE (plugin->events().empty());
    EXPECT_EQ (plugin->getParameter (0), 0.0f);
    EXPECT_EQ (plugin->getParameter (14), 1.0f);
    EXPECT_EQ (plugin->getParameter (2), 0.3f) << "the plug-in was reset";

    // The window still answers the mouse: no box of its own is in the way.
    ASSERT_TRUE (window->click (switchX, engageY));
    EXPECT_TRUE (idleUntilEvents (*plugin, *window, [] (auto& e) { return hasEvent (e, E::endEdit, 0); }));
    EXPECT_EQ (plugin->getParameter (0), 1.0f);
}

TEST_F (ControlsWindow, OnlyTheLeftButtonWorksTheControls)
{
    AudioThread audio (*plugin);
    constexpr int outputSliderX = 521 + 64, sliderY = 276 + 49;

    for (int button : { 2, 3 })   // middle, right
    {
        ASSERT_TRUE (window->click (switchX, engageY, button));
        ASSERT_TRUE (window->click (switchX, evenY, button));
        ASSERT_TRUE (window->click (switchX, resetY, button));

        // A drag with that button over OUTPUT.
        ASSERT_TRUE (window->movePointer (outputSliderX, sliderY));
        plugin->idle();
        ASSERT_TRUE (window->pressButton (button));
        plugin->idle();

        for (int i = 1; i <= 5; ++i)
        {
            ASSERT_TRUE (window->movePointer (outputSliderX, sliderY - 5 * i));
            plugin->idle();
        }

        ASSERT_TRUE (window->releaseButton (button));
        idleUntil (
            *plugin, *window, [] { return false; }, 100);
    }

    plugin->settle();
    EXPECT_TRUE (plugin->events().empty());
    EXPECT_EQ (plugin->getParameter (0), 1.0f);
    EXPECT_EQ (plugin->getParameter (14), 0.0f);
    EXPECT_EQ (plugin->getParameter (2), 0.75f);

    // No RESET box opened: a left click goes through to ENGAGE.
    ASSERT_TRUE (window->click (switchX, engageY));
    EXPECT_TRUE (idleUntilEvents (*plugin, *window, [] (auto& e) { return hasEvent (e, E::endEdit, 0); }));
    EXPECT_EQ (plugin->getParameter (0), 0.0f);
}

TEST_F (ControlsWindow, EachWheelNotchOnDriveShowsTheNextStep)
{
    AudioThread audio (*plugin);
    constexpr int driveX = 1 + 53, driveY = 375 + 169 + 40;   // ODD DRIVE's centre
    ASSERT_TRUE (window->movePointer (driveX, driveY));
    plugin->idle();

    // X gives a wheel notch as a click of button 4 (up) or 5 (down).
    const char* const shown[] = { "50 %", "55 %", "60 %" };

    for (const char* text : shown)
    {
        // Notches a millisecond apart count as one repeated event, as no hand turns a wheel
        // that fast.
        idleUntil (
            *plugin, *window, [] { return false; }, 20);
        ASSERT_TRUE (window->click (driveX, driveY, 4));
        EXPECT_TRUE (idleUntil (*plugin, *window, [&] { return plugin->getParamDisplay (11) == text; })) << text << " shows " << plugin->getParamDisplay (11);
    }

    // Gestures arriving faster than blocks may reach the host merged into one.
    ASSERT_TRUE (idleUntilEvents (*plugin, *window, [] (auto& e) {
        return std::any_of (e.begin(), e.end(), [] (auto& x) { return x.kind == E::automate && x.index == 11 && x.value == 0.6f; })
            && ! e.empty() && e.back().kind == E::endEdit && e.back().index == 11;
    }));

    for (auto& e : eventsOf (11))
    {
        const bool aStep = e.value == 0.5f || e.value == 0.55f || e.value == 0.6f;
        EXPECT_TRUE (e.kind != E::automate || aStep) << e.value;
    }

    // At the top of the range a notch sends nothing.
    plugin->setParameter (11, 1.0f);
    EXPECT_TRUE (idleUntil (*plugin, *window, [&] { return plugin->getParamDisplay (11) == "100 %"; }));
    plugin->settle();
    plugin->clearEvents();
    ASSERT_TRUE (window->click (driveX, driveY, 4));
    idleUntil (
        *plugin, *window, [] { return false; }, 200);
    plugin->settle();
    EXPECT_TRUE (plugin->events().empty());
}

namespace
{
enum class Before
{
    nothing,
    switchClick,
    sliderDrag
};

using Key = vsthost::X11Window::ReceivedKey;

bool sameKeys (const std::vector<Key>& a, const std::vector<Key>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const Key& x, const Key& y) { return x.keysym == y.keysym && x.pressed == y.pressed; });
}

std::string describe (const std::vector<Key>& keys)
{
    std::string s;
    for (auto& k : keys)
        s += k.keysym + (k.pressed ? " down, " : " up, ");
    return s.empty() ? "none" : s;
}

struct HostKeysBase : ControlsWindow
{
    /** Types the keys and idles until the host's window has had each one down and up. */
    bool hostReceives (std::initializer_list<const char*> keys)
    {
        std::vector<Key> expected;

        for (const char* key : keys)
        {
            if (! window->typeKey (key))
                return false;

            expected.push_back ({ key, true });
            expected.push_back ({ key, false });
        }

        return idleUntil (*plugin, *window, [&] { return window->keysReceived().size() >= expected.size(); })
            && sameKeys (window->keysReceived(), expected);
    }

    const std::string resetBoxTitle = "Limiter will load default settings";
};

struct HostKeysWindow : HostKeysBase, ::testing::WithParamInterface<Before>
{
};
}

// The host's own keys (space for its transport, letters, Return) reach its window while the
// pointer is over the plug-in's window and after a click or drag there, and work nothing of
// the plug-in's.
TEST_P (HostKeysWindow, KeysTheWindowDoesNotUseReachTheHostsWindow)
{
    AudioThread audio (*plugin);

    switch (GetParam())
    {
        case Before::nothing:
            ASSERT_TRUE (window->movePointer (switchX, engageY));
            break;
        case Before::switchClick:
            ASSERT_TRUE (window->click (switchX, engageY));
            ASSERT_TRUE (idleUntilEvents (*plugin, *window, [] (auto& e) { return hasEvent (e, E::endEdit, 0); }));
            break;
        case Before::sliderDrag:
            ASSERT_TRUE (drag (*plugin, *window, outputX, outputY, outputX, outputY - 25, 5));
            ASSERT_TRUE (idleUntilEvents (*plugin, *window, [] (auto& e) { return hasEvent (e, E::endEdit, 2); }));
            break;
    }

    plugin->settle();
    plugin->clearEvents();
    window->clearReceivedKeys();
    std::vector<float> values;
    for (int i = 0; i < 19; ++i)
        values.push_back (plugin->getParameter (i));

    EXPECT_TRUE (hostReceives ({ "space", "a", "Return", "Tab" })) << "the host's window got " << describe (window->keysReceived());

    plugin->settle();
    EXPECT_TRUE (plugin->events().empty()) << "a key worked a control";
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ (plugin->getParameter (i), values[(size_t) i]) << i;
}

INSTANTIATE_TEST_SUITE_P (ControlsWindow, HostKeysWindow, ::testing::Values (Before::nothing, Before::switchClick, Before::sliderDrag),
                          [] (const ::testing::TestParamInfo<Before>& info) -> std::string {
                              switch (info.param)
                              {
                                  case Before::nothing: return "PointerOnly";
                                  case Before::switchClick: return "SwitchClicked";
                                  case Before::sliderDrag: return "SliderDragged";
                              }
                              return "Unknown";
                          });

// While the RESET box is open its keys are its own: Escape answers "NO", Tab and Return "YES",
// and none reaches the host; once it has closed, the host has its keys again.
TEST_F (HostKeysWindow, TheResetBoxKeepsItsKeysWhileOpen)
{
    AudioThread audio (*plugin);
    plugin->setParameter (2, 0.3f);   // a reset takes OUTPUT back to 0.75
    plugin->settle();

    const auto boxShown = [this] { return window->showsTopLevelWindow (resetBoxTitle); };

    ASSERT_TRUE (window->click (switchX, resetY));
    ASSERT_TRUE (idleUntil (*plugin, *window, boxShown)) << "no RESET box";
    window->clearReceivedKeys();
    ASSERT_TRUE (window->typeKey ("Escape"));
    ASSERT_TRUE (idleUntil (*plugin, *window, [&] { return ! boxShown(); })) << "Escape did not reach the box";
    EXPECT_TRUE (window->keysReceived().empty()) << "the host's window got " << describe (window->keysReceived());
    plugin->settle();
    EXPECT_EQ (plugin->getParameter (2), 0.3f) << "Escape answered YES";

    EXPECT_TRUE (hostReceives ({ "space" })) << "after the box, the host's window got " << describe (window->keysReceived());

    ASSERT_TRUE (window->click (switchX, resetY));
    ASSERT_TRUE (idleUntil (*plugin, *window, boxShown)) << "no RESET box the second time";
    window->clearReceivedKeys();
    ASSERT_TRUE (window->typeKey ("Tab"));
    ASSERT_TRUE (window->typeKey ("Return"));
    ASSERT_TRUE (idleUntil (*plugin, *window, [&] { return ! boxShown(); })) << "Return did not reach the box";
    EXPECT_TRUE (idleUntil (*plugin, *window, [&] { return plugin->getParameter (2) == 0.75f; })) << "Tab and Return did not answer YES";
    EXPECT_TRUE (window->keysReceived().empty()) << "the host's window got " << describe (window->keysReceived());
}

namespace
{
struct ResetBoxKeys
{
    std::vector<const char*> keys;
    bool reset;   // the keys answer YES
};

std::string describe (const ResetBoxKeys& c)
{
    std::string s;
    for (auto* k : c.keys)
        s += std::string (s.empty() ? "" : ", ") + k;
    return s;
}
}

// The RESET box answers each key the same way every time. NO has the focus when it opens (a
// stray Return or space must not wipe the settings); Tab and the arrow keys move the focus, which
// goes round; Return, keypad Enter and space press the focused button; Escape is NO.
TEST_F (HostKeysWindow, TheResetBoxAnswersEachKeyTheSameWayEveryTime)
{
    const ResetBoxKeys cases[] = {
        { { "Return" }, false },
        { { "KP_Enter" }, false },
        { { "space" }, false },
        { { "Escape" }, false },
        { { "Tab", "Return" }, true },
        { { "Tab", "space" }, true },
        { { "Tab", "Escape" }, false },
        { { "Tab", "Tab", "Return" }, false },
        { { "Right", "KP_Enter" }, true },
        { { "Left", "Return" }, true },
        { { "Tab", "Left", "space" }, false },
        { { "Down", "Up", "Down", "Return" }, true },
    };

    const auto boxShown = [this] { return window->showsTopLevelWindow (resetBoxTitle); };

    for (int run = 1; run <= 3; ++run)
        for (const auto& c : cases)
        {
            SCOPED_TRACE ("run " + std::to_string (run) + ": " + describe (c));
            plugin->setParameter (2, 0.3f);   // a reset takes OUTPUT back to 0.75
            plugin->settle();

            ASSERT_TRUE (window->click (switchX, resetY));
            ASSERT_TRUE (idleUntil (*plugin, *window, [&] { return boxShown() && window->focusedTopLevelTitle() == resetBoxTitle; }))
                << "no RESET box with the keyboard focus";

            for (auto* key : c.keys)
                ASSERT_TRUE (window->typeKey (key));

            ASSERT_TRUE (idleUntil (*plugin, *window, [&] { return ! boxShown(); })) << "the keys did not answer the box";

            // The box goes once its answer has been handed on: what that answer queued runs now.
            plugin->settle();
            EXPECT_EQ (plugin->getParameter (2), c.reset ? 0.75f : 0.3f);
        }
}

// The focused button shows it: a light outline, on NO when the box opens, on YES after Tab.
TEST_F (HostKeysWindow, TheResetBoxDrawsTheFocusedButton)
{
    ASSERT_TRUE (window->click (switchX, resetY));
    ASSERT_TRUE (idleUntil (*plugin, *window, [this] {
        return window->focusedTopLevelTitle() == resetBoxTitle && window->topLevelWindows (resetBoxTitle).size() == 1;
    })) << "no RESET box with the keyboard focus";
    ASSERT_TRUE (window->movePointer (100, 100));   // over no button of the box

    const auto box = window->topLevelWindows (resetBoxTitle).front();
    const auto boxPath = pathInWorkingFolder ("reset-box.png");

    // The outline's pixels in the box's button row (its lowest 40 pixels), left half (YES) and
    // right half (NO). The buttons' texts are a darker grey.
    const auto ringPixels = [&] (const Picture& p, bool left) {
        return p.count (left ? 0 : p.width / 2, p.height - 40, p.width / 2, 40, 0xe0, 0xe0, 0xe0, 8);
    };
    const auto showsRingOn = [&] (bool left) {
        Picture p;
        return idleUntil (*plugin, *window, [&] {
            std::string error;
            return window->saveScreenRegion (boxPath, error, box) && readPng (boxPath, p)
                && ringPixels (p, left) > 100 && ringPixels (p, ! left) < 10;
        });
    };

    EXPECT_TRUE (showsRingOn (false)) << "NO shows no focus when the box opens";
    ASSERT_TRUE (window->typeKey ("Tab"));
    EXPECT_TRUE (showsRingOn (true)) << "YES shows no focus after Tab";
    ASSERT_TRUE (window->typeKey ("Tab"));
    EXPECT_TRUE (showsRingOn (false)) << "NO shows no focus after a second Tab";

    ASSERT_TRUE (window->typeKey ("Escape"));
    EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return ! window->showsTopLevelWindow (resetBoxTitle); }));
}

// A menu the user opened with a click takes its keys the same way: Escape closes it and does
// not reach the host, which has its keys again afterwards.
TEST_F (HostKeysWindow, AMenuOpenedByAClickKeepsItsKeysWhileOpen)
{
    constexpr int menuButtonX = 12, barY = 12;
    const auto menuShown = [this] {
        std::string error;
        return window->saveScreenshot (path, error, true) && readPng (path, shot) && shot.count (0, 26, 400, 400, 0x40, 0x40, 0x40, 0) > 5000;
    };

    ASSERT_TRUE (window->click (menuButtonX, barY));
    ASSERT_TRUE (idleUntil (*plugin, *window, menuShown)) << "no menu";
    window->clearReceivedKeys();
    ASSERT_TRUE (window->typeKey ("Escape"));
    ASSERT_TRUE (idleUntil (*plugin, *window, [&] { return ! menuShown(); })) << "Escape did not reach the menu";
    EXPECT_TRUE (window->keysReceived().empty()) << "the host's window got " << describe (window->keysReceived());

    EXPECT_TRUE (hostReceives ({ "space" })) << "after the menu, the host's window got " << describe (window->keysReceived());
    plugin->settle();
    EXPECT_TRUE (plugin->events().empty());
}

namespace
{
// The main pop-up menu, below the menu bar's left end, and its "Save preset for Olvex 2.0
// import..." item below the settings panel (430) and a separator.
constexpr int menuButtonX = 12, menuBarY = 12;
constexpr int savePresetItemX = 100, savePresetItemY = 478;
const std::string savePresetTitle = "Save preset...", loadPresetTitle = "Load preset...";

// The first row of the preset dialog's file list and its file box: the 600 x 500 dialog lies centred on the
// 1280 x 1024 screen, the host's window at the screen's top left.
constexpr int presetListFirstRowX = 400, presetListFirstRowY = 349;
constexpr int presetFileBoxX = 420, presetFileBoxY = 700;   // the file box's left part

struct MenuKeys
{
    const char* name;
    bool hover;                        // the pointer rests on the item, no arrow keys
    std::vector<const char*> keys;     // after Down, Down (or the hover)
};

void PrintTo (const MenuKeys& k, std::ostream* os)
{
    *os << k.name;
}

struct MenuKeysWindow : HostKeysBase
{
    bool menuShown()
    {
        std::string error;
        // Left of where the preset dialog, centred on the screen, may lie over it.
        return window->saveScreenshot (path, error, true) && readPng (path, shot) && shot.count (0, 26, 300, 400, 0x40, 0x40, 0x40, 0) > 5000;
    }

    /** The "Save preset for Olvex 2.0 import..." row in the menu's highlight (the window's grey
        at 60 % brightness) right of its text: the item the menu's keys now choose. */
    bool savePresetItemHighlighted()
    {
        std::string error;
        return window->saveScreenshot (path, error, true) && readPng (path, shot)
            && shot.count (290, savePresetItemY - 8, 50, 17, 0x26, 0x26, 0x26, 3) > 800;
    }

    /** The menu's window holds the keyboard focus: keys typed now are the menu's. */
    bool menuHasTheKeys() { return window->focusedTopLevelTitle() == "menu"; }

    bool dialogShown() { return window->showsTopLevelWindow (savePresetTitle); }

    /** The dialog's window holds the keyboard focus: keys typed now are the dialog's. */
    bool dialogHasTheKeys() { return window->focusedTopLevelTitle() == savePresetTitle; }

    void openMenu()
    {
        ASSERT_TRUE (window->click (menuButtonX, menuBarY));
        ASSERT_TRUE (idleUntil (*plugin, *window, [this] { return menuShown(); })) << "no menu";
        ASSERT_TRUE (idleUntil (*plugin, *window, [this] { return menuHasTheKeys(); }))
            << "the menu has no keyboard focus; it lies with \"" << window->focusedTopLevelTitle() << "\"";
    }

    /** Down, Down: past the settings panel to "Save preset for Olvex 2.0 import...". */
    void highlightSavePresetItemByKeys()
    {
        for (const char* key : { "Down", "Down" })
            ASSERT_TRUE (window->typeKey (key)) << key;

        ASSERT_TRUE (idleUntil (*plugin, *window, [this] { return savePresetItemHighlighted(); }))
            << "Down, Down did not highlight the item; the host's window got " << describe (window->keysReceived());
    }

    /** The dialog chosen with the menu's keys, and up with the keyboard focus. */
    void openPresetDialog()
    {
        openMenu();
        highlightSavePresetItemByKeys();
        ASSERT_TRUE (window->typeKey ("Return"));
        ASSERT_TRUE (idleUntil (*plugin, *window, [this] { return dialogShown(); })) << "no preset dialog";
        ASSERT_TRUE (idleUntil (*plugin, *window, [this] { return dialogHasTheKeys(); }))
            << "the dialog has no keyboard focus; it lies with \"" << window->focusedTopLevelTitle() << "\"";
    }
};

struct MenuKeysTable : MenuKeysWindow, ::testing::WithParamInterface<MenuKeys>
{
};
}

// The menu's keys are the menu's: the arrows highlight "Save preset for Olvex 2.0 import...",
// and Return, keypad Enter or space choose it, Tab or not; Return chooses a hovered item too.
// Nothing in the settings panel takes them unseen.
TEST_P (MenuKeysTable, TheKeysChooseTheHighlightedItem)
{
    const auto& param = GetParam();
    window->clearReceivedKeys();
    openMenu();

    if (param.hover)
    {
        ASSERT_TRUE (window->movePointer (savePresetItemX, savePresetItemY));
        ASSERT_TRUE (idleUntil (*plugin, *window, [this] { return savePresetItemHighlighted(); })) << "the hovered item shows no highlight";
    }
    else
        highlightSavePresetItemByKeys();

    // The keys in one go: the window handles them in the order typed.
    for (const char* key : param.keys)
        ASSERT_TRUE (window->typeKey (key)) << key;

    EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return dialogShown(); }))
        << "the item was not chosen; the menu is " << (menuShown() ? "open" : "closed") << ", the host's window got "
        << describe (window->keysReceived());
    EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return ! menuShown(); })) << "the menu stayed open";

    ASSERT_TRUE (idleUntil (*plugin, *window, [this] { return dialogHasTheKeys(); })) << "the dialog has no keyboard focus";
    ASSERT_TRUE (window->typeKey ("Escape"));
    EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return ! dialogShown(); })) << "Escape did not close the dialog";
}

INSTANTIATE_TEST_SUITE_P (ControlsWindow, MenuKeysTable,
                          ::testing::Values (MenuKeys { "Return", false, { "Return" } }, MenuKeys { "KeypadEnter", false, { "KP_Enter" } },
                                             MenuKeys { "Space", false, { "space" } }, MenuKeys { "TabThenReturn", false, { "Tab", "Return" } },
                                             MenuKeys { "HoveredReturn", true, { "Return" } }),
                          [] (const ::testing::TestParamInfo<MenuKeys>& info) { return std::string (info.param.name); });

namespace
{
/** A folder of the test's own, whose path the user types into the dialog (lower-case
    letters, digits and slashes only: the keys are typed without Shift). */
struct PresetDialogKeysWindow : MenuKeysWindow
{
    void SetUp() override
    {
        folder = "/tmp/krkeys" + std::to_string (getpid());
        std::filesystem::remove_all (folder);
        ASSERT_TRUE (std::filesystem::create_directory (folder));
        MenuKeysWindow::SetUp();
    }

    void TearDown() override
    {
        MenuKeysWindow::TearDown();
        std::filesystem::remove_all (folder);
    }

    void typeText (const std::string& text)
    {
        for (char c : text)
            ASSERT_TRUE (window->typeKey (c == '/' ? std::string ("slash") : c == '.' ? std::string ("period") : std::string (1, c))) << c;
    }

    size_t filesInFolder() const
    {
        return (size_t) std::distance (std::filesystem::directory_iterator (folder), std::filesystem::directory_iterator());
    }

    std::string folder;
};
}

// What is typed as the dialog opens goes into its file box: the folder's path and Return
// show that folder, a name and Return save the preset there under that name.
TEST_F (PresetDialogKeysWindow, ANameTypedAtOnceAndReturnSaveThatFile)
{
    openPresetDialog();
    typeText (folder + "/");
    ASSERT_TRUE (window->typeKey ("Return"));
    typeText ("keys");
    ASSERT_TRUE (window->typeKey ("Return"));

    EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return ! dialogShown(); })) << "Return did not close the dialog";
    EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return std::filesystem::is_regular_file (folder + "/keys.krrp"); }))
        << "no keys.krrp; the folder holds " << filesInFolder() << " files";
    EXPECT_EQ (filesInFolder(), 1u);
}

// Escape closes the dialog while the caret is in its file box (which keeps Return and Escape
// to itself), and saves nothing.
TEST_F (PresetDialogKeysWindow, EscapeInTheFileBoxClosesTheDialog)
{
    openPresetDialog();
    window->clearReceivedKeys();
    typeText (folder + "/");
    ASSERT_TRUE (window->typeKey ("Return"));
    typeText ("keys");
    ASSERT_TRUE (window->typeKey ("Escape"));
    ASSERT_TRUE (idleUntil (*plugin, *window, [this] { return ! dialogShown(); })) << "Escape did not close the dialog";

    // Every key was the dialog's, Escape too: had Return on the folder's path closed the
    // dialog, the name and Escape would have gone to the host's window before this key.
    EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return window->hasFocus(); })) << "the focus did not come back";
    EXPECT_TRUE (hostReceives ({ "space" })) << "the host's window got " << describe (window->keysReceived());
    plugin->runPendingMessages();
    EXPECT_EQ (filesInFolder(), 0u);

}

namespace
{
/** The preset dialogs with the home folder (HOME) of the test's own: a desktop folder in it
    or none, and the presets the test puts there. */
struct PresetDialogHomeWindow : PresetDialogKeysWindow
{
    void SetUp() override
    {
        PresetDialogKeysWindow::SetUp();

        if (IsSkipped() || HasFatalFailure())
            return;

        home = folder + "/home";
        desktop = home + "/Desktop";
        ASSERT_TRUE (std::filesystem::create_directory (home));

        if (const char* h = std::getenv ("HOME"))
            previousHome = h;

        ::setenv ("HOME", home.c_str(), 1);
    }

    void TearDown() override
    {
        PresetDialogKeysWindow::TearDown();

        if (previousHome.has_value())
            ::setenv ("HOME", previousHome->c_str(), 1);
        else
            ::unsetenv ("HOME");
    }

    static void writeFile (const std::string& path, const std::string& content)
    {
        std::ofstream (path, std::ios::binary) << content;
    }

    static std::string contentOf (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    }

    bool shows (const std::string& title) { return window->showsTopLevelWindow (title); }
    bool hasTheKeys (const std::string& title) { return window->focusedTopLevelTitle() == title; }

    /** Idles until the window with this title is up with the keys. */
    ::testing::AssertionResult upWithTheKeys (const std::string& title)
    {
        if (! idleUntil (*plugin, *window, [&] { return shows (title); }))
            return ::testing::AssertionFailure() << "no \"" << title << "\"";

        if (! idleUntil (*plugin, *window, [&] { return hasTheKeys (title); }))
            return ::testing::AssertionFailure() << "\"" << title << "\" has no keyboard focus; it lies with \"" << window->focusedTopLevelTitle() << "\"";

        return ::testing::AssertionSuccess();
    }

    std::string home, desktop;
    std::optional<std::string> previousHome;
    const std::string questionTitle = "File already exists";
    const std::string failureTitle = "Preset not saved";
};

struct OverwriteCase
{
    const char* name;
    const char* typed;
};

struct PresetOverwriteWindow : PresetDialogHomeWindow, ::testing::WithParamInterface<OverwriteCase>
{
};
}

// Whatever extension is typed, the file written is "ow.krrp": the question concerns it, "Cancel"
// (Escape) keeps the file and the dialog with the keys, "Overwrite" (Return) replaces it.
TEST_P (PresetOverwriteWindow, TheQuestionConcernsTheFileThatWillBeWritten)
{
    ASSERT_TRUE (std::filesystem::create_directory (desktop));
    const auto target = desktop + "/ow.krrp";
    writeFile (target, "keep");

    openPresetDialog();
    typeText (GetParam().typed);
    ASSERT_TRUE (window->typeKey ("Return"));
    ASSERT_TRUE (upWithTheKeys (questionTitle)) << "the dialog is " << (dialogShown() ? "open" : "closed") << ", ow.krrp holds \"" << contentOf (target) << "\"";

    ASSERT_TRUE (window->typeKey ("Escape"));
    ASSERT_TRUE (idleUntil (*plugin, *window, [this] { return ! shows (questionTitle); })) << "Escape did not answer";
    EXPECT_TRUE (dialogShown()) << "answering no closed the dialog";
    EXPECT_TRUE (upWithTheKeys (savePresetTitle));
    EXPECT_EQ (contentOf (target), "keep");

    ASSERT_TRUE (window->typeKey ("Return"));
    ASSERT_TRUE (upWithTheKeys (questionTitle)) << "no question the second time";
    ASSERT_TRUE (window->typeKey ("Return"));
    EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return ! dialogShown() && ! shows (questionTitle); })) << "Overwrite did not close the dialog";
    EXPECT_TRUE (idleUntil (*plugin, *window, [&] { return contentOf (target) != "keep"; })) << "the file was not replaced";
    EXPECT_EQ (contentOf (target).size(), plugin->getChunk().size());
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (desktop), std::filesystem::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P (ControlsWindow, PresetOverwriteWindow,
                          ::testing::Values (OverwriteCase { "NoExtension", "ow" }, OverwriteCase { "OtherExtension", "ow.txt" },
                                             OverwriteCase { "FullName", "ow.krrp" }),
                          [] (const ::testing::TestParamInfo<OverwriteCase>& info) { return std::string (info.param.name); });

// Return typed twice before the question shows asks once: the second press finds the question
// open and leaves no second box behind it.
TEST_F (PresetDialogHomeWindow, ReturnTypedTwiceAsksOnce)
{
    ASSERT_TRUE (std::filesystem::create_directory (desktop));
    const auto target = desktop + "/ow.krrp";
    writeFile (target, "keep");

    openPresetDialog();
    typeText ("ow");
    ASSERT_TRUE (window->typeKey ("Return"));
    ASSERT_TRUE (window->typeKey ("Return"));
    ASSERT_TRUE (upWithTheKeys (questionTitle));
    EXPECT_EQ (window->topLevelWindows (questionTitle).size(), 1u);

    ASSERT_TRUE (window->typeKey ("Escape"));
    EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return ! shows (questionTitle); })) << "a question is left open";
    EXPECT_TRUE (upWithTheKeys (savePresetTitle));
    EXPECT_EQ (contentOf (target), "keep");
}

// The Save dialog lists the folder's presets: a click on one takes its name, and Return then
// asks before replacing it.
TEST_F (PresetDialogHomeWindow, TheSaveDialogListsThePresetsOfItsFolder)
{
    ASSERT_TRUE (std::filesystem::create_directory (desktop));
    writeFile (desktop + "/listed.krrp", "keep");

    openPresetDialog();

    // The folder is read on a thread of the dialog's: its first row shows a name (dark text
    // on the list's white) once it is in.
    const auto firstRowShown = [this] {
        std::string error;
        const auto count = [this] (auto condition) {
            return shot.count (presetListFirstRowX - 40, presetListFirstRowY - 8, 120, 17, condition);
        };
        return window->saveScreenshot (path, error, true) && readPng (path, shot)
            && count ([] (Rgb c) { return c.r > 240 && c.g > 240 && c.b > 240; }) > 1000
            && count ([] (Rgb c) { return c.r < 120 && c.g < 120 && c.b < 120; }) > 50;
    };
    ASSERT_TRUE (idleUntil (*plugin, *window, firstRowShown)) << "no preset listed";
    ASSERT_TRUE (window->click (presetListFirstRowX, presetListFirstRowY));
    ASSERT_TRUE (window->typeKey ("Return"));
    EXPECT_TRUE (upWithTheKeys (questionTitle)) << "the listed preset was not taken";
    EXPECT_EQ (contentOf (desktop + "/listed.krrp"), "keep");
}

// A save that fails says so in a box over the window, and writes nothing; Return on the typed
// path "nosub/a" takes it at once.
TEST_F (PresetDialogHomeWindow, AFailedSaveIsShownInABox)
{
    ASSERT_TRUE (std::filesystem::create_directory (desktop));

    openPresetDialog();
    typeText ("nosub/a");
    ASSERT_TRUE (window->typeKey ("Return"));
    ASSERT_TRUE (upWithTheKeys (failureTitle)) << "the dialog is " << (dialogShown() ? "open" : "closed");
    EXPECT_FALSE (dialogShown());

    ASSERT_TRUE (window->typeKey ("Return"));
    EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return ! shows (failureTitle); })) << "Return did not close the box";
    EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return window->hasFocus(); })) << "the focus did not come back";
    EXPECT_FALSE (std::filesystem::exists (desktop + "/nosub"));
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (desktop), std::filesystem::directory_iterator()), 0);
}

// Without a desktop folder the dialog opens in the home folder with an empty file box, and a
// name and Return save there.
TEST_F (PresetDialogHomeWindow, WithoutADesktopFolderItOpensAtHomeWithNoName)
{
    openPresetDialog();

    // The host's window over the whole screen, so that its screenshots show the dialog's file
    // box: white but for the caret (a name in it would be selected, on the highlight's colour).
    window->resize (1280, 1024);
    const auto fileBoxEmpty = [this] {
        std::string error;
        return window->saveScreenshot (path, error, true) && readPng (path, shot) && shot.width == 1280
            && shot.count (presetFileBoxX, presetFileBoxY - 4, 460, 8, [] (Rgb c) { return c.r < 200 || c.g < 200 || c.b < 200; }) < 40;
    };
    EXPECT_TRUE (idleUntil (*plugin, *window, fileBoxEmpty)) << "the file box holds a name";

    typeText ("keys");
    ASSERT_TRUE (window->typeKey ("Return"));

    EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return ! dialogShown(); })) << "Return did not close the dialog";
    EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return std::filesystem::is_regular_file (home + "/keys.krrp"); }))
        << "no keys.krrp in the home folder";
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (home), std::filesystem::directory_iterator()), 1);
}

// Return on the typed path of a preset in the Load dialog (the menu opened with Shift) loads it
// at once.
TEST_F (PresetDialogHomeWindow, ReturnOnATypedPathLoadsThatPreset)
{
    plugin->setParameter (2, 0.3f);
    plugin->settle();
    const auto saved = plugin->getChunk();
    writeFile (folder + "/in.krrp", std::string (saved.begin(), saved.end()));
    plugin->setParameter (2, 0.9f);
    plugin->settle();

    ASSERT_TRUE (window->pressKey ("Shift_L"));
    ASSERT_TRUE (window->click (menuButtonX, menuBarY));
    ASSERT_TRUE (window->releaseKey ("Shift_L"));
    ASSERT_TRUE (idleUntil (*plugin, *window, [this] { return menuShown() && menuHasTheKeys(); })) << "no menu";

    // Past the settings panel and "Save preset for Olvex 2.0 import..." and "Save preset to file...".
    for (const char* key : { "Down", "Down", "Down", "Down", "Return" })
        ASSERT_TRUE (window->typeKey (key)) << key;

    ASSERT_TRUE (upWithTheKeys (loadPresetTitle));

    // The hand leaves Shift and moves the pointer onto the dialog. The window took no keys when
    // Shift went up, and JUCE reads the modifier keys again only from pointer events: until
    // then it takes Return for Shift+Return, which the file box ignores.
    ASSERT_TRUE (window->movePointer (640, 290));
    typeText (folder + "/in.krrp");
    ASSERT_TRUE (window->typeKey ("Return"));

    EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return ! shows (loadPresetTitle); })) << "Return did not close the dialog";
    EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return plugin->getParameter (2) == 0.3f; })) << "the preset was not loaded";
}

namespace
{
enum class Closing
{
    menu,
    resetBox,
    presetDialog
};

struct FocusAfterClosing : MenuKeysWindow, ::testing::WithParamInterface<Closing>
{
};
}

// Once a menu, box or dialog of the window has closed, the keys go to the host's window again
// with the pointer anywhere (here outside it), as after a plain click: the focus is the host's.
TEST_P (FocusAfterClosing, TheHostsWindowGetsTheKeysWhereverThePointerIs)
{
    const auto boxShown = [this] { return window->showsTopLevelWindow (resetBoxTitle); };
    std::function<bool()> shown;

    switch (GetParam())
    {
        case Closing::menu:
            openMenu();
            shown = [this] { return menuShown(); };
            break;
        case Closing::resetBox:
            ASSERT_TRUE (window->click (switchX, resetY));
            ASSERT_TRUE (idleUntil (*plugin, *window, boxShown)) << "no RESET box";
            ASSERT_TRUE (idleUntil (*plugin, *window, [this] { return window->focusedTopLevelTitle() == resetBoxTitle; }))
                << "the box has no keyboard focus; it lies with \"" << window->focusedTopLevelTitle() << "\"";
            shown = boxShown;
            break;
        case Closing::presetDialog:
            openPresetDialog();
            shown = [this] { return dialogShown(); };
            break;
    }

    // Away from the host's window, onto the bare screen.
    ASSERT_TRUE (window->movePointer (1000, 900));
    ASSERT_TRUE (window->typeKey ("Escape"));
    ASSERT_TRUE (idleUntil (*plugin, *window, [&] { return ! shown(); })) << "Escape did not close it";
    EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return window->hasFocus(); }))
        << "the focus lies with \"" << window->focusedTopLevelTitle() << "\", not the host's window";

    window->clearReceivedKeys();
    EXPECT_TRUE (hostReceives ({ "space", "a", "Return" })) << "the host's window got " << describe (window->keysReceived());
}

INSTANTIATE_TEST_SUITE_P (ControlsWindow, FocusAfterClosing, ::testing::Values (Closing::menu, Closing::resetBox, Closing::presetDialog),
                          [] (const ::testing::TestParamInfo<Closing>& info) -> std::string {
                              switch (info.param)
                              {
                                  case Closing::menu: return "Menu";
                                  case Closing::resetBox: return "ResetBox";
                                  case Closing::presetDialog: return "PresetDialog";
                              }
                              return "Unknown";
                          });

namespace
{
/** A list (combo box) of the settings panel in the main menu: the display setting it sets, its
    box's centre in the window and its number of items. */
struct SettingsList
{
    const char* setting;
    int boxY;
    int items;
};

const SettingsList modeList { "K METER MODE", 254, 3 };
const SettingsList holdList { "K METER HOLD TIME", 277, 4 };
constexpr int listX = 265;

/** How the click that opens a list comes. A tap (or a quick click) presses and releases at
    once: the release reaches the menu before the list opens and closes the menu, as a click on
    any control of the panel does, and the list stays on its own. A click held until the list
    shows leaves the menu below it. */
enum class Opening
{
    tap,
    held
};

struct ListKeys
{
    const char* name;
    const SettingsList* list;
    Opening opening;
    const char* arrow;     // moves the highlight one row first ("Down", "Up"), or nullptr
    const char* closing;   // closes the list: chooses the highlighted item, or Escape
    int moves;             // how far the chosen item moves (0: the setting stays)
};

void PrintTo (const ListKeys& k, std::ostream* os)
{
    *os << k.name;
}

struct SettingsListWindow : MenuKeysWindow
{
    /** A display setting as the host's project stores it; -1 if it is not there. */
    int settingValue (const char* name)
    {
        const auto chunk = plugin->getChunk();
        const auto at = settingIntOffset (chunk, name);

        if (at == chunk.size())
            return -1;

        int value = 0;
        for (size_t b = 0; b < 4; ++b)
            value |= chunk[at + b] << (8 * b);

        return value;
    }

    /** The list opens below its box, one row of 16 pixels per item. */
    static int rowCentre (const SettingsList& l, int row) { return l.boxY + 20 + 16 * row; }

    /** The list's highlighted row (the menus' darker grey, right of the item texts), or -1
        while no list is shown. */
    int highlightedRow (const SettingsList& l)
    {
        std::string error;

        if (! (window->saveScreenshot (path, error, true) && readPng (path, shot)))
            return -1;

        for (int row = 0; row < l.items; ++row)
            if (shot.count (300, rowCentre (l, row) - 4, 40, 8, 0x26, 0x26, 0x26, 3) > 250)
                return row;

        return -1;
    }

    /** The main menu's items below the settings panel, which no list reaches. */
    bool mainMenuShown()
    {
        std::string error;
        return window->saveScreenshot (path, error, true) && readPng (path, shot) && shot.count (0, 455, 180, 70, 0x40, 0x40, 0x40, 0) > 5000;
    }

    /** Opens the main menu, then the list with a click on its box; returns once the list shows
        its current item highlighted and a window of the plug-in's holds the keyboard focus:
        the list's own when it stands alone, the menu's (which hands it the keys) below it. */
    void openList (const SettingsList& l, Opening opening)
    {
        start = settingValue (l.setting);
        ASSERT_GE (start, 0) << l.setting << " is not in the chunk";
        openMenu();

        // A tap before the menu takes releases would leave it open.
        if (opening == Opening::tap)
            idleUntilReleasesCount (std::chrono::steady_clock::now());

        ASSERT_TRUE (window->movePointer (listX, l.boxY));
        ASSERT_TRUE (window->pressButton (1));

        if (opening == Opening::held)
        {
            ASSERT_TRUE (idleUntil (*plugin, *window, [&] { return highlightedRow (l) == start; })) << "no list over the menu";
        }

        ASSERT_TRUE (window->releaseButton (1));
        window->clearReceivedKeys();

        if (opening == Opening::tap)
        {
            ASSERT_TRUE (idleUntil (*plugin, *window, [this] { return ! mainMenuShown(); })) << "the tap left the menu open";
        }

        ASSERT_TRUE (idleUntil (*plugin, *window, [&] { return highlightedRow (l) == start; }))
            << "the list does not show its current item highlighted: row " << highlightedRow (l);
        listShownAt = std::chrono::steady_clock::now();
        ASSERT_TRUE (idleUntil (*plugin, *window, [this] { return menuHasTheKeys(); }))
            << "no window of the plug-in's has the keyboard focus; it lies with \"" << window->focusedTopLevelTitle() << "\"";
    }

    /** JUCE's menus and lists take a release of the button as a choice only from 250 ms after
        they opened; the host idles until then, as it would. */
    void idleUntilReleasesCount (std::chrono::steady_clock::time_point shownAt)
    {
        const auto end = shownAt + std::chrono::milliseconds (300);
        idleUntil (*plugin, *window, [&] { return std::chrono::steady_clock::now() > end; });
    }

    /** Once the list and the menu have closed, the host's window has the focus and the keys. */
    void expectHostHasTheKeysAgain (const SettingsList& l)
    {
        EXPECT_TRUE (idleUntil (*plugin, *window, [&] { return highlightedRow (l) < 0 && ! mainMenuShown(); })) << "the list or the menu stayed open";
        EXPECT_TRUE (idleUntil (*plugin, *window, [this] { return window->hasFocus(); }))
            << "the focus lies with \"" << window->focusedTopLevelTitle() << "\", not the host's window";
        window->clearReceivedKeys();
        EXPECT_TRUE (hostReceives ({ "space", "a" })) << "the host's window got " << describe (window->keysReceived());
    }

    int start = -1;
    std::chrono::steady_clock::time_point listShownAt;
};

struct SettingsListKeys : SettingsListWindow, ::testing::WithParamInterface<ListKeys>
{
};
}

// The panel's lists take the keys of JUCE's lists while open, however the click that opened
// them came: the arrows move the highlight, Return, keypad Enter or space choose the
// highlighted item, Escape closes the list and changes nothing; none of them reaches the host.
// Then the host's window has the focus and its keys again.
TEST_P (SettingsListKeys, TheOpenListTakesItsKeysAndGivesThemBack)
{
    const auto& param = GetParam();
    const auto& list = *param.list;
    openList (list, param.opening);

    if (param.arrow != nullptr)
    {
        const int next = start + (std::string (param.arrow) == "Down" ? 1 : -1);
        ASSERT_TRUE (window->typeKey (param.arrow));
        ASSERT_TRUE (idleUntil (*plugin, *window, [&] { return highlightedRow (list) == next; }))
            << param.arrow << " did not move the highlight: row " << highlightedRow (list) << "; the host's window got "
            << describe (window->keysReceived());
    }

    ASSERT_TRUE (window->typeKey (param.closing));
    EXPECT_TRUE (idleUntil (*plugin, *window, [&] { return highlightedRow (list) < 0; })) << param.closing << " left the list open";

    if (param.moves != 0)
    {
        EXPECT_TRUE (idleUntil (*plugin, *window, [&] { return settingValue (list.setting) == start + param.moves; }))
            << list.setting << " is " << settingValue (list.setting) << ", not " << start + param.moves;
    }

    EXPECT_TRUE (window->keysReceived().empty()) << "the list's keys reached the host's window: " << describe (window->keysReceived());
    expectHostHasTheKeysAgain (list);
    EXPECT_EQ (settingValue (list.setting), start + param.moves);
}

INSTANTIATE_TEST_SUITE_P (ControlsWindow, SettingsListKeys,
                          ::testing::Values (ListKeys { "ModeTapDownReturn", &modeList, Opening::tap, "Down", "Return", 1 },
                                             ListKeys { "ModeTapDownKeypadEnter", &modeList, Opening::tap, "Down", "KP_Enter", 1 },
                                             ListKeys { "ModeTapDownSpace", &modeList, Opening::tap, "Down", "space", 1 },
                                             ListKeys { "ModeTapEscape", &modeList, Opening::tap, nullptr, "Escape", 0 },
                                             ListKeys { "HoldTapDownReturn", &holdList, Opening::tap, "Down", "Return", 1 },
                                             ListKeys { "HoldTapUpKeypadEnter", &holdList, Opening::tap, "Up", "KP_Enter", -1 },
                                             ListKeys { "HoldTapDownEscape", &holdList, Opening::tap, "Down", "Escape", 0 },
                                             ListKeys { "ModeHeldDownReturn", &modeList, Opening::held, "Down", "Return", 1 },
                                             ListKeys { "HoldHeldEscape", &holdList, Opening::held, nullptr, "Escape", 0 }),
                          [] (const ::testing::TestParamInfo<ListKeys>& info) { return std::string (info.param.name); });

namespace
{
struct ListPick
{
    const char* name;
    const SettingsList* list;
    Opening opening;
    int row;   // picked with the pointer
};

void PrintTo (const ListPick& p, std::ostream* os)
{
    *os << p.name;
}

struct SettingsListPick : SettingsListWindow, ::testing::WithParamInterface<ListPick>
{
};
}

// An item picked with the pointer sets the list's value, and the host's window has the focus
// and the keys afterwards, wherever the pointer then rests: the closed list does not leave the
// focus on the root window, where keys reach no program.
TEST_P (SettingsListPick, AfterAPickWithThePointerTheHostHasTheKeys)
{
    const auto& param = GetParam();
    const auto& list = *param.list;
    openList (list, param.opening);

    ASSERT_TRUE (window->movePointer (320, rowCentre (list, param.row)));
    ASSERT_TRUE (idleUntil (*plugin, *window, [&] { return highlightedRow (list) == param.row; })) << "the hovered row shows no highlight";
    idleUntilReleasesCount (listShownAt);
    ASSERT_TRUE (window->pressButton (1));
    ASSERT_TRUE (window->releaseButton (1));
    EXPECT_TRUE (idleUntil (*plugin, *window, [&] { return settingValue (list.setting) == param.row; }))
        << list.setting << " is " << settingValue (list.setting);

    // Away from the host's window, onto the bare screen.
    ASSERT_TRUE (window->movePointer (1000, 900));
    expectHostHasTheKeysAgain (list);
}

INSTANTIATE_TEST_SUITE_P (ControlsWindow, SettingsListPick,
                          ::testing::Values (ListPick { "ModeTap", &modeList, Opening::tap, 2 }, ListPick { "HoldTap", &holdList, Opening::tap, 3 },
                                             ListPick { "HoldHeld", &holdList, Opening::held, 0 }),
                          [] (const ::testing::TestParamInfo<ListPick>& info) { return std::string (info.param.name); });

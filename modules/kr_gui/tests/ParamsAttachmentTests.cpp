/*
 * These tests drive KrParamsAttachment through a View that is both a registry listener and the
 * owner of the attachment, and a Recorder standing for any other listener of the registry. The
 * fixture fills the registry with five parameters, and each test checks one rule of the
 * attachment. Attaching registers the view and shows current values; destruction unregisters it. A
 * call off the message thread is turned into a later refresh, and edits of a slider or switch go
 * out as gestures whose source is the view and never come back to it.
 */
#include <gtest/gtest.h>
#include <kr_gui/kr_gui.h>
#include "support/MessagePump.h"

#include <thread>

namespace
{
using Listener = KrParamsManager::AutomatableParamListener;

/** What another listener of the registry hears: every call, with its source. */
struct Heard
{
    enum Kind
    {
        value,
        begin,
        end
    };

    Kind kind;
    const Listener* source;
    int index;
    float v;

    // Compares the source by address and the value exactly, so the expected values must be written
    // as the same float literals that were sent.
    bool operator== (const Heard& o) const { return kind == o.kind && source == o.source && index == o.index && v == o.v; }
};

struct Recorder : Listener
{
    void paramValueChanged (Listener* source, int index, float value) override { heard.push_back ({ Heard::value, source, index, value }); }
    void paramGestureChanged (Listener* source, int index, bool starting) override
    {
        // A gesture carries no value; storing 0 lets begin() and end() below compare equal to it.
        heard.push_back ({ starting ? Heard::begin : Heard::end, source, index, 0.0f });
    }
    std::vector<Heard> heard;
};

/** A view as the panels are built: its controls first, then the attachment, which it asks
    first in every listener call. */
struct View : juce::Component, Listener
{
    // The attachment is declared last, so it is built after the controls and destroyed before
    // them.
    View (KrParamsManager& params, std::vector<int> indices) : attachment (params, *this, std::move (indices))
    {
        button.setClickingTogglesState (true);
        addAndMakeVisible (slider);
        addAndMakeVisible (button);
    }

    using Listener::paramValueChanged;
    void paramValueChanged (int index, float value) override
    {
        // When the attachment refuses, the call is only counted; the tests expect the attachment
        // to deliver the value later by a refresh.
        if (! attachment.mayTouchComponents())
        {
            ++handedOver;
            return;
        }

        shown.emplace_back (index, value);
        // Counts calls that got past the check on a thread other than the message thread; the
        // tests require this to stay 0.
        offMessageThread += juce::MessageManager::existsAndIsCurrentThread() ? 0 : 1;

        if (index == sliderIndex)
            slider.setValue (value, juce::dontSendNotification);
        else if (index == buttonIndex)
            button.setToggleState (value > 0.5f, juce::dontSendNotification);
    }

    // With the fixture's values, index 2 starts at 0.2 and index 0 starts at 0.0.
    static constexpr int sliderIndex = 2, buttonIndex = 0;

    juce::Slider slider;
    juce::ToggleButton button;
    std::vector<std::pair<int, float>> shown;
    int handedOver = 0, offMessageThread = 0;
    KrParamsAttachment attachment;
};

struct ParamsAttachment : ::testing::Test
{
    ParamsAttachment()
    {
        // Parameter i starts at i / 10, so indices 0 to 4 exist and 99 does not.
        for (float v : { 0.0f, 0.1f, 0.2f, 0.3f, 0.4f })
            params.appendAutomatableParam (nullptr, v);
    }

    static int count (const std::vector<Listener*>& listeners, const Listener* l)
    {
        // Counts rather than finds, so a listener registered twice shows up as 2.
        return (int) std::count (listeners.begin(), listeners.end(), l);
    }

    int countIn (int index, const Listener* l) const { return count (params.getAutomatableParam (index).listeners, l); }

    // Converts to the Listener base; View has two bases, so this address can differ from the
    // Component's, and sources are compared through it.
    const Listener* viewAsSource (const View& v) const { return &v; }

    KrParamsManager params;
    Recorder other;
};

Heard value (const Listener* source, int index, float v) { return { Heard::value, source, index, v }; }
Heard begin (const Listener* source, int index) { return { Heard::begin, source, index, 0.0f }; }
Heard end (const Listener* source, int index) { return { Heard::end, source, index, 0.0f }; }
}

TEST_F (ParamsAttachment, AttachRegistersInOrderWithCurrentValuesAndDestructionRemovesOnlyTheView)
{
    // Registered before the view, so the check after destruction shows only the view was removed.
    params.addParamListener (&other, 0, KrParamsManager::registerOnly);

    // Index 99 is out of range and must be skipped.
    auto view = std::make_unique<View> (params, std::vector<int> { 3, 0, 2, 99 });
    EXPECT_EQ (countIn (3, view.get()), 0) << "constructing registers nothing";
    EXPECT_TRUE (view->shown.empty());

    view->attachment.attach();

    // Attach calls the view back in the order given, with each current value, and gives nothing
    // for 99.
    EXPECT_EQ (view->shown, (std::vector<std::pair<int, float>> { { 3, 0.3f }, { 0, 0.0f }, { 2, 0.2f } }));
    for (int i : { 3, 0, 2 })
        EXPECT_EQ (countIn (i, view.get()), 1) << i;
    EXPECT_EQ (countIn (1, view.get()), 0);
    EXPECT_EQ (view->slider.getValue(), (double) 0.2f) << "the control shows the value before the first paint";

    // Kept only to count registrations after the view is deleted; never dereferenced.
    const Listener* gone = view.get();
    view.reset();

    for (int i = 0; i < params.getNumAutomatableParams(); ++i)
        EXPECT_EQ (countIn (i, gone), 0) << i;
    EXPECT_EQ (countIn (0, &other), 1) << "other listeners stay";
}

TEST_F (ParamsAttachment, ACallOffTheMessageThreadReachesTheViewOnlyOnTheMessageThread)
{
    View view (params, { 2, 0 });
    view.attachment.attach();
    view.shown.clear();

    // The registry holds new values (stored as a load stores them, without a call); the view
    // hears of them on another thread.
    params.storeLoadedParamValue (2, 0.7f);
    // Changes the registry without calling any listener, so only the thread below tells the view.
    params.storeLoadedParamValue (0, 1.0f);

    std::thread elsewhere ([&] {
        // The three-argument call is the one the registry makes; the source is null here.
        view.paramValueChanged (nullptr, 2, 0.7f);
        view.paramValueChanged (nullptr, 0, 1.0f);
    });
    elsewhere.join();

    EXPECT_EQ (view.handedOver, 2);
    EXPECT_TRUE (view.shown.empty()) << "nothing touched on the other thread";
    EXPECT_EQ (view.slider.getValue(), (double) 0.2f);

    // Runs the message loop until the handed-over refresh reaches the view.
    ASSERT_TRUE (krtest::pumpUntil ([&] { return ! view.shown.empty(); }));

    // One refresh, every followed value read from the registry in order, on the message thread.
    EXPECT_EQ (view.shown, (std::vector<std::pair<int, float>> { { 2, 0.7f }, { 0, 1.0f } }));
    EXPECT_EQ (view.offMessageThread, 0);
    EXPECT_EQ (view.slider.getValue(), (double) 0.7f);
    // A value of 1.0 is above 0.5, so the switch turns on.
    EXPECT_TRUE (view.button.getToggleState());
}

TEST_F (ParamsAttachment, ARefreshPendingAtDestructionNeverArrives)
{
    auto view = std::make_unique<View> (params, std::vector<int> { 2 });
    view->attachment.attach();

    std::thread elsewhere ([&] { view->paramValueChanged (nullptr, 2, 0.5f); });
    elsewhere.join();
    ASSERT_EQ (view->handedOver, 1);

    // The attachment, destroyed first, must cancel the refresh posted by the call above.
    view.reset();
    krtest::pumpPending();   // a dangling refresh would reach a deleted view here (ASan)
}

TEST_F (ParamsAttachment, SliderEditsAreGesturesWithTheViewAsSourceAndNeverEcho)
{
    View view (params, { View::sliderIndex });
    view.attachment.attach();
    params.addParamListener (&other, View::sliderIndex, KrParamsManager::registerOnly);

    int afterSets = 0;
    // The callback runs once per value the slider sends; afterSets counts those.
    view.attachment.attachSlider (view.slider, View::sliderIndex, [&] { ++afterSets; });
    view.shown.clear();
    const auto* me = viewAsSource (view);

    struct Case
    {
        const char* what;
        std::function<void()> edit;
        std::vector<Heard> expected;
        int sets;
    };

    // As the framework brackets a mouse drag or a wheel step.
    const auto dragTo03And04 = [&] {
        const juce::Slider::ScopedDragNotification drag (view.slider);
        // The synchronous notification makes the slider's listeners run before setValue returns.
        view.slider.setValue (0.3, juce::sendNotificationSync);
        view.slider.setValue (0.4, juce::sendNotificationSync);
    };

    const std::vector<Case> cases {
        { "a drag: begin at its first change, a set per change, end when it ends",
          dragTo03And04,
          { begin (me, 2), value (me, 2, 0.3f), value (me, 2, 0.4f), end (me, 2) },
          2 },
        { "a change outside a drag is a gesture of its own",
          [&] { view.slider.setValue (0.6, juce::sendNotificationSync); },
          { begin (me, 2), value (me, 2, 0.6f), end (me, 2) },
          1 },
        { "a drag that changes nothing sends nothing",
          [&] { const juce::Slider::ScopedDragNotification drag (view.slider); },
          {},
          0 },
    };

    // The cases share one slider in order: the second leaves it at 0.6, which the third keeps and
    // the final check reads.
    for (const auto& c : cases)
    {
        other.heard.clear();
        afterSets = 0;
        c.edit();

        EXPECT_EQ (other.heard, c.expected) << c.what;
        EXPECT_EQ (afterSets, c.sets) << c.what;
        // The registry does not call back the source of an edit.
        EXPECT_TRUE (view.shown.empty()) << c.what << ": the registry called the view back for its own edit";
        // Each begin was matched by an end, leaving no gesture open.
        EXPECT_EQ (params.getGestureCount (View::sliderIndex), 0) << c.what;
    }

    EXPECT_EQ (params.getParamValue (View::sliderIndex), 0.6f);
}

TEST_F (ParamsAttachment, AValueFromTheRegistryMovesTheControlWithoutAnEdit)
{
    View view (params, { View::sliderIndex, View::buttonIndex });
    view.attachment.attach();
    view.attachment.attachSlider (view.slider, View::sliderIndex);
    view.attachment.attachSwitch (view.button, View::buttonIndex);
    for (int i : { View::sliderIndex, View::buttonIndex })
        params.addParamListener (&other, i, KrParamsManager::registerOnly);

    // A different source, so the registry calls the view back with these values.
    Recorder host;
    params.setParamValue (&host, View::sliderIndex, 0.8f);
    params.setParamValue (&host, View::buttonIndex, 1.0f);
    krtest::pumpPending();

    EXPECT_EQ (view.slider.getValue(), (double) 0.8f);
    EXPECT_TRUE (view.button.getToggleState());
    // Moving the controls with dontSendNotification must not send an edit from the view.
    EXPECT_EQ (other.heard, (std::vector<Heard> { value (&host, 2, 0.8f), value (&host, 0, 1.0f) })) << "no edit came back from the view";
}

TEST_F (ParamsAttachment, AClickOnASwitchSendsItsNewStateAsOneGesture)
{
    View view (params, { View::buttonIndex });
    view.attachment.attach();
    view.attachment.attachSwitch (view.button, View::buttonIndex);
    params.addParamListener (&other, View::buttonIndex, KrParamsManager::registerOnly);
    view.shown.clear();
    const auto* me = viewAsSource (view);

    // The switch starts off, so the first click turns it on and the second turns it off again.
    for (float expected : { 1.0f, 0.0f })
    {
        other.heard.clear();
        // triggerClick posts its click as a message, so the loop must run before the gesture is
        // heard.
        view.button.triggerClick();
        ASSERT_TRUE (krtest::pumpUntil ([&] { return other.heard.size() == 3; }));

        EXPECT_EQ (other.heard, (std::vector<Heard> { begin (me, 0), value (me, 0, expected), end (me, 0) }));
        EXPECT_EQ (params.getParamValue (View::buttonIndex), expected);
        EXPECT_TRUE (view.shown.empty()) << "no echo";
    }
}

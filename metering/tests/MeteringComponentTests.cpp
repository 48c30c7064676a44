/*
 * Tests MeteringComponent against a real plug-in instance's parameter manager. The metersView
 * value picks which of the three child views is visible, and the value already set is applied at
 * construction. The views fill the component, and every parameter listener the component adds is
 * gone when it is destroyed. A change reported off the message thread reaches the views only after
 * messages are pumped.
 */
#include <gtest/gtest.h>
#include "metering/MeteringComponent.h"
#include "plugin/PluginInstance.h"
#include "plugin/tests/PluginInstanceTestAccess.h"
#include "support/MessagePump.h"

#include <thread>

namespace
{
struct MeteringTest : ::testing::Test
{
    OlvexPluginInstance plugin;
    // Declared after plugin, so plugin exists before this reference is bound to its manager.
    OlvexParamsManager& params = PluginInstanceTestAccess::params (plugin);

    void setView (juce::var v) { params.setNonAutomatableParamValue (nullptr, ParamData::metersView, v); }

    static int visibleView (const MeteringComponent& m)
    {
        const bool shown[] = { m.barMetering.isVisible(), m.kMetering.isVisible(), m.historyGraphMetering.isVisible() };
        int count = 0, last = -1;

        for (int i = 0; i < 3; ++i)
            if (shown[i])
            {
                ++count;
                last = i;
            }

        // The index of the single visible view, 3 when all are visible, otherwise -1. For example,
        // only kMetering shown gives 1.
        return count == 1 ? last : (count == 3 ? 3 : -1);
    }
};
}

TEST_F (MeteringTest, MetersViewChoosesTheVisibleView)
{
    struct Step
    {
        juce::var value;
        int visible;
    };
    // Whole numbers 0 to 2 pick a view whatever their var type. 3, -1, 0.5, void and NaN leave the
    // last choice (2) in place, and the final 0.0 shows the component still responds.
    const Step steps[] = {
        { 1, 1 },
        { 2, 2 },
        { 0, 0 },
        { 1.0, 1 },
        { (juce::int64) 2, 2 },
        { 3, 2 },
        { -1, 2 },
        { 0.5, 2 },
        { juce::var(), 2 },
        { std::numeric_limits<double>::quiet_NaN(), 2 },
        { 0.0, 0 },
    };

    MeteringComponent m (params);
    // The fixture's fresh plug-in gives metersView the value that selects view 0.
    EXPECT_EQ (visibleView (m), 0) << "the current value applies during construction";

    for (const auto& s : steps)
    {
        setView (s.value);
        EXPECT_EQ (visibleView (m), s.visible) << s.value.toString();
    }
}

TEST_F (MeteringTest, ValueAtConstructionAndLayout)
{
    setView (1);
    {
        MeteringComponent m (params);
        EXPECT_EQ (visibleView (m), 1);
    }

    setView (3);
    MeteringComponent m (params);
    // Unlike a later unknown value, which keeps the previous view, one seen at construction leaves
    // every view visible.
    EXPECT_EQ (visibleView (m), 3) << "an unknown value leaves all three visible";
    EXPECT_TRUE (m.isOpaque());

    m.setSize (650, 250);
    for (auto* view : std::initializer_list<juce::Component*> { &m.barMetering, &m.kMetering, &m.historyGraphMetering })
        EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 650, 250));

    m.setSize (300, 100);
    EXPECT_EQ (m.kMetering.getBounds(), juce::Rectangle<int> (0, 0, 300, 100));
}

TEST_F (MeteringTest, ListenersAreRemovedWithTheViews)
{
    // Counts are taken first, so listeners the plug-in registers itself do not affect the
    // comparison.
    std::vector<size_t> naBefore, autoBefore;

    for (int i = 0; i < ParamData::numNonAutomatableParams; ++i)
        naBefore.push_back (params.getNonAutomatableParam (i).listeners.size());
    for (int i = 0; i < ParamData::numAutomatableParams; ++i)
        autoBefore.push_back (params.getAutomatableParam (i).listeners.size());

    {
        MeteringComponent m (params);
        EXPECT_EQ (params.getNonAutomatableParam (ParamData::metersView).listeners.size(), naBefore[ParamData::metersView] + 1);
        EXPECT_EQ (params.getNonAutomatableParam (ParamData::meterGrL).listeners.size(), naBefore[ParamData::meterGrL] + 1);
        EXPECT_EQ (params.getAutomatableParam (ParamData::msProcessing).listeners.size(), autoBefore[ParamData::msProcessing] + 1);
    }

    for (int i = 0; i < ParamData::numNonAutomatableParams; ++i)
        EXPECT_EQ (params.getNonAutomatableParam (i).listeners.size(), naBefore[(size_t) i]) << ParamData::naParamName[i];
    for (int i = 0; i < ParamData::numAutomatableParams; ++i)
        EXPECT_EQ (params.getAutomatableParam (i).listeners.size(), autoBefore[(size_t) i]) << ParamData::paramName[i];
}

TEST_F (MeteringTest, ChangeOffTheMessageThreadIsHandedOver)
{
    MeteringComponent m (params);
    // With m as the source, the stored value changes but the view stays at 0, as the check below
    // shows; only the call from the other thread brings the change.
    params.setNonAutomatableParamValue (&m, ParamData::metersView, 2);

    std::thread other ([&] { m.nonAutomatableParamValueChanged (ParamData::metersView, 2); });
    other.join();

    EXPECT_EQ (visibleView (m), 0);
    // The view switches only once the message loop has delivered the handed-over update.
    EXPECT_TRUE (krtest::pumpUntil ([&] { return visibleView (m) == 2; }));
}

// The bridge's state machine, fed report by report on the test's thread.

#include "hardware/tests/LinkTestSupport.h"
#include "hardware/tests/HidBridgeTestAccess.h"

#include <thread>

using namespace linktest;

namespace
{
class Bridge : public SimulatedUnitsFixture
{
protected:
    void SetUp() override
    {
        SimulatedUnitsFixture::SetUp();
        plugin = &newInstance();
        // This test plays the unit itself: the instance must not claim anything meanwhile.
        PluginInstanceTestAccess::params (*plugin).setNonAutomatableParamValue (nullptr, ParamData::shouldBeConnected, juce::var (false));
        bridge = std::make_unique<OlvexHidBridge> (PluginInstanceTestAccess::params (*plugin), [this] { ++linksLost; });
        mainFrame = OlvexSimulatedUnits::initialMainFrame (5);
    }

    void TearDown() override
    {
        bridge.reset();
        SimulatedUnitsFixture::TearDown();
    }

    /** Hands a report to the bridge; the answer, or nothing. */
    std::optional<Frame> report (const Frame& f, int length = 64)
    {
        Frame in = f;
        std::array<char, 64> outBuffer {};
        char* out = outBuffer.data();
        int outLength = -1;
        HidBridgeTestAccess::hidDeviceReceiveCallback (*bridge, reinterpret_cast<char*> (in.data()), length, out, outLength);
        EXPECT_EQ (out, outBuffer.data());

        if (outLength == -1)
            return std::nullopt;

        EXPECT_EQ (outLength, 64);
        Frame a;
        std::memcpy (a.data(), outBuffer.data(), 64);
        return a;
    }

    static Frame withType (int type, std::uint8_t fill = 0x33)
    {
        Frame f;
        f.fill (fill);
        f[0] = (std::uint8_t) type;
        return f;
    }

    void toRunning()
    {
        ASSERT_FALSE (report (mainFrame));
        ASSERT_TRUE (report (mainFrame));
        ASSERT_EQ (bridge->linkState.load(), OlvexHidBridge::Running);
    }

    OlvexPluginInstance* plugin = nullptr;
    std::unique_ptr<OlvexHidBridge> bridge;
    std::atomic<int> linksLost { 0 };
    Frame mainFrame;
};
}

TEST_F (Bridge, BuildsOneRegisteredLinkObjectPerCarriedValueAndLeavesNothingBehind)
{
    auto& r = PluginInstanceTestAccess::params (*plugin);
    auto has = [] (auto& listeners, auto* l) { return std::find (listeners.begin(), listeners.end(), l) != listeners.end(); };

    for (int i = 0; i < ParamData::numAutomatableParams; ++i)
    {
        EXPECT_TRUE (has (r.getAutomatableParam (i).listeners, &HidBridgeTestAccess::getAutomatableLink (*bridge, i))) << i;
        EXPECT_TRUE (HidBridgeTestAccess::getAutomatableLink (*bridge, i).sendPending.load());
    }

    int carried = 0;

    for (int i = 0; i < ParamData::numNonAutomatableParams; ++i)
    {
        auto* link = HidBridgeTestAccess::getNonAutomatableLink (*bridge, i);
        const bool expected = i == 1 || (i >= 3 && i <= 7) || (i >= 14 && i <= 28) || i == 34;
        EXPECT_EQ (link != nullptr, expected) << i;

        if (link != nullptr)
        {
            ++carried;
            EXPECT_TRUE (has (r.getNonAutomatableParam (i).listeners, link)) << i;
        }
    }

    EXPECT_EQ (carried, 22);
    EXPECT_EQ (bridge->linkState.load(), OlvexHidBridge::AwaitFirstFrame);

    bridge.reset();

    for (int i = 0; i < ParamData::numAutomatableParams; ++i)
        EXPECT_EQ (r.getAutomatableParam (i).listeners.size(), 2u) << i;   // host parameter and undo

    // Only the instance's own listeners are left: its relay of "IS CONNECTED" to the window and
    // what keeps its choice of unit known to the other instances.
    for (int i = 0; i < ParamData::numNonAutomatableParams; ++i)
    {
        const bool own = i == ParamData::isConnected || i == ParamData::shouldBeConnected || i == ParamData::connectedDevSn;
        EXPECT_EQ (r.getNonAutomatableParam (i).listeners.size(), own ? 1u : 0u) << i;
    }
}

TEST_F (Bridge, TheCourseOfALinkStateByState)
{
    // Before the first main frame: meter frames and other types are ignored.
    EXPECT_FALSE (report (withType (1)));
    EXPECT_FALSE (report (withType (5)));
    EXPECT_EQ (bridge->linkState.load(), OlvexHidBridge::AwaitFirstFrame);

    // Main frames are told by the low four bits of byte 0.
    auto first = mainFrame;
    first[0] = 0xA0;
    EXPECT_FALSE (report (first));
    EXPECT_EQ (HidBridgeTestAccess::savedHardwareFrame (*bridge), first);
    EXPECT_EQ (bridge->linkState.load(), OlvexHidBridge::PushPluginValues);

    // The second is answered with every value even though nothing changed, and not read.
    auto second = mainFrame;
    second[12] = 3;
    const auto answer = report (second);
    ASSERT_TRUE (answer);
    EXPECT_EQ (*answer, olvexframes::defaultAnswerTo (second));
    EXPECT_EQ (bridge->linkState.load(), OlvexHidBridge::Running);
    EXPECT_EQ (HidBridgeTestAccess::lastMainFrame (*bridge), (std::array<std::uint8_t, 64> {}));

    // Running: nothing pending, no answer; the frame is read.
    EXPECT_FALSE (report (second));
    EXPECT_EQ (HidBridgeTestAccess::lastMainFrame (*bridge), second);

    // An identical frame with a value pending is answered and hands no field over.
    PluginInstanceTestAccess::params (*plugin).setParamValue (nullptr, ParamData::width, 1.0f);
    const auto patched = report (second);
    ASSERT_TRUE (patched);
    EXPECT_EQ ((*patched)[18], 0x50);
    EXPECT_EQ ((*patched)[12], 3);

    // The unit never confirmed the 150 sent for "OUTPUT LEVEL": its own 3 is not taken.
    EXPECT_EQ (HidBridgeTestAccess::getAutomatableLink (*bridge, ParamData::outputLevel).awaitingAck.load(), 150);
    EXPECT_EQ (HidBridgeTestAccess::getAutomatableLink (*bridge, ParamData::outputLevel).lastHwValue.load(), -1);

    // "SNAPSHOTS" alone makes an answer with no field changed.
    PluginInstanceTestAccess::params (*plugin).setParamValue (nullptr, ParamData::snapshots, 1.0f / 31.0f);
    const auto unchanged = report (second);
    ASSERT_TRUE (unchanged);
    auto expected = second;
    expected[0] = 0x80;
    EXPECT_EQ (*unchanged, expected);

    // Meter frames are read, never answered.
    EXPECT_FALSE (report (withType (0x31)));
    EXPECT_EQ (HidBridgeTestAccess::lastMeterFrame (*bridge)[0], 0x31);

    // Too short a report is never read, whatever its type.
    auto other = second;
    other[11] = 77;
    EXPECT_FALSE (report (other, 63));
    EXPECT_EQ (HidBridgeTestAccess::lastMainFrame (*bridge), second);
}

TEST_F (Bridge, AMeterFrameReachesTheRegistryInOneDeliveryItsNumberLast)
{
    toRunning();
    krtest::pumpPending();
    auto& params = PluginInstanceTestAccess::params (*plugin);

    struct Order : KrParamsManager::NonAutomatableParamListener
    {
        void nonAutomatableParamValueChanged (int index, juce::var) override { heard.push_back (index); }
        std::vector<int> heard;
    } order;

    for (int i = ParamData::meterGrL; i <= ParamData::meterFrameNo; ++i)
        params.addNonAutomatableParamListener (&order, i, KrParamsManager::registerOnly);

    // Every field of this frame differs from the silence before it; no reading posts a message
    // of its own, so the message thread wakes once per frame, not once per reading.
    EXPECT_FALSE (report (withType (0x31)));

    for (int i = ParamData::meterGrL; i <= ParamData::meterFrameNo; ++i)
        EXPECT_FALSE (HidBridgeTestAccess::getNonAutomatableLink (*bridge, i)->isUpdatePending()) << i;

    krtest::pumpPending();
    EXPECT_EQ (order.heard.size(), 14u);
    ASSERT_FALSE (order.heard.empty());
    EXPECT_EQ (order.heard.back(), (int) ParamData::meterFrameNo);

    // Destroyed with a delivery still queued: it never arrives.
    order.heard.clear();
    EXPECT_FALSE (report (withType (0x41, 0x44)));
    bridge.reset();
    krtest::pumpPending();
    EXPECT_TRUE (order.heard.empty());

    for (int i = ParamData::meterGrL; i <= ParamData::meterFrameNo; ++i)
        params.removeNonAutomatableParamListener (&order, i);
}

TEST_F (Bridge, LoadingIgnoresEveryReportAndTakesPendingValuesAsSentOnlyWhileConnected)
{
    toRunning();
    auto& link = HidBridgeTestAccess::getAutomatableLink (*bridge, ParamData::veltrix);

    // Not connected: pending values stay pending through the load.
    PluginInstanceTestAccess::params (*plugin).setParamValue (nullptr, ParamData::veltrix, 0.5f);
    bridge->beginLoadingPreset();
    EXPECT_TRUE (link.sendPending.load());

    auto changed = mainFrame;
    changed[12] = 9;
    EXPECT_FALSE (report (changed));
    EXPECT_FALSE (report (withType (1)));
    EXPECT_EQ (bridge->linkState.load(), OlvexHidBridge::LoadingPreset);
    EXPECT_NE (HidBridgeTestAccess::lastMainFrame (*bridge), changed);

    // Connected: taken as sent, awaiting the unit's confirmation.
    PluginInstanceTestAccess::params (*plugin).setNonAutomatableParamValue (nullptr, ParamData::isConnected, juce::var (true));
    bridge->beginLoadingPreset();
    EXPECT_FALSE (link.sendPending.load());
    EXPECT_EQ (link.awaitingAck.load(), 50);

    PluginInstanceTestAccess::params (*plugin).setParamValue (nullptr, ParamData::inputLevel, 1.0f);
    bridge->linkState.exchange (OlvexHidBridge::PushAfterLoad);
    const auto answer = report (changed);
    ASSERT_TRUE (answer);
    EXPECT_EQ ((*answer)[11], 200);
    EXPECT_EQ ((*answer)[17], changed[17]);
    EXPECT_EQ ((*answer)[12], 9);   // the unit's, unread
    EXPECT_NE (HidBridgeTestAccess::lastMainFrame (*bridge), changed);
    EXPECT_EQ (bridge->linkState.load(), OlvexHidBridge::Running);
}

TEST_F (Bridge, ALoadBeforeTheUnitsFirstFrameStillKeepsThatFrameForARecall)
{
    bridge->beginLoadingPreset();
    bridge->linkState.exchange (OlvexHidBridge::PushAfterLoad);
    ASSERT_TRUE (report (mainFrame));
    EXPECT_TRUE (HidBridgeTestAccess::hasSavedHardwareFrame (*bridge));
    EXPECT_EQ (HidBridgeTestAccess::savedHardwareFrame (*bridge), mainFrame);
}

TEST_F (Bridge, RecallBeforeAnyFrameIsDroppedAndTheFrameTakenAsTheFirst)
{
    bridge->linkState.exchange (OlvexHidBridge::RecallHardware);
    EXPECT_FALSE (report (withType (1)));
    EXPECT_EQ (bridge->linkState.load(), OlvexHidBridge::RecallHardware);
    EXPECT_FALSE (report (mainFrame));   // nothing the unit never sent goes out
    EXPECT_EQ (HidBridgeTestAccess::savedHardwareFrame (*bridge), mainFrame);
    EXPECT_EQ (bridge->linkState.load(), OlvexHidBridge::PushPluginValues);
}

TEST_F (Bridge, RecallReadsTheSavedFrameSendsItBackAndSkipsOneReportOfAnyKind)
{
    toRunning();
    PluginInstanceTestAccess::params (*plugin).setParamValue (nullptr, ParamData::inputLevel, 0.9f);
    report (mainFrame);

    for (int type : { 0, 1, 7 })
    {
        bridge->linkState.exchange (OlvexHidBridge::RecallHardware);
        auto current = mainFrame;
        current[11] = 180;
        const auto answer = report (current);
        ASSERT_TRUE (answer);
        auto expected = mainFrame;
        expected[0] = 0x80;
        EXPECT_EQ (*answer, expected);
        EXPECT_EQ (HidBridgeTestAccess::savedHardwareFrame (*bridge), mainFrame);
        EXPECT_EQ (bridge->linkState.load(), OlvexHidBridge::SkipOneFrame);
        EXPECT_FALSE (report (withType (type)));
        EXPECT_EQ (bridge->linkState.load(), OlvexHidBridge::Running) << type;
    }
}

TEST_F (Bridge, ConnectionCallbacksHandIsConnectedOverAndALossStartsAgain)
{
    toRunning();
    report (withType (1, 0x44));
    plugin->stopTimer();

    HidBridgeTestAccess::hidConnectionCallback (*bridge, true);
    HidBridgeTestAccess::hidConnectionCallback (*bridge, true);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return (bool) PluginInstanceTestAccess::params (*plugin).getNonAutomatableParamValue (ParamData::isConnected); }));
    EXPECT_EQ (linksLost.load(), 0);

    const auto saved = HidBridgeTestAccess::savedHardwareFrame (*bridge);
    const auto meter = HidBridgeTestAccess::lastMeterFrame (*bridge);
    HidBridgeTestAccess::hidConnectionCallback (*bridge, false);
    EXPECT_EQ (bridge->linkState.load(), OlvexHidBridge::AwaitFirstFrame);
    EXPECT_EQ (HidBridgeTestAccess::lastMainFrame (*bridge), (std::array<std::uint8_t, 64> {}));
    EXPECT_EQ (HidBridgeTestAccess::lastMeterFrame (*bridge), meter);
    EXPECT_EQ (HidBridgeTestAccess::savedHardwareFrame (*bridge), saved);
    EXPECT_EQ (linksLost.load(), 1);
    EXPECT_TRUE (krtest::pumpUntil ([&] { return ! (bool) PluginInstanceTestAccess::params (*plugin).getNonAutomatableParamValue (ParamData::isConnected); }));
}

TEST_F (Bridge, AStateStoredFromOutsideIsNeverLostToTheHidThreadsOwnTransition)
{
    // The HID thread handles main frames without pause while the loading thread stores states;
    // a store made while a report is handled must survive that report's transition.
    std::atomic<bool> stop { false };
    std::atomic<int> handled { 0 };

    std::thread hid ([&] {
        while (! stop)
        {
            report (mainFrame);
            ++handled;
        }
    });

    int lost = 0;

    for (int i = 0; i < 3000; ++i)
    {
        bridge->linkState.exchange (OlvexHidBridge::PushAfterLoad);
        bridge->linkState.exchange (OlvexHidBridge::LoadingPreset);
        const int seen = handled.load();

        while (handled.load() < seen + 2)
            std::this_thread::yield();

        lost += bridge->linkState.load() != OlvexHidBridge::LoadingPreset ? 1 : 0;
    }

    stop = true;
    hid.join();
    EXPECT_EQ (lost, 0);
}

TEST_F (Bridge, AManualClockThatMovesOnRunsTheDueRepeatsAndGestureEndsAtOnce)
{
    // Running, with every value the instance pushed echoed by the unit.
    ASSERT_FALSE (report (mainFrame));
    const auto pushed = report (mainFrame);
    ASSERT_TRUE (pushed);
    auto frame = *pushed;
    frame[0] = mainFrame[0];
    ASSERT_FALSE (report (frame));
    auto& r = PluginInstanceTestAccess::params (*plugin);

    // A value sent and never echoed: its repeat is due a second later by the clock, and comes
    // when the clock says so, not when the real timer would fire.
    r.setParamValue (nullptr, ParamData::width, 1.0f);
    ASSERT_TRUE (report (frame));
    auto& width = HidBridgeTestAccess::getAutomatableLink (*bridge, ParamData::width);

    clock.advance (HidFieldExchange::repeatIntervalMs - 1);
    kr::clock::notifyMoved();
    krtest::pumpPending();
    EXPECT_FALSE (width.sendPending.load()) << "a repeat before its time";
    EXPECT_TRUE (width.isTimerRunning (HidAutomatableParameter::repeatTimer));

    clock.advance (1);
    kr::clock::notifyMoved();
    krtest::pumpPending();
    EXPECT_TRUE (width.sendPending.load());
    const auto repeated = report (frame);
    ASSERT_TRUE (repeated);
    EXPECT_EQ ((*repeated)[18], 0x50);

    // A value turned on the unit opens a gesture that ends its interval later by the clock.
    frame[12] = 100;
    EXPECT_FALSE (report (frame));
    auto& output = HidBridgeTestAccess::getAutomatableLink (*bridge, ParamData::outputLevel);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return output.gestureActive; }));
    EXPECT_EQ (r.getParamValue (ParamData::outputLevel), 0.5f);

    clock.advance (HidAutomatableParameter::firstGestureIntervalMs - 1);
    kr::clock::notifyMoved();
    krtest::pumpPending();
    EXPECT_TRUE (output.gestureActive) << "a gesture ended before its time";

    clock.advance (1);
    kr::clock::notifyMoved();
    krtest::pumpPending();
    EXPECT_FALSE (output.gestureActive);
}

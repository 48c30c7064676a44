// The link between plug-in instances and simulated units, end to end inside one process: the
// instances' connect timers, the process-wide manager and its HID thread, the bridges and the
// units' reports, byte for byte.

#include "hardware/tests/LinkTestSupport.h"
#include "plugin/tests/OlvexTestSupport.h"

#include <thread>

using namespace linktest;

namespace
{
/** What the host hears from the instance. */
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        events.push_back ({ "set", index, value, kr::clock::nowMs() });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        events.push_back ({ "begin", index, 0.0f, kr::clock::nowMs() });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        events.push_back ({ "end", index, 0.0f, kr::clock::nowMs() });
    }

    /** ms: kr::clock time. */
    struct Event
    {
        std::string kind;
        int index;
        float value;
        juce::int64 ms;
    };

    std::vector<Event> take()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return events;
    }

    std::mutex lock;
    std::vector<Event> events;
};
}

class Link : public SimulatedUnitsFixture
{
protected:
    static int storedNumber (OlvexPluginInstance& p)
    {
        return (int) PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::connectedDevSn);
    }

    /** The instance's state, as the host saves it (and copies it into a duplicated track). */
    static juce::MemoryBlock stateOf (OlvexPluginInstance& p)
    {
        juce::MemoryBlock chunk;
        p.getStateInformation (chunk);
        return chunk;
    }

    /** A state that another instance saved with this unit number stored. */
    static juce::MemoryBlock savedState (int number, bool wantsUnit = true)
    {
        OlvexPluginInstance saved;
        auto& r = PluginInstanceTestAccess::params (saved);
        r.setNonAutomatableParamValue (nullptr, ParamData::connectedDevSn, juce::var (number));
        r.setNonAutomatableParamValue (nullptr, ParamData::shouldBeConnected, juce::var (wantsUnit));
        return stateOf (saved);
    }

    /** A state given as the host gives it, on its own thread. */
    static void loadOnHostThread (OlvexPluginInstance& p, const juce::MemoryBlock& chunk)
    {
        std::thread host ([&] { p.setStateInformation (chunk.getData(), (int) chunk.getSize()); });
        host.join();
    }

    /** A new instance made from the state of another, as a host duplicates a track. */
    OlvexPluginInstance& copyOf (OlvexPluginInstance& original)
    {
        auto& copy = newInstance();
        loadOnHostThread (copy, stateOf (original));
        krtest::pumpPending();
        return copy;
    }

    /** The unit goes and comes back under the same number (a hiccup on the bus, a power cut):
        its holder has seen it go, and it is listed free until someone claims it. */
    void replug (const std::shared_ptr<Unit>& unit, OlvexPluginInstance& holder)
    {
        platform->detach (unit);
        ASSERT_TRUE (krtest::pumpUntil ([&] { return ! isConnected (holder); }));
        attachProbed (unit);
    }

    int last() const { return (int) instances.size() - 1; }

    /** Every instance deleted and the unit detached, for the next case of a table. */
    void clearCase (const std::shared_ptr<Unit>& unit)
    {
        for (int i = (int) instances.size(); --i >= 0;)
            deleteInstance (i);

        platform->detach (unit);
        ASSERT_TRUE (krtest::pumpUntil ([] { return HidManagerTestAccess::getInstance()->getConnectionList()->isEmpty(); }));
    }
};

TEST_F (Link, TheOnlyUnitIsClaimedByItsTimerAndItsFirstFramesTakeTheCourse)
{
    auto& p = newInstance();
    auto unit = quietUnit (0x1234);
    attachProbed (unit);

    // The instance's own 1000 ms timer claims it.
    waitForLink (p, unit, false);
    EXPECT_EQ ((int) PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::connectedDevSn), 0x1234);
    EXPECT_FALSE (p.isTimerRunning());
    EXPECT_EQ (selectorRequests (0), 0);

    // First main frame: kept as the unit's own settings, not answered.
    auto first = unit->getMainFrame();
    first[30] = 0x5A;   // a byte the plug-in never interprets
    unit->setMainFrame (first);
    EXPECT_EQ (sendMain (unit), 0);
    EXPECT_EQ (HidBridgeTestAccess::savedHardwareFrame (*p.hidBridge), first);
    EXPECT_EQ (p.hidBridge->linkState.load(), OlvexHidBridge::PushPluginValues);

    // Second: answered with exactly the plug-in's values over the unit's frame.
    const auto second = unit->getMainFrame();
    ASSERT_EQ (sendMain (unit), 1);
    const auto sent = unit->getOutputReports().back();
    ASSERT_EQ (sent.size(), 65u);
    EXPECT_EQ (sent[0], 0);   // report ID
    EXPECT_EQ (lastAnswer (unit), olvexframes::defaultAnswerTo (second));

    // The unit took it; an equal third frame is not answered, and neither are the next ones.
    EXPECT_EQ (sendMain (unit), 0);
    EXPECT_EQ (sendMain (unit), 0);

    // Nothing the unit reported as its own reached the registry: its settings were replaced.
    EXPECT_EQ (PluginInstanceTestAccess::params (p).getParamValue (ParamData::outputLevel), 0.75f);
}

TEST_F (Link, APlugInChangeGoesOutInTheNextMainFrameAndStopsAfterTheEcho)
{
    auto& p = newInstance();
    auto unit = quietUnit (21);
    attachProbed (unit);
    linkAndRun (p, unit);

    PluginInstanceTestAccess::params (p).setParamValue (nullptr, ParamData::inputLevel, 0.5f);
    PluginInstanceTestAccess::params (p).setNonAutomatableParamValue (nullptr, ParamData::kMeterMode, juce::var (2));
    ASSERT_EQ (sendMain (unit), 1);
    const auto answer = lastAnswer (unit);
    EXPECT_EQ (answer[11], 100);
    EXPECT_EQ (answer[43] & 0x60, 0x40);
    EXPECT_EQ (unit->getMainFrame()[11], 100);   // the unit took it

    // Its next frame is the echo: no answer, and no resend a second later.
    EXPECT_EQ (sendMain (unit), 0);
    EXPECT_FALSE (HidBridgeTestAccess::getAutomatableLink (*p.hidBridge, ParamData::inputLevel).isTimerRunning (HidAutomatableParameter::repeatTimer));
    EXPECT_FALSE (HidBridgeTestAccess::getNonAutomatableLink (*p.hidBridge, ParamData::kMeterMode)->isTimerRunning());
    clock.advance (1200);
    krtest::pumpPending();
    EXPECT_EQ (sendMain (unit), 0);
    EXPECT_EQ (PluginInstanceTestAccess::params (p).getParamValue (ParamData::inputLevel), 0.5f);
}

TEST_F (Link, AUnitThatNeverEchoesGetsTheValueAgainEachSecond)
{
    auto& p = newInstance();
    auto unit = quietUnit (22);
    attachProbed (unit);
    linkAndRun (p, unit);

    unit->setEchoMode (Unit::EchoMode::ignore);
    PluginInstanceTestAccess::params (p).setParamValue (nullptr, ParamData::veltrix, 0.5f);
    ASSERT_EQ (sendMain (unit), 1);

    // Frames every 100 ms for 2.5 s: answered once a second, always with the value. When a
    // repeat is due, the frame waits for the link's own repeat timer to have run.
    auto& link = HidBridgeTestAccess::getAutomatableLink (*p.hidBridge, ParamData::veltrix);
    std::vector<int> answeredAt;
    int lastSend = 0;

    for (int t = 100; t <= 2500; t += 100)
    {
        clock.advance (100);

        if (t - lastSend >= HidFieldExchange::repeatIntervalMs)
        {
            ASSERT_TRUE (krtest::pumpUntil ([&] { return link.sendPending.load(); })) << t;
        }

        if (sendMain (unit) == 1)
        {
            answeredAt.push_back (t);
            lastSend = t;
            EXPECT_EQ (lastAnswer (unit)[17], 50);
        }
    }

    EXPECT_EQ (answeredAt, (std::vector<int> { 1000, 2000 }));
}

TEST_F (Link, AUnitChangeReachesTheRegistryAndTheHostInsideAGesture)
{
    auto& p = newInstance();
    auto unit = quietUnit (23);
    attachProbed (unit);
    linkAndRun (p, unit);

    HostRecorder host;
    p.addListener (&host);
    olvextest::RecordingListener view (PluginInstanceTestAccess::params (p));

    auto frame = unit->getMainFrame();
    frame[12] = 100;   // OUTPUT LEVEL 0.5, turned on the unit
    unit->setMainFrame (frame);
    EXPECT_EQ (sendMain (unit), 0);   // nothing pending: no answer

    ASSERT_EQ (view.heard.size(), 2u);
    clock.advance (299);
    krtest::pumpPending();
    EXPECT_EQ (view.heard.size(), 2u);
    clock.advance (1);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return view.heard.size() >= 3; }));
    using H = olvextest::Heard;
    EXPECT_EQ (view.heard, (std::vector<H> { { H::begin, 2, 0 }, { H::set, 2, 0.5f }, { H::end, 2, 0 } }));
    EXPECT_EQ (PluginInstanceTestAccess::params (p).getParamValue (ParamData::outputLevel), 0.5f);

    const auto events = host.take();
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].kind, "begin");
    EXPECT_EQ (events[1].kind, "set");
    EXPECT_EQ (events[1].index, 2);
    EXPECT_EQ (events[1].value, 0.5f);
    EXPECT_EQ (events[2].kind, "end");
    EXPECT_EQ (events[2].ms - events[1].ms, 300);   // 300 ms after a single value

    // Not sent back to the unit.
    EXPECT_EQ (sendMain (unit), 0);
    p.removeListener (&host);
}

TEST_F (Link, MeterFramesBecomeTheReadingsFrameNumberLastAndAreNeverAnswered)
{
    auto& p = newInstance();
    auto unit = quietUnit (24);
    attachProbed (unit);
    linkAndRun (p, unit);

    std::vector<int> readings;
    for (int i = ParamData::meterGrL; i <= ParamData::meterFrameNo; ++i)
        readings.push_back (i);

    struct Order : KrParamsManager::NonAutomatableParamListener
    {
        void nonAutomatableParamValueChanged (int index, juce::var) override { heard.push_back (index); }
        std::vector<int> heard;
    } order;

    for (auto i : readings)
        PluginInstanceTestAccess::params (p).addNonAutomatableParamListener (&order, i, KrParamsManager::registerOnly);

    Frame meter {};
    auto word = [&] (int byte, int v) { meter[(size_t) byte] = (std::uint8_t) ((v >> 8) & 0xFF); meter[(size_t) byte + 1] = (std::uint8_t) (v & 0xFF); };
    word (1, 0x0081);             // GR L 129 steps
    word (3, 0xFFFF);             // GR R -1 step
    meter[6] = 51;                // clip 0.2
    word (7, (-1440) & 0xFFFF);   // peak L -144.0
    for (int b = 9; b <= 21; b += 2)
        word (b, 100 + b);
    word (45, 0x8000);
    word (47, (-55) & 0xFFFF);
    meter[0] = 0x61;   // frame number 6
    ASSERT_TRUE (unit->sendReport (meter.data(), 64));
    settle();
    ASSERT_EQ (order.heard.size(), readings.size());

    EXPECT_EQ (order.heard.back(), (int) ParamData::meterFrameNo);
    auto& r = PluginInstanceTestAccess::params (p);
    EXPECT_DOUBLE_EQ ((double) r.getNonAutomatableParamValue (ParamData::meterGrL), (double) (129.0f * 0.007752f));
    EXPECT_DOUBLE_EQ ((double) r.getNonAutomatableParamValue (ParamData::meterGrR), (double) (-1.0f * 0.007752f));
    EXPECT_DOUBLE_EQ ((double) r.getNonAutomatableParamValue (ParamData::meterClip), (double) (51.0f / 255.0f));
    EXPECT_DOUBLE_EQ ((double) r.getNonAutomatableParamValue (ParamData::meterPeakL), (double) (-1440.0f * 0.1f));
    EXPECT_DOUBLE_EQ ((double) r.getNonAutomatableParamValue (ParamData::meterRmsMono), (double) (32768.0f * 0.1f));
    EXPECT_DOUBLE_EQ ((double) r.getNonAutomatableParamValue (ParamData::meterRmsMonoPh), (double) (-55.0f * 0.1f));
    EXPECT_EQ ((double) r.getNonAutomatableParamValue (ParamData::meterFrameNo), 6.0);
    EXPECT_EQ (unit->getNumOutputReports(), 0);

    // The same frame again changes nothing; nor does one that differs in byte 48 only.
    order.heard.clear();
    ASSERT_TRUE (unit->sendReport (meter.data(), 64));
    meter[48] ^= 0x01;
    ASSERT_TRUE (unit->sendReport (meter.data(), 64));
    settle();
    EXPECT_TRUE (order.heard.empty());

    // A new frame number alone is a new frame: only the number changes.
    meter[0] = 0x71;
    ASSERT_TRUE (unit->sendReport (meter.data(), 64));
    settle();
    // ...and the reading whose low byte (48) changed before, unnoticed until this frame.
    EXPECT_EQ (order.heard, (std::vector<int> { (int) ParamData::meterRmsMonoPh, (int) ParamData::meterFrameNo }));
    EXPECT_EQ (unit->getNumOutputReports(), 0);

    for (auto i : readings)
        PluginInstanceTestAccess::params (p).removeNonAutomatableParamListener (&order, i);
}

TEST_F (Link, ALoadIgnoresTheUnitAndThenPushesWhatChanged)
{
    auto& p = newInstance();
    auto unit = quietUnit (25);
    attachProbed (unit);
    linkAndRun (p, unit);

    // A value pending when the load begins is taken as sent; the reset sets every default.
    PluginInstanceTestAccess::params (p).setParamValue (nullptr, ParamData::width, 0.75f);
    PluginInstanceTestAccess::params (p).setParamValue (nullptr, ParamData::attack, 1.0f);
    EXPECT_EQ (sendMain (unit), 1);   // both go out and are echoed
    EXPECT_EQ (sendMain (unit), 0);

    PluginInstanceTestAccess::params (p).setParamValue (nullptr, ParamData::veltrix, 0.3f);
    PluginInstanceTestAccess::beginLinkLoad (p);
    EXPECT_EQ (p.hidBridge->linkState.load(), OlvexHidBridge::LoadingPreset);
    EXPECT_FALSE (HidBridgeTestAccess::getAutomatableLink (*p.hidBridge, ParamData::veltrix).sendPending.load());

    // While loading, the unit is neither read nor answered.
    auto frame = unit->getMainFrame();
    frame[20] = 3;
    unit->setMainFrame (frame);
    EXPECT_EQ (sendMain (unit), 0);
    unit->sendMeterFrame();
    settle();
    EXPECT_EQ (PluginInstanceTestAccess::params (p).getParamValue (ParamData::oddAmount), 0.55f);

    PluginInstanceTestAccess::params (p).setParamValue (nullptr, ParamData::width, 0.5f);
    PluginInstanceTestAccess::params (p).setParamValue (nullptr, ParamData::attack, 0.06f);
    PluginInstanceTestAccess::endLinkLoad (p);
    EXPECT_EQ (p.hidBridge->linkState.load(), OlvexHidBridge::PushAfterLoad);

    // The next main frame is answered, without being read, with what the load changed.
    ASSERT_EQ (sendMain (unit), 1);
    const auto a = lastAnswer (unit);
    EXPECT_EQ (a[18], 0x00);
    EXPECT_EQ (a[13], 0x00);
    EXPECT_EQ (a[14], 150);
    EXPECT_EQ (a[20], 3);   // the unit's own, untouched
    EXPECT_EQ (a[17], 6);   // veltrix was taken as sent when the load began
    EXPECT_EQ (p.hidBridge->linkState.load(), OlvexHidBridge::Running);
    EXPECT_EQ (PluginInstanceTestAccess::params (p).getParamValue (ParamData::oddAmount), 0.55f);

    // ...and, never confirmed, goes out a second later.
    auto& veltrix = HidBridgeTestAccess::getAutomatableLink (*p.hidBridge, ParamData::veltrix);
    clock.advance (999);
    krtest::pumpPending();
    EXPECT_EQ (sendMain (unit), 0);
    clock.advance (1);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return veltrix.sendPending.load(); }));
    ASSERT_EQ (sendMain (unit), 1);
    EXPECT_EQ (lastAnswer (unit)[17], 30);
}

TEST_F (Link, RecallSendsTheSavedFrameBackAndDropsTheNextReport)
{
    auto& p = newInstance();
    auto unit = quietUnit (26);
    attachProbed (unit);

    auto own = unit->getMainFrame();
    own[19] = 15;   // ODD DRIVE 0.7 on the unit
    unit->setMainFrame (own);
    waitForLink (p, unit);
    ASSERT_EQ (sendMain (unit), 0);
    ASSERT_EQ (sendMain (unit), 1);   // the plug-in's values replace the unit's
    EXPECT_EQ (unit->getMainFrame()[19], 10);
    ASSERT_EQ (sendMain (unit), 0);   // and are confirmed

    p.sendCommand (std::make_unique<KrCommand> (Ids::krOlvex::revertHardwareSettings));
    krtest::pumpPending();
    ASSERT_EQ (p.hidBridge->linkState.load(), OlvexHidBridge::RecallHardware);

    unit->sendMeterFrame();   // a meter frame leaves the request standing
    settle();
    ASSERT_EQ (p.hidBridge->linkState.load(), OlvexHidBridge::RecallHardware);

    ASSERT_EQ (sendMain (unit), 1);
    auto expected = own;
    expected[0] = 0x80;
    EXPECT_EQ (lastAnswer (unit), expected);
    EXPECT_EQ (HidBridgeTestAccess::savedHardwareFrame (*p.hidBridge)[0], own[0]);
    EXPECT_EQ (p.hidBridge->linkState.load(), OlvexHidBridge::SkipOneFrame);
    EXPECT_EQ (PluginInstanceTestAccess::params (p).getParamValue (ParamData::oddDrive), OlvexHidCodecs::decodeAutomatable (ParamData::oddDrive, 15));

    // The next report, whatever it is, is dropped; then normal running.
    unit->sendMeterFrame();
    settle();
    EXPECT_EQ (p.hidBridge->linkState.load(), OlvexHidBridge::Running);
    EXPECT_EQ (sendMain (unit), 0);
}

TEST_F (Link, UnplugClearsTheLinkAndTheReturningUnitIsClaimedAgainByItsNumber)
{
    auto& p = newInstance();
    auto unit = quietUnit (27);
    attachProbed (unit);
    linkAndRun (p, unit);
    auto* firstBridge = p.hidBridge.get();

    platform->detach (unit);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return ! isConnected (p); }));
    EXPECT_EQ (p.hidBridge.get(), firstBridge);   // kept, idle
    EXPECT_EQ (p.hidBridge->linkState.load(), OlvexHidBridge::AwaitFirstFrame);
    EXPECT_EQ (HidBridgeTestAccess::lastMainFrame (*p.hidBridge), (std::array<std::uint8_t, 64> {}));

    // Nothing here calls the instance's timer: the loss restarted it, and it claims the unit
    // once its interval has passed.
    attachProbed (unit);
    clock.advance (PluginInstanceTestAccess::connectTimerMs);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return isConnected (p) && unit->isOpen(); }));
    EXPECT_NE (p.hidBridge.get(), firstBridge);
    EXPECT_EQ ((int) PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::connectedDevSn), 27);
    EXPECT_FALSE (p.isTimerRunning());
    EXPECT_EQ (sendMain (unit), 0);
    EXPECT_EQ (sendMain (unit), 1);
}

TEST_F (Link, AFreeUnitOfTwoInstancesIsClaimedByOneAndTheOtherNeitherClaimsNorAsks)
{
    auto& a = newInstance();
    auto& b = newInstance();
    auto unit = quietUnit (31);
    attachProbed (unit);

    for (int i = 0; i < 3; ++i)   // ticks in turn, which the instances' own may join
    {
        tick (a);
        PluginInstanceTestAccess::timerCallback (b);
    }

    ASSERT_TRUE (krtest::pumpUntil ([&] { return isConnected (a) && unit->isOpen(); }));
    tick (b);
    krtest::pumpPending();

    EXPECT_NE (a.hidBridge, nullptr);
    EXPECT_EQ (b.hidBridge, nullptr);
    EXPECT_EQ (selectorRequests (0), 0);
    EXPECT_EQ (selectorRequests (1), 0);
    EXPECT_EQ ((int) PluginInstanceTestAccess::params (b).getNonAutomatableParamValue (ParamData::connectedDevSn), 0);
}

TEST_F (Link, TwoFreeUnitsAndNoStoredNumberAskForTheSelectorEverySecond)
{
    auto& a = newInstance();
    auto& b = newInstance();
    auto u1 = quietUnit (41);
    auto u2 = quietUnit (42);
    attachProbed (u1);
    attachProbed (u2);

    // Each attempt asks once, whichever timer makes it: by the clock, the instances' own timers
    // make theirs within each interval.
    for (int n = 1; n <= 2; ++n)
    {
        clock.advance (PluginInstanceTestAccess::connectTimerMs);
        ASSERT_TRUE (krtest::pumpUntil ([&] { return selectorRequests (0) == n && selectorRequests (1) == n; })) << n;
    }

    EXPECT_EQ (a.hidBridge, nullptr);
    EXPECT_EQ (b.hidBridge, nullptr);
    EXPECT_TRUE (a.isTimerRunning());
    EXPECT_TRUE (b.isTimerRunning());
}

TEST_F (Link, AUnitThatCantBeOpenedIsNoChoiceSoTheOtherIsClaimedWithoutAsking)
{
    auto& p = newInstance();

    // Listed first, never opened: its reports are numbered (65 bytes with the ID).
    auto unreachable = quietUnit (0x0E0E);
    unreachable->setReportSizes (65, 65);
    unitsPlatform().attach (unreachable);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return unreachable->getOpenCount() >= 1; }, 3000));

    auto unit = quietUnit (0x0C33);
    attachProbed (unit);

    waitForLink (p, unit, false);
    EXPECT_EQ ((int) PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::connectedDevSn), 0x0C33);
    EXPECT_EQ (selectorRequests (0), 0);
}

TEST_F (Link, AStoredNumberHeldByTheOtherInstanceIsNotTakenAndEachUnitHearsOnlyItsHolder)
{
    auto& a = newInstance (51);
    auto& b = newInstance (51);
    auto u1 = quietUnit (51);
    auto u2 = quietUnit (52);
    attachProbed (u1);
    attachProbed (u2);

    waitForLink (a, u1);
    tick (b);
    krtest::pumpPending();
    EXPECT_EQ (b.hidBridge, nullptr);   // held by a: no claim, no question
    EXPECT_EQ (selectorRequests (1), 0);
    EXPECT_TRUE (b.isTimerRunning());

    PluginInstanceTestAccess::params (b).setNonAutomatableParamValue (nullptr, ParamData::connectedDevSn, juce::var (52));
    waitForLink (b, u2);

    for (auto& u : { u1, u2 })
    {
        ASSERT_EQ (sendMain (u), 0);
        ASSERT_EQ (sendMain (u), 1);
        u->clearOutputReports();
    }

    PluginInstanceTestAccess::params (a).setParamValue (nullptr, ParamData::inputLevel, 0.25f);
    PluginInstanceTestAccess::params (b).setParamValue (nullptr, ParamData::inputLevel, 1.0f);
    ASSERT_EQ (sendMain (u1), 1);
    ASSERT_EQ (sendMain (u2), 1);
    EXPECT_EQ (lastAnswer (u1)[11], 50);
    EXPECT_EQ (lastAnswer (u2)[11], 200);
    EXPECT_EQ (u1->getNumOutputReports(), 1);
    EXPECT_EQ (u2->getNumOutputReports(), 1);
}

TEST_F (Link, AClaimReleasesTheBridgeItReplacesEvenWhileItsUnitIsStillOpening)
{
    auto& p = newInstance (61);
    auto u1 = quietUnit (61);
    auto u2 = quietUnit (62);
    attachProbed (u1);
    attachProbed (u2);

    u1->setReportSizes (std::nullopt, 64);   // its open never completes (given up, retried later)
    const auto opens = u1->getOpenCount();
    tick (p);
    ASSERT_NE (p.hidBridge, nullptr);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return u1->getOpenCount() > opens; }));
    auto* old = p.hidBridge.get();

    // The device selector's CONNECT for the other unit.
    PluginInstanceTestAccess::params (p).setNonAutomatableParamValue (nullptr, ParamData::connectedDevSn, juce::var (62));
    tick (p);
    ASSERT_NE (p.hidBridge.get(), old);
    EXPECT_FALSE (p.isTimerRunning());

    {
        auto* manager = HidManagerTestAccess::getInstance();
        const juce::ScopedLock sl (manager->deviceLock);

        for (auto* entry : manager->connections)
        {
            auto* device = manager->findDevice (entry->hidDevice);
            ASSERT_NE (device, nullptr);
            EXPECT_FALSE (device->listeners.contains (old));
            EXPECT_NE (entry->user, old);
        }
    }

    ASSERT_TRUE (krtest::pumpUntil ([&] { return isConnected (p) && u2->isOpen(); }));
    u1->setReportSizes (64, 64);
    settle();
    settle();
    EXPECT_FALSE (u1->isOpen());   // nobody opens it for the deleted bridge
}

TEST_F (Link, AnInstanceThatGoesReleasesItsUnitForTheOther)
{
    newInstance();
    auto& b = newInstance();
    auto unit = quietUnit (71);
    attachProbed (unit);
    waitForLink (*instances[0].plugin, unit);

    deleteInstance (0);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return ! unit->isOpen(); }));
    waitForLink (b, unit, false);
    EXPECT_EQ ((int) PluginInstanceTestAccess::params (b).getNonAutomatableParamValue (ParamData::connectedDevSn), 71);
}

TEST_F (Link, AFreeUnitIsClaimedUnlessItIsKeptForAnotherLiveInstance)
{
    // Kept for another instance: with no number stored, a unit whose number the other stored
    // and still wants; with the unit's number stored too (a copy of the other's state, say), a
    // unit the other held, lost for a while and still wants.
    struct Case
    {
        const char* otherInstance;
        std::function<void (const std::shared_ptr<Unit>& unit, int number)> makeOther;
        bool claimedWithNoNumber;
        bool claimedWithTheNumber;
    };

    // The other instance claimed the unit and saw it go; it is back, and listed free.
    const auto heldAndLost = [&] (const std::shared_ptr<Unit>& unit, int n) -> OlvexPluginInstance& {
        auto& other = newInstance (n);
        waitForLink (other, unit);
        replug (unit, other);
        return other;
    };

    const Case cases[] = {
        { "none stored a number", [&] (auto&, int) { newInstance(); }, true, true },
        { "stored another unit's number", [&] (auto&, int n) { newInstance (n + 1); }, true, true },
        { "stored this unit's number and wants a unit", [&] (auto&, int n) { newInstance (n); }, false, true },
        { "loaded this unit's number, not yet announced", [&] (auto&, int n) { loadOnHostThread (newInstance(), savedState (n)); }, false, true },
        { "stored this unit's number, then DISCONNECT", [&] (auto&, int n) { newInstance (n).disconnectUnit(); }, true, true },
        { "stored this unit's number and has gone", [&] (auto&, int n) { newInstance (n); deleteInstance (last()); }, true, true },
        { "held it and saw it go", [&] (auto& u, int n) { heldAndLost (u, n); }, false, false },
        { "held it and saw it go, then loaded its own state again",
          [&] (auto& u, int n) { auto& o = heldAndLost (u, n); loadOnHostThread (o, stateOf (o)); }, false, false },
        { "held it and saw it go, then DISCONNECT", [&] (auto& u, int n) { heldAndLost (u, n).disconnectUnit(); }, true, true },
        { "held it and saw it go, and has gone", [&] (auto& u, int n) { heldAndLost (u, n); deleteInstance (last()); }, true, true },
        { "held it and saw it go, then chose another unit",
          [&] (auto& u, int n) {
              PluginInstanceTestAccess::params (heldAndLost (u, n)).setNonAutomatableParamValue (nullptr, ParamData::connectedDevSn, juce::var (n + 1));
          },
          true, true },
        { "held it and saw it go, then loaded a state that wants no unit",
          [&] (auto& u, int n) { loadOnHostThread (heldAndLost (u, n), savedState (n, false)); }, true, true },
    };

    int number = 0x0900;

    for (const auto& c : cases)
    {
        for (const bool withTheNumber : { false, true })
        {
            SCOPED_TRACE (juce::String (c.otherInstance) + (withTheNumber ? ", this one stored its number too" : ", this one stored none"));
            auto unit = quietUnit (++number);
            attachProbed (unit);
            c.makeOther (unit, number);

            // Nothing has run between: the other instance has made no attempt of its own.
            auto& p = newInstance (withTheNumber ? number : 0);
            const auto self = last();
            tick (p);
            krtest::pumpPending();

            const bool claimed = withTheNumber ? c.claimedWithTheNumber : c.claimedWithNoNumber;
            EXPECT_EQ (p.hidBridge != nullptr, claimed);
            EXPECT_EQ (storedNumber (p), claimed || withTheNumber ? number : 0);
            EXPECT_EQ (selectorRequests (self), 0);   // a unit kept for its holder is no choice to make

            clearCase (unit);
        }
    }
}

TEST_F (Link, AfterAReplugTheHolderGetsItsUnitBackThoughAnInstanceWithNoNumberTicksFirst)
{
    auto& holder = newInstance();
    auto unit = quietUnit (0x0915);
    attachProbed (unit);
    linkAndRun (holder, unit);

    auto& other = newInstance();   // never linked: no number stored
    tick (other);
    krtest::pumpPending();
    ASSERT_EQ (other.hidBridge, nullptr);

    PluginInstanceTestAccess::params (holder).setParamValue (nullptr, ParamData::inputLevel, 0.25f);
    PluginInstanceTestAccess::params (other).setParamValue (nullptr, ParamData::inputLevel, 0.75f);
    ASSERT_EQ (sendMain (unit), 1);
    ASSERT_EQ (lastAnswer (unit)[11], 50);
    ASSERT_EQ (sendMain (unit), 0);

    // A hiccup on the bus: the unit goes and comes back under the same number.
    platform->detach (unit);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return ! isConnected (holder); }));
    unit->clearOutputReports();
    attachProbed (unit);

    // Both attempts are due; the other instance's comes first.
    tick (other);
    EXPECT_EQ (other.hidBridge, nullptr);
    EXPECT_EQ ((int) PluginInstanceTestAccess::params (other).getNonAutomatableParamValue (ParamData::connectedDevSn), 0);

    ASSERT_TRUE (krtest::pumpUntil ([&] { return isConnected (holder) && unit->isOpen(); }));
    EXPECT_EQ (selectorRequests (1), 0);

    // The unit is answered with the holder's settings, and by nobody else.
    EXPECT_EQ (sendMain (unit), 0);
    EXPECT_EQ (sendMain (unit), 1);
    EXPECT_EQ (lastAnswer (unit)[11], 50);
    EXPECT_EQ (unit->getNumOutputReports(), 1);
}

TEST_F (Link, AfterEachReplugTheHolderGetsItsUnitBackThoughAnotherInstanceStoringItsNumberTicksFirst)
{
    struct Case
    {
        const char* otherInstance;
        bool copiedFromTheHolder;
    };

    const Case cases[] = {
        { "a copy of the holder's state, made while it held the unit (a duplicated track)", true },
        { "loaded with the same number as the holder, before either claimed (a project)", false },
    };

    int number = 0x0920;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.otherInstance);
        auto unit = quietUnit (++number);
        attachProbed (unit);
        auto& holder = newInstance();
        OlvexPluginInstance* other = nullptr;

        if (! c.copiedFromTheHolder)
        {
            other = &newInstance();
            loadOnHostThread (holder, savedState (number));
            loadOnHostThread (*other, savedState (number));
            krtest::pumpPending();
        }

        linkAndRun (holder, unit);   // the first to claim

        if (c.copiedFromTheHolder)
            other = &copyOf (holder);

        tick (*other);
        krtest::pumpPending();
        ASSERT_EQ (other->hidBridge, nullptr);
        ASSERT_EQ (storedNumber (*other), number);

        PluginInstanceTestAccess::params (holder).setParamValue (nullptr, ParamData::inputLevel, 0.25f);
        PluginInstanceTestAccess::params (*other).setParamValue (nullptr, ParamData::inputLevel, 0.75f);
        ASSERT_EQ (sendMain (unit), 1);
        ASSERT_EQ (sendMain (unit), 0);

        for (int round = 1; round <= 2; ++round)
        {
            SCOPED_TRACE ("replug " + std::to_string (round));
            replug (unit, holder);

            // Both attempts are due; the other instance's comes first, and shows it unlinked.
            tick (*other);
            krtest::pumpPending();
            EXPECT_EQ (other->hidBridge, nullptr);
            EXPECT_FALSE (isConnected (*other));
            PluginInstanceTestAccess::timerCallback (holder);
            ASSERT_TRUE (krtest::pumpUntil ([&] { return isConnected (holder) && unit->isOpen(); }));
            EXPECT_FALSE (isConnected (*other));

            ASSERT_EQ (sendMain (unit), 0);   // kept as the unit's own settings
            ASSERT_EQ (sendMain (unit), 1);   // answered with the holder's
        }

        // The unit never heard the other instance: every answer carries the holder's INPUT.
        const auto reports = unit->getOutputReports();
        ASSERT_EQ (reports.size(), 3u);

        for (const auto& r : reports)
            EXPECT_EQ (r[1 + 11], 50);

        EXPECT_EQ (selectorRequests (last()), 0);
        clearCase (unit);
    }
}

TEST_F (Link, ACopyOfTheHoldersStateClaimsTheUnitOnceTheHolderHasGoneOrDisconnected)
{
    struct Case
    {
        const char* whileTheUnitIsAway;
        std::function<void (int holder)> leave;
    };

    const Case cases[] = {
        { "the holder is deleted", [&] (int holder) { deleteInstance (holder); } },
        { "the holder's DISCONNECT", [&] (int holder) { instances[(size_t) holder].plugin->disconnectUnit(); } },
    };

    int number = 0x0930;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.whileTheUnitIsAway);
        auto unit = quietUnit (++number);
        attachProbed (unit);
        auto& holder = newInstance();
        const auto holderIndex = last();
        linkAndRun (holder, unit);
        auto& copy = copyOf (holder);
        PluginInstanceTestAccess::params (copy).setParamValue (nullptr, ParamData::inputLevel, 0.75f);

        platform->detach (unit);
        ASSERT_TRUE (krtest::pumpUntil ([&] { return ! isConnected (holder); }));
        c.leave (holderIndex);
        attachProbed (unit);

        tick (copy);
        ASSERT_TRUE (krtest::pumpUntil ([&] { return isConnected (copy) && unit->isOpen(); }));
        ASSERT_EQ (sendMain (unit), 0);
        ASSERT_EQ (sendMain (unit), 1);
        EXPECT_EQ (lastAnswer (unit)[11], 150);   // the copy's settings
        clearCase (unit);
    }
}

TEST_F (Link, ConnectInACopyOfTheHoldersStateMakesItTheUnitsHolder)
{
    auto& holder = newInstance();
    auto unit = quietUnit (0x0941);
    attachProbed (unit);
    linkAndRun (holder, unit);
    auto& copy = copyOf (holder);
    PluginInstanceTestAccess::params (holder).setParamValue (nullptr, ParamData::inputLevel, 0.25f);
    PluginInstanceTestAccess::params (copy).setParamValue (nullptr, ParamData::inputLevel, 0.75f);

    // Back after a replug and listed free, before the holder's next tick: the user picks it in
    // the copy's device selector.
    replug (unit, holder);
    ASSERT_TRUE (copy.connectToUnit (0x0941));
    ASSERT_TRUE (krtest::pumpUntil ([&] { return isConnected (copy) && unit->isOpen(); }));
    ASSERT_EQ (sendMain (unit), 0);
    ASSERT_EQ (sendMain (unit), 1);
    EXPECT_EQ (lastAnswer (unit)[11], 150);

    // From then on the unit is the copy's: after the next replug the former holder, ticking
    // first, leaves it alone and shows itself unlinked.
    replug (unit, copy);
    unit->clearOutputReports();
    tick (holder);
    krtest::pumpPending();
    PluginInstanceTestAccess::timerCallback (copy);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return isConnected (copy) && unit->isOpen(); }));
    EXPECT_FALSE (isConnected (holder));
    ASSERT_EQ (sendMain (unit), 0);
    ASSERT_EQ (sendMain (unit), 1);
    EXPECT_EQ (lastAnswer (unit)[11], 150);
    EXPECT_EQ (unit->getNumOutputReports(), 1);
}

TEST_F (Link, UnitsAtTheirOwnRatesWithMovingReadingsKeepTheLinkBusyAndRaceFree)
{
    auto& p = newInstance();
    auto unit = OlvexSimulatedUnits::makeUnit (81);
    unitsPlatform().attach (unit);
    platform->setMovingReadings (unit, 81, true);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return isListedFree (unit) || isConnected (p); }));
    waitForLink (p, unit);

    const auto firstNumber = PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::meterFrameNo);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return (double) PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::meterPeakL) > -100.0; }));

    for (int i = 0; i < 20; ++i)
    {
        PluginInstanceTestAccess::params (p).setParamValue (nullptr, ParamData::oddDrive, (float) (i % 5) / 5.0f);
        clock.advance (15);
        settle();
    }

    ASSERT_TRUE (krtest::pumpUntil ([&] { return unit->getMainFrame()[19] == OlvexHidCodecs::encodeAutomatable (ParamData::oddDrive, 0.8f); }));
    EXPECT_NE (PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::meterFrameNo), firstNumber);
    EXPECT_GT (unit->getNumOutputReports(), 1);
}

TEST_F (Link, AStateChunkAndTheResetCommandGiveTheUnitWhatTheyChanged)
{
    auto& p = newInstance();
    auto unit = quietUnit (29);
    attachProbed (unit);
    linkAndRun (p, unit);
    const auto running = unit->getMainFrame();

    // A chunk saved with WIDTH at 0.75 and ODD DRIVE at 0.7.
    juce::MemoryBlock chunk;
    {
        OlvexPluginInstance other;
        PluginInstanceTestAccess::params (other).setParamValue (nullptr, ParamData::width, 0.75f);
        PluginInstanceTestAccess::params (other).setParamValue (nullptr, ParamData::oddDrive, 0.7f);
        other.getStateInformation (chunk);
    }

    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (p.hidBridge->linkState.load(), OlvexHidBridge::PushAfterLoad);

    ASSERT_EQ (sendMain (unit), 1);
    auto expected = running;
    expected[0] = 0x80;
    expected[18] = (std::uint8_t) OlvexHidCodecs::encodeAutomatable (ParamData::width, 0.75f);
    expected[19] = (std::uint8_t) OlvexHidCodecs::encodeAutomatable (ParamData::oddDrive, 0.7f);
    EXPECT_EQ (lastAnswer (unit), expected);
    EXPECT_EQ (sendMain (unit), 0) << "the unit's echo confirms the loaded values";

    // The reset command: every default goes back to the unit.
    unit->clearOutputReports();
    p.sendCommand (std::make_unique<KrCommand> (Ids::krOlvex::resetPreset));
    krtest::pumpPending();
    EXPECT_EQ (p.hidBridge->linkState.load(), OlvexHidBridge::PushAfterLoad);
    ASSERT_EQ (sendMain (unit), 1);
    EXPECT_EQ (lastAnswer (unit), olvexframes::defaultAnswerTo (unit->getMainFrame()));
}

TEST_F (Link, AStateLoadOnTheHostsThreadIgnoresTheUnitUntilTheMessageThreadHasQueuedItsValues)
{
    auto& p = newInstance();
    auto unit = quietUnit (31);
    attachProbed (unit);
    linkAndRun (p, unit);
    const auto running = unit->getMainFrame();

    juce::MemoryBlock chunk;
    {
        OlvexPluginInstance other;
        PluginInstanceTestAccess::params (other).setParamValue (nullptr, ParamData::width, 0.25f);
        other.getStateInformation (chunk);
    }

    std::thread host ([&] { p.setStateInformation (chunk.getData(), (int) chunk.getSize()); });
    host.join();

    // Loaded, not yet announced: the unit is ignored, and nothing of the load is pending yet.
    EXPECT_EQ (PluginInstanceTestAccess::params (p).getParamValue (ParamData::width), 0.25f);
    EXPECT_EQ (p.hidBridge->linkState.load(), OlvexHidBridge::LoadingPreset);
    EXPECT_TRUE (PluginInstanceTestAccess::isLoadAnnouncementPending (p));

    krtest::pumpPending();
    EXPECT_EQ (p.hidBridge->linkState.load(), OlvexHidBridge::PushAfterLoad);

    ASSERT_EQ (sendMain (unit), 1);
    auto expected = running;
    expected[0] = 0x80;
    expected[18] = (std::uint8_t) OlvexHidCodecs::encodeAutomatable (ParamData::width, 0.25f);
    EXPECT_EQ (lastAnswer (unit), expected);
}

TEST_F (Link, AClaimMadeBeforeTheTimersFirstStartLeavesTheTimerStopped)
{
    auto& other = newInstance();   // its manager lets the unit be probed; it wants none
    PluginInstanceTestAccess::params (other).setNonAutomatableParamValue (nullptr, ParamData::shouldBeConnected, juce::var (false));
    auto unit = quietUnit (71);
    attachProbed (unit);

    auto& p = newInstance();
    EXPECT_FALSE (p.isTimerRunning());   // its start still waits for the message thread
    PluginInstanceTestAccess::timerCallback (p);
    ASSERT_NE (p.hidBridge, nullptr);

    waitForLink (p, unit, false);
    EXPECT_FALSE (p.isTimerRunning());
    EXPECT_EQ ((int) PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::connectedDevSn), 71);
}

//==============================================================================
/** Deadlines taken just before the clock passes 2^32 ms (49.7 days of uptime, where a 32-bit
    millisecond counter wraps to 0) and reached just after it. Each step of the manual clock is
    told to the clock's followers, so that what is due happens then, and what is not yet due
    can be seen not to. */
class LinkAcrossTheWrapOf32BitMilliseconds : public SimulatedUnitsFixture
{
protected:
    static constexpr juce::int64 wrap = (juce::int64) 1 << 32;

    void advanceAndTell (juce::int64 ms)
    {
        clock.advance (ms);
        kr::clock::notifyMoved();
        krtest::pumpPending();
    }
};

TEST_F (LinkAcrossTheWrapOf32BitMilliseconds, TheConnectAttemptIsMade)
{
    clock.set (wrap - 400);
    auto& p = newInstance();
    auto unit = quietUnit (31);
    attachProbed (unit);
    ASSERT_TRUE (p.isTimerRunning());   // its first attempt is due at wrap + 600

    advanceAndTell (999);
    EXPECT_EQ (p.hidBridge, nullptr);

    advanceAndTell (1);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return p.hidBridge != nullptr && unit->isOpen() && isConnected (p); }));
    EXPECT_EQ ((int) PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::connectedDevSn), 31);
}

TEST_F (LinkAcrossTheWrapOf32BitMilliseconds, AnUnconfirmedValueIsSentAgain)
{
    auto& p = newInstance();
    auto unit = quietUnit (32);
    attachProbed (unit);
    linkAndRun (p, unit);
    unit->setEchoMode (Unit::EchoMode::ignore);
    auto& link = HidBridgeTestAccess::getAutomatableLink (*p.hidBridge, ParamData::veltrix);

    clock.set (wrap - 300);
    PluginInstanceTestAccess::params (p).setParamValue (nullptr, ParamData::veltrix, 0.5f);
    ASSERT_EQ (sendMain (unit), 1);   // the repeat is due at wrap + 700

    advanceAndTell (999);
    EXPECT_FALSE (link.sendPending.load());
    EXPECT_EQ (sendMain (unit), 0);

    advanceAndTell (1);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return link.sendPending.load(); }));
    ASSERT_EQ (sendMain (unit), 1);
    EXPECT_EQ (lastAnswer (unit)[17], 50);
}

TEST_F (LinkAcrossTheWrapOf32BitMilliseconds, TheUnitsGestureEnds)
{
    auto& p = newInstance();
    auto unit = quietUnit (33);
    attachProbed (unit);
    linkAndRun (p, unit);
    HostRecorder host;
    p.addListener (&host);

    clock.set (wrap - 100);
    auto frame = unit->getMainFrame();
    frame[12] = 100;   // OUTPUT LEVEL 0.5, turned on the unit
    unit->setMainFrame (frame);
    EXPECT_EQ (sendMain (unit), 0);   // the gesture opens; it ends at wrap + 200

    advanceAndTell (299);
    EXPECT_EQ (host.take().size(), 2u);

    advanceAndTell (1);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return host.take().size() >= 3; }));
    const auto events = host.take();
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].kind, "begin");
    EXPECT_EQ (events[0].ms, wrap - 100);
    EXPECT_EQ (events[2].kind, "end");
    EXPECT_EQ (events[2].ms, wrap + 200);
    p.removeListener (&host);
}

//==============================================================================
/** The process-wide manager on simulated units, counting the platforms it was made on and
    those that were deleted with it. */
class LazyManager : public ::testing::Test
{
protected:
    struct CountedPlatform : OlvexSimulatedUnits::Platform
    {
        explicit CountedPlatform (std::atomic<int>& deletedCount) : deleted (deletedCount) {}
        ~CountedPlatform() override { ++deleted; }
        std::atomic<int>& deleted;
    };

    void SetUp() override
    {
        OlvexHidManager::setPlatformFactory ([this] {
            ++made;
            auto p = std::make_unique<CountedPlatform> (deleted);

            for (auto& unit : attached)
                p->attach (unit);

            return p;
        });
    }

    void TearDown() override
    {
        OlvexHidManager::setPlatformFactory ({});
    }

    std::vector<std::shared_ptr<Unit>> attached;
    std::atomic<int> made { 0 }, deleted { 0 };
};

TEST_F (LazyManager, InstancesTakeTheSharedManagerAtTheirFirstTickAndTheLastOneDeletesIt)
{
    auto a = std::make_unique<OlvexPluginInstance>();
    auto b = std::make_unique<OlvexPluginInstance>();
    EXPECT_EQ (a->hidManager, nullptr);
    EXPECT_EQ (b->hidManager, nullptr);
    EXPECT_EQ (made.load(), 0);

    PluginInstanceTestAccess::timerCallback (*a);
    ASSERT_NE (a->hidManager, nullptr);
    EXPECT_EQ (made.load(), 1);
    EXPECT_EQ (HidManagerTestAccess::users (*a->hidManager), 1);
    EXPECT_TRUE (a->isTimerRunning());   // nothing listed yet: the next tick tries again

    PluginInstanceTestAccess::timerCallback (*b);
    EXPECT_EQ (b->hidManager, a->hidManager);
    EXPECT_EQ (HidManagerTestAccess::users (*a->hidManager), 2);

    // Later ticks keep the one use each instance counts.
    PluginInstanceTestAccess::timerCallback (*a);
    EXPECT_EQ (HidManagerTestAccess::users (*a->hidManager), 2);

    a.reset();
    EXPECT_EQ (HidManagerTestAccess::users (*b->hidManager), 1);
    EXPECT_EQ (deleted.load(), 0);

    b.reset();
    EXPECT_EQ (deleted.load(), 1);
    EXPECT_EQ (made.load(), 1);
}

TEST_F (LazyManager, AnInstanceClosedBeforeItsFirstTickOrWantingNoUnitNeverStartsIt)
{
    {
        OlvexPluginInstance quicklyClosed;
        EXPECT_FALSE (quicklyClosed.isTimerRunning());   // started from the message thread
    }

    {
        OlvexPluginInstance closedBeforeItsFirstTick;
        ASSERT_TRUE (krtest::pumpUntil ([&] { return closedBeforeItsFirstTick.isTimerRunning(); }));
        EXPECT_EQ (closedBeforeItsFirstTick.hidManager, nullptr);
    }

    {
        OlvexPluginInstance noUnitWanted;
        PluginInstanceTestAccess::params (noUnitWanted).setNonAutomatableParamValue (nullptr, ParamData::shouldBeConnected, juce::var (false));
        PluginInstanceTestAccess::timerCallback (noUnitWanted);
        PluginInstanceTestAccess::timerCallback (noUnitWanted);
        EXPECT_EQ (noUnitWanted.hidManager, nullptr);
        ASSERT_TRUE (krtest::pumpUntil ([&] { return noUnitWanted.isTimerRunning(); }));   // it keeps ticking
        PluginInstanceTestAccess::timerCallback (noUnitWanted);
        EXPECT_EQ (noUnitWanted.hidManager, nullptr);
    }

    EXPECT_EQ (made.load(), 0);
    EXPECT_EQ (deleted.load(), 0);
}

TEST_F (LazyManager, TheInstancesOwnTicksStartTheManagerAndThenClaimTheOnlyUnit)
{
    // A unit with its own frame rates: its first main frame ends the probe by itself.
    attached.push_back (OlvexSimulatedUnits::makeUnit (0x0777));
    auto p = std::make_unique<OlvexPluginInstance>();

    ASSERT_TRUE (krtest::pumpUntil ([&] { return p->hidManager != nullptr; }, 3000));
    EXPECT_EQ (made.load(), 1);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return p->hidBridge != nullptr && attached[0]->isOpen()
                                              && (bool) PluginInstanceTestAccess::params (*p).getNonAutomatableParamValue (ParamData::isConnected); }, 5000));
    EXPECT_EQ ((int) PluginInstanceTestAccess::params (*p).getNonAutomatableParamValue (ParamData::connectedDevSn), 0x0777);

    p.reset();
    EXPECT_EQ (deleted.load(), 1);
    EXPECT_FALSE (attached[0]->isOpen());
}

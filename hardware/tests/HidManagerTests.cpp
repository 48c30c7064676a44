/*
 * Runs the unit manager against a simulated HID platform and a clock the test controls. A new unit
 * is first probed: it is opened and kept busy until its first 64-byte main frame gives its number,
 * then closed and listed as free. A claim opens it again on the HID thread for a bridge. The
 * bridge answers main frames, and the answers go out as 65-byte output reports. Disconnects,
 * unplugs, slow writes, listeners leaving during a notification, and the process-wide manager's
 * user count each get a test.
 */
#include <gtest/gtest.h>
#include "hardware/HidManager.h"
#include "hardware/tests/HidManagerTestAccess.h"
#include "hardware/tests/ManagerRows.h"
#include "hardware/HidFrames.h"
#include "support/MessagePump.h"

#include <mutex>

using Unit = SimulatedHidPlatform::Unit;
using Status = OlvexHidManager::ConnectionStatus;

namespace
{
// Counts list-change notifications. Tests compare rounds before and after an event, because the
// notice may arrive on a later message pump.
struct CountingListener : OlvexHidManager::ConnectionListListener
{
    void connectionListChanged() override { ++rounds; }
    int rounds = 0;
};

/** Stands in for the link of one instance: answers each main frame with a copy whose byte 0
    is 0x80, and records what it hears. */
struct TestBridge : HidDevice::Listener
{
    // Counts every report. When answering, it copies the whole incoming frame, sets byte 0 to
    // outputReportByte0, applies an optional one-byte patch and reports answerLength. When it does
    // not answer, outLength stays whatever the caller passed in.
    void hidDeviceReceiveCallback (char* in, int length, char*& out, int& outLength) override
    {
        ++reports;

        if (answerMainFrames && OlvexFrames::frameType (in, length) == OlvexFrames::mainFrameType)
        {
            std::memcpy (out, in, 64);
            out[0] = (char) OlvexFrames::outputReportByte0;

            // patchByte must be above 0, so the default of -1 patches nothing and byte 0 can never
            // be patched.
            if (patchByte > 0)
                out[patchByte] = (char) patchValue;

            // Tests set this to 0 to check that an empty answer sends nothing.
            outLength = answerLength;
        }
    }

    void hidConnectionCallback (bool connected) override
    {
        if (connected)
        {
            // The HID thread writes the name while the test thread may read it: under a lock
            // of its own, not by the order of the counts.
            auto* thread = juce::Thread::getCurrentThread();
            const std::lock_guard<std::mutex> sl (nameLock);

            // Only the first opening thread is kept, so a later reopening does not overwrite it.
            if (openingThread.isEmpty())
                openingThread = thread != nullptr ? thread->getThreadName() : "(not a juce::Thread)";
        }

        (connected ? opened : closed)++;
    }

    /** The thread that first reported the unit open. Any thread. */
    juce::String getOpeningThread() const
    {
        const std::lock_guard<std::mutex> sl (nameLock);
        return openingThread;
    }

    // These are atomics because the HID thread updates them while the test thread reads and sets
    // them.
    std::atomic<int> reports { 0 }, opened { 0 }, closed { 0 };
    std::atomic<bool> answerMainFrames { true };
    std::atomic<int> answerLength { 64 };
    std::atomic<int> patchByte { -1 }, patchValue { 0 };

private:
    mutable std::mutex nameLock;
    juce::String openingThread;
};

class SimulatedUnits : public ::testing::Test
{
protected:
    // The manager owns the platform, and the raw pointer stays valid until TearDown resets the
    // manager. The clock lambda reads now, so time moves only when a test adds to it.
    void SetUp() override
    {
        auto p = std::make_unique<SimulatedHidPlatform>();
        platform = p.get();
        manager = HidManagerTestAccess::create (std::move (p), [this] { return now.load(); });
        manager->addConnectionListListener (&listener);
    }

    // Resetting here ends the manager before listener, declared after it, is destroyed while still
    // registered. The bridges, declared first, outlive it.
    void TearDown() override
    {
        manager.reset();
    }

    std::shared_ptr<Unit> attach (int number)
    {
        // Shared with the platform, so the test can keep driving the unit after attaching it.
        auto unit = std::make_shared<Unit> (number);
        platform->attach (unit);
        return unit;
    }

    std::vector<Status> rows() { return managertest::rowsOf (*manager); }

    bool waitForRows (std::function<bool (const std::vector<Status>&)> condition, int ms = 10000)
    {
        // Returns false if the rows don't meet the condition within ms, which is 10 s by default.
        return krtest::pumpUntil ([&] { return condition (rows()); }, ms);
    }

    /** Attaches a unit and waits until the probe has read its number. */
    std::shared_ptr<Unit> attachProbed (int number)
    {
        auto unit = attach (number);
        EXPECT_TRUE (krtest::pumpUntil ([&] { return unit->isOpen(); }));
        // The probe reads the number only from a main frame, so one is sent once the unit is open.
        unit->sendMainFrame();
        EXPECT_TRUE (waitForRows ([&] (auto& r) {
            return std::any_of (r.begin(), r.end(), [&] (auto& s) { return s.id == number && s.status == Status::free; });
        }));
        return unit;
    }

    /** Claims the listed unit for bridge, as the connect timer does. */
    void claim (int row, HidDevice::Listener* bridge) { managertest::claimRow (*manager, row, bridge); }

    int stateOfRow (int row)
    {
        const juce::ScopedLock sl (manager->deviceLock);
        // Taken under deviceLock because the HID thread changes device states. A row with no
        // matching device gives -1.
        auto* device = manager->findDevice (manager->connections[row]->hidDevice);
        return device != nullptr ? device->getState() : -1;
    }

    /** Bridges outlive the manager, as a real holder leaves its unit before it goes. */
    TestBridge& newBridge()
    {
        // unique_ptr keeps each bridge's address stable while the vector grows.
        bridges.push_back (std::make_unique<TestBridge>());
        return *bridges.back();
    }

    std::vector<std::unique_ptr<TestBridge>> bridges;
    /** The manager's clock: it moves only when a test moves it. */
    std::atomic<juce::uint32> now { 5000 };
    SimulatedHidPlatform* platform = nullptr;
    std::unique_ptr<OlvexHidManager> manager;
    CountingListener listener;
};
}

TEST_F (SimulatedUnits, ProbeReadsTheUnitNumberFromTheFirstMainFrameAndSendsNothing)
{
    auto unit = attach (0x1234);

    ASSERT_TRUE (krtest::pumpUntil ([&] { return unit->isOpen(); }));
    // During the probe the row is busy and has no number (-1).
    auto during = rows();
    ASSERT_EQ (during.size(), 1u);
    EXPECT_EQ (during[0].id, -1);
    EXPECT_EQ (during[0].status, Status::busy);
    EXPECT_NE (during[0].bridge, nullptr);   // the manager's own listener, which is no bridge
    EXPECT_TRUE (krtest::pumpUntil ([&] { return listener.rounds >= 1; })) << "listeners hear of it on the message thread";

    // A meter frame leaves the probe waiting.
    ASSERT_TRUE (unit->sendMeterFrame());
    // After pumping, the row still has -1 and the unit is still open.
    krtest::pumpMessages (50);
    EXPECT_EQ (rows()[0].id, -1);
    EXPECT_TRUE (unit->isOpen());

    const auto roundsBefore = listener.rounds;
    // The main frame ends the probe: the row turns free, the number is read, and the unit closes
    // after one open with no output report sent.
    ASSERT_TRUE (unit->sendMainFrame());
    ASSERT_TRUE (waitForRows ([] (auto& r) { return r.size() == 1 && r[0].status == Status::free; }));

    auto after = rows();
    EXPECT_EQ (after[0].id, 0x1234);
    EXPECT_EQ (after[0].bridge, nullptr);
    EXPECT_FALSE (unit->isOpen());
    EXPECT_EQ (unit->getNumOutputReports(), 0);
    EXPECT_EQ (unit->getOpenCount(), 1);
    EXPECT_TRUE (krtest::pumpUntil ([&] { return listener.rounds > roundsBefore; }));
}

TEST_F (SimulatedUnits, TwoUnitsAttachedTogetherAreProbedOneAfterTheOther)
{
    // Both send main frames all the time: a number can only land in the right unit if one
    // unit at a time is asked.
    auto a = std::make_shared<Unit> (11);
    auto b = std::make_shared<Unit> (22);
    a->setMainFramePeriodMs (3);
    b->setMainFramePeriodMs (3);
    platform->attach (a);
    platform->attach (b);

    ASSERT_TRUE (waitForRows ([] (auto& r) {
        return r.size() == 2 && r[0].status == Status::free && r[1].status == Status::free;
    }));

    auto r = rows();
    EXPECT_EQ (r[0].id, 11);
    EXPECT_EQ (r[1].id, 22);
    // Each unit is opened just once, so probing one does not reopen the other.
    EXPECT_EQ (a->getOpenCount(), 1);
    EXPECT_EQ (b->getOpenCount(), 1);
    EXPECT_TRUE (krtest::pumpUntil ([&] { return listener.rounds >= 1; })) << "listeners hear of it on the message thread";
}

TEST_F (SimulatedUnits, UnplugAndReplugWithinOneRefreshListsAndProbesTheNewUnit)
{
    auto first = attachProbed (7);
    EXPECT_EQ (rows().size(), 1u);

    auto second = std::make_shared<Unit> (8);
    // Detach and attach happen back to back, with no refresh in between.
    platform->detach (first);
    platform->attach (second);

    // Until the refresh, the gone unit's entry is not shown.
    ASSERT_TRUE (krtest::pumpUntil ([&] { return second->isOpen(); }));
    auto during = rows();
    ASSERT_EQ (during.size(), 1u);
    EXPECT_EQ (during[0].id, -1);

    second->sendMainFrame();
    ASSERT_TRUE (waitForRows ([] (auto& r) { return r.size() == 1 && r[0].id == 8 && r[0].status == Status::free; }));
    // The gone unit's entry has been dropped from connections.
    EXPECT_EQ (manager->connections.size(), 1);
}

TEST_F (SimulatedUnits, ReportsShorterThanSixtyFourBytesReachNoListener)
{
    auto unit = attach (5);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return unit->isOpen(); }));

    auto frame = unit->getMainFrame();
    // 63-byte and 1-byte reports are dropped, so the row keeps id -1 until a full 64-byte report
    // arrives.
    ASSERT_TRUE (unit->sendReport (frame.data(), 63));
    ASSERT_TRUE (unit->sendReport (frame.data(), 1));
    krtest::pumpMessages (60);
    ASSERT_EQ (rows().size(), 1u);
    EXPECT_EQ (rows()[0].id, -1);

    ASSERT_TRUE (unit->sendReport (frame.data(), 64));
    EXPECT_TRUE (waitForRows ([] (auto& r) { return r[0].id == 5; }));
}

TEST_F (SimulatedUnits, UnitsWithoutSixtyFourByteReportsAreNeverOpened)
{
    // Pairs of input and output report sizes: missing, negative, zero, one off 64, or too large.
    // In each pair at least one size is not exactly 64.
    const std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>> sizes[] = {
        { std::nullopt, 64 },
        { 64, std::nullopt },
        { -1, 64 },
        { 64, -64 },
        { 0, 64 },
        { 63, 64 },
        { 65, 64 },
        { 64, 4096 },
        { std::numeric_limits<std::int32_t>::max(), 64 },
    };

    for (auto [in, out] : sizes)
    {
        auto unit = std::make_shared<Unit> (3);
        unit->setReportSizes (in, out);
        unit->setMainFramePeriodMs (2);
        platform->attach (unit);

        // The open is tried and given up; the unit rests, unreachable, until its next try.
        ASSERT_TRUE (krtest::pumpUntil ([&] { return unit->getOpenCount() == 1 && stateOfRow (0) == HidDevice::closed; }));
        krtest::pumpMessages (60);
        auto r = rows();
        ASSERT_EQ (r.size(), 1u);
        EXPECT_EQ (r[0].id, -1);
        EXPECT_EQ (r[0].status, Status::busy);
        EXPECT_EQ (r[0].bridge, nullptr);
        EXPECT_EQ (unit->getOpenCount(), 1);

        // Moving the injected clock by the retry period is what triggers the second open attempt.
        now += HidManagerTestAccess::unreachableRetryMs;
        ASSERT_TRUE (krtest::pumpUntil ([&] { return unit->getOpenCount() == 2; }));
        EXPECT_EQ (rows()[0].status, Status::busy);

        // Detach and wait for no rows, so the next case's unit is row 0 again.
        platform->detach (unit);
        ASSERT_TRUE (waitForRows ([] (auto& rr) { return rr.empty(); }));
    }
}

TEST_F (SimulatedUnits, ClaimedUnitIsOpenedOnTheHidThreadAndAnswersGoOutWithReportIdZero)
{
    auto unit = attachProbed (9);
    auto& bridge = newBridge();
    claim (0, &bridge);

    ASSERT_TRUE (krtest::pumpUntil ([&] { return bridge.opened == 1; }));
    // The open happens on the manager's HID thread, named "QuelloHidThread".
    EXPECT_EQ (bridge.getOpeningThread(), "QuelloHidThread");
    auto r = rows();
    EXPECT_EQ (r[0].status, Status::connected);
    EXPECT_EQ (r[0].bridge, &bridge);

    auto frame = unit->getMainFrame();
    frame[30] = 0x5C;
    unit->setMainFrame (frame);
    // ignore keeps the unit's own frame, so the answer is not folded back into it.
    unit->setEchoMode (Unit::EchoMode::ignore);
    ASSERT_TRUE (unit->sendMainFrame());
    ASSERT_TRUE (krtest::pumpUntil ([&] { return unit->getNumOutputReports() == 1; }));

    auto sent = unit->getOutputReports()[0];
    // 65 bytes: report id 0, then the 64-byte answer, so answer byte n sits at sent[n + 1]. That
    // puts 0x80 at 1, unit number 9 at 2-3, and the 0x5C from byte 30 at 31.
    ASSERT_EQ (sent.size(), 65u);
    EXPECT_EQ (sent[0], 0);
    EXPECT_EQ (sent[1], 0x80);
    EXPECT_EQ (sent[2], 0);
    EXPECT_EQ (sent[3], 9);
    EXPECT_EQ (sent[31], 0x5C);

    // Meter frames and answers of length 0 or -1 send nothing.
    unit->sendMeterFrame();
    bridge.answerLength = 0;
    unit->sendMainFrame();
    bridge.answerMainFrames = false;
    unit->sendMainFrame();
    // Four reports are heard (the first plus three more), yet only one output report goes out.
    ASSERT_TRUE (krtest::pumpUntil ([&] { return bridge.reports >= 4; }));
    krtest::pumpMessages (30);
    EXPECT_EQ (unit->getNumOutputReports(), 1);
}

TEST_F (SimulatedUnits, EchoModesOfTheSimulatedUnit)
{
    auto unit = attachProbed (4);
    auto& bridge = newBridge();
    bridge.patchByte = 11;
    claim (0, &bridge);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return bridge.opened == 1; }));

    struct Case
    {
        Unit::EchoMode mode;
        int afterAnswer;
        int afterNextFrame;
    };
    // For each mode, whether byte 11 shows the patch right after the answer and after one more
    // frame: apply shows it at once, ignore never, and applyLate only on the next frame.
    const Case cases[] = { { Unit::EchoMode::apply, 1, 1 }, { Unit::EchoMode::ignore, 0, 0 }, { Unit::EchoMode::applyLate, 0, 1 } };
    int value = 100;

    for (auto& c : cases)
    {
        const auto old = unit->getMainFrame()[11];
        unit->setEchoMode (c.mode);
        // A new value each round (101, 102, 103), so a patch left over from an earlier round can't
        // pass.
        bridge.patchValue = ++value;
        bridge.answerMainFrames = true;
        const auto sent = unit->getNumOutputReports();
        ASSERT_TRUE (unit->sendMainFrame());
        ASSERT_TRUE (krtest::pumpUntil ([&] { return unit->getNumOutputReports() == sent + 1; }));
        EXPECT_EQ (unit->getMainFrame()[11], c.afterAnswer ? value : old);
        EXPECT_EQ (unit->getMainFrame()[0], 0x00);   // the unit keeps its own frame type

        // The second frame goes unanswered, so any change seen comes from the earlier answer.
        bridge.answerMainFrames = false;
        const auto heard = bridge.reports.load();
        ASSERT_TRUE (unit->sendMainFrame());
        ASSERT_TRUE (krtest::pumpUntil ([&] { return bridge.reports == heard + 1; }));
        EXPECT_EQ (unit->getMainFrame()[11], c.afterNextFrame ? value : old);
    }
}

TEST_F (SimulatedUnits, DisconnectOfAnOpenUnitTellsTheBridgeAtOnceAndClosesIt)
{
    auto unit = attachProbed (12);
    auto& bridge = newBridge();
    claim (0, &bridge);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return bridge.opened == 1; }));

    const auto rounds = listener.rounds;
    // disconnect tells the bridge and clears the row's bridge before the HID thread closes the
    // unit.
    manager->disconnect (&bridge);
    EXPECT_EQ (bridge.closed, 1);   // at once, on this thread
    EXPECT_EQ (rows()[0].bridge, nullptr);

    ASSERT_TRUE (waitForRows ([] (auto& r) { return r[0].status == Status::free; }));
    EXPECT_FALSE (unit->isOpen());
    // The HID thread's close does not call the bridge a second time.
    EXPECT_EQ (bridge.closed, 1);   // the HID thread did not call it again
    EXPECT_TRUE (krtest::pumpUntil ([&] { return listener.rounds > rounds; }));

    manager->disconnect (&bridge);   // holds nothing now: no effect
    EXPECT_EQ (bridge.closed, 1);
}

TEST_F (SimulatedUnits, DisconnectWhileTheOpenIsPendingReturnsTheUnitToClosed)
{
    auto unit = attachProbed (13);
    auto& bridge = newBridge();

    {
        // Held, the lock keeps the HID thread from handling the request in between.
        const juce::ScopedLock sl (manager->deviceLock);
        claim (0, &bridge);
        // The claim only sets openRequested. Disconnecting under the same lock moves it straight
        // back to closed and tells the bridge once.
        EXPECT_EQ (stateOfRow (0), HidDevice::openRequested);

        manager->disconnect (&bridge);
        EXPECT_EQ (stateOfRow (0), HidDevice::closed);
        EXPECT_EQ (bridge.closed, 1);
    }

    const auto opensAfter = unit->getOpenCount();
    krtest::pumpMessages (60);
    EXPECT_EQ (unit->getOpenCount(), opensAfter);   // nobody opens it for nobody
    EXPECT_EQ (rows()[0].status, Status::free);
    EXPECT_EQ (bridge.opened, 0);
}

TEST_F (SimulatedUnits, UnpluggedOpenUnitTellsItsBridgeOnce)
{
    auto unit = attachProbed (14);
    auto& bridge = newBridge();
    claim (0, &bridge);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return bridge.opened == 1; }));

    // Unplugging an open unit reports closed once, and a later disconnect adds nothing.
    platform->detach (unit);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return bridge.closed == 1; }));
    EXPECT_TRUE (rows().empty());   // gone at once from the rows, and from the list at the refresh
    ASSERT_TRUE (krtest::pumpUntil ([&] { return manager->connections.isEmpty(); }));
    manager->disconnect (&bridge);
    EXPECT_EQ (bridge.closed, 1);
}

TEST_F (SimulatedUnits, ASlowOutputReportDoesNotHoldTheDeviceLock)
{
    auto unit = attachProbed (15);
    auto& bridge = newBridge();
    claim (0, &bridge);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return bridge.opened == 1; }));

    // Each write to the unit now takes 400 ms.
    unit->setWriteStallMs (400);
    const auto writes = unit->getNumWritesBegun();
    ASSERT_TRUE (unit->sendMainFrame());
    ASSERT_TRUE (krtest::pumpUntil ([&] { return bridge.reports == 1; }));
    // Waiting until the write has begun ensures rows() runs during the stall.
    ASSERT_TRUE (krtest::pumpUntil ([&] { return unit->getNumWritesBegun() > writes; }));   // the answer stalls now

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto r = rows();
    // rows() returns well within the 400 ms stall, so the device lock is not held across the
    // write.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 200.0);
    EXPECT_EQ (r[0].status, Status::connected);

    // Teardown while the write is still under way waits for it and does not hang.
    manager.reset();
    EXPECT_EQ (bridge.closed, 1);
}

TEST_F (SimulatedUnits, ListenersMayLeaveWhileTheyAreTold)
{
    struct Leaving : OlvexHidManager::ConnectionListListener
    {
        OlvexHidManager* m = nullptr;
        OlvexHidManager::ConnectionListListener* other = nullptr;
        int calls = 0;
        // Removes itself and the listener after it in the middle of a notification. The manager
        // must cope with this and never call later.
        void connectionListChanged() override
        {
            ++calls;
            m->removeConnectionListListener (this);
            m->removeConnectionListListener (other);
        }
    };

    CountingListener later;
    Leaving leaving;
    leaving.m = manager.get();
    leaving.other = &later;
    // The fixture's listener is removed, so only these two are registered, in this order.
    manager->removeConnectionListListener (&listener);
    manager->addConnectionListListener (&leaving);
    manager->addConnectionListListener (&later);

    // The probe's notification reaches leaving once and later never.
    attachProbed (16);
    EXPECT_EQ (leaving.calls, 1);
    EXPECT_EQ (later.rounds, 0);
}

//==============================================================================
TEST (ProcessWideHidManager, LastUserEndsAProbeAndTheNextUserProbesAgain)
{
    // The factory builds a platform with this unit already attached, for each manager the
    // process-wide instance creates.
    auto unit = std::make_shared<Unit> (0x2A);
    OlvexHidManager::setPlatformFactory ([unit] {
        auto p = std::make_unique<SimulatedHidPlatform>();
        p->attach (unit);
        return p;
    });

    // Two users share one instance and raise its count to 2.
    auto* first = OlvexHidManager::addUser();
    auto* second = OlvexHidManager::addUser();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    EXPECT_EQ (HidManagerTestAccess::users (*first), 2);

    // Releasing one of the two users keeps the instance and its probe running.
    OlvexHidManager::releaseUser (second);
    EXPECT_EQ (HidManagerTestAccess::getInstance(), first);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return unit->isOpen(); }));   // probing now

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Releasing the last user stops the probe within stopTimeoutMs and closes the unit.
    OlvexHidManager::releaseUser (first);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, (double) HidManager::stopTimeoutMs);
    EXPECT_FALSE (unit->isOpen());

    // A new user gets a fresh manager with a count of 1, whose probe opens the unit a second time.
    auto* next = OlvexHidManager::addUser();
    ASSERT_NE (next, nullptr);
    EXPECT_EQ (HidManagerTestAccess::users (*next), 1);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return unit->getOpenCount() == 2 && unit->isOpen(); }));
    unit->sendMainFrame();
    ASSERT_TRUE (krtest::pumpUntil ([&] {
        auto list = next->getConnectionList();
        return list->size() == 1 && (*list)[0]->id == 0x2A;
    }));

    OlvexHidManager::releaseUser (next);
    // The factory is cleared, so later tests don't get this unit.
    OlvexHidManager::setPlatformFactory ({});
}

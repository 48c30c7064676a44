// The unit manager over the Linux hidraw back end, on a fake sysfs tree whose /dev nodes are
// pseudo-terminals (working units) or nodes that can't be used as units.

#include <gtest/gtest.h>
#include "hardware/HidManager.h"
#include "hardware/tests/HidManagerTestAccess.h"
#include "hardware/tests/ManagerRows.h"
#include "support/HidrawStandIn.h"
#include "support/MessagePump.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

using Status = OlvexHidManager::ConnectionStatus;

namespace
{
using krtest::unitDescriptor;

// The same reports, numbered: 65 bytes each way with the ID, which the transport can't use.
const std::vector<std::uint8_t> numberedDescriptor = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
    0x75, 0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02,
    0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0
};

/** A node no user may open for writing, root included. */
constexpr const char* deniedNode = "/sys/kernel/notes";

bool deniedNodeIsRefused()
{
    const auto fd = ::open (deniedNode, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    const auto error = errno;

    if (fd >= 0)
        ::close (fd);

    return fd < 0 && (error == EACCES || error == EPERM);
}

/** The real back end, counting the opens of each node. */
struct CountingHidraw : HidrawHidPlatform
{
    using HidrawHidPlatform::HidrawHidPlatform;

    int openDeviceFd (const std::string& key) override
    {
        const auto fd = HidrawHidPlatform::openDeviceFd (key);
        const auto error = errno;

        {
            const std::lock_guard<std::mutex> sl (lock);
            ++opens[key];
        }

        errno = error;
        return fd;
    }

    int getOpens (const std::string& key)
    {
        const std::lock_guard<std::mutex> sl (lock);
        return opens[key];
    }

    void runSlice (int maxWaitMs) override
    {
        sliceWaitMs.store (maxWaitMs);
        HidrawHidPlatform::runSlice (maxWaitMs);
        ++slices;
    }

    void wake() override
    {
        ++wakes;
        HidrawHidPlatform::wake();
    }

    std::mutex lock;
    std::map<std::string, int> opens;
    std::atomic<int> sliceWaitMs { -1 }, slices { 0 }, wakes { 0 };
};

struct CountingBridge : HidDevice::Listener
{
    void hidDeviceReceiveCallback (char*, int, char*&, int&) override { ++reports; }
    void hidConnectionCallback (bool connected) override { (connected ? opened : closed)++; }

    std::atomic<int> reports { 0 }, opened { 0 }, closed { 0 };
};

/** A fake sysfs and /dev tree, and a manager on it once started. */
struct HidrawRig
{
    HidrawRig()
    {
        root = juce::File::createTempFile ("hidraw-manager");
        root.createDirectory();
        root.getChildFile ("dev").createDirectory();
    }

    ~HidrawRig()
    {
        manager.reset();
        root.deleteRecursively();
    }

    void addUnit (const std::string& name, const std::vector<std::uint8_t>& descriptor, const std::string& node)
    {
        EXPECT_TRUE (krtest::addHidrawEntry (root, name, krtest::unitUevent, descriptor));

        if (! node.empty())
        {
            EXPECT_EQ (::symlink (node.c_str(), nodePath (name).toRawUTF8()), 0);
        }
    }

    juce::String nodePath (const std::string& name) const
    {
        return root.getChildFile ("dev").getChildFile (name).getFullPathName();
    }

    void start()
    {
        auto p = std::make_unique<CountingHidraw> (HidrawHidPlatform::Paths { root.getChildFile ("sys").getFullPathName().toStdString(),
                                                                              root.getChildFile ("dev").getFullPathName().toStdString() },
                                                   nullptr);
        p->setAccessHint (HidManagerTestAccess::accessHint);
        p->reportLine = [this] (const std::string& line) {
            const std::lock_guard<std::mutex> sl (linesLock);
            lines.push_back (line);
        };
        platform = p.get();
        manager = HidManagerTestAccess::create (std::move (p), [this] { return now.load(); });
    }

    /** One working unit as hidraw0, the manager started, and the probe done: listed free. */
    void startWithProbedUnit (krtest::StandInDevice& unit, int number)
    {
        addUnit ("hidraw0", unitDescriptor, unit.slavePath);
        start();

        ASSERT_TRUE (krtest::pumpUntil ([&] { return platform->getOpens ("hidraw0") == 1; }));
        ASSERT_TRUE (unit.sendMainFrame (number));
        ASSERT_TRUE (waitForRows ([] (auto& r) { return r.size() == 1 && r[0].status == Status::free; }));
    }

    std::vector<Status> rows() { return managertest::rowsOf (*manager); }

    bool waitForRows (std::function<bool (const std::vector<Status>&)> condition)
    {
        return krtest::pumpUntil ([&] { return condition (rows()); }, 3000);
    }

    /** Claims the listed unit for bridge, as the connect timer does. */
    void claim (int row, HidDevice::Listener* bridge) { managertest::claimRow (*manager, row, bridge); }

    std::vector<std::string> reported()
    {
        const std::lock_guard<std::mutex> sl (linesLock);
        return lines;
    }

    juce::File root;
    std::atomic<juce::uint32> now { 1000 };
    CountingHidraw* platform = nullptr;
    std::unique_ptr<OlvexHidManager> manager;
    std::mutex linesLock;
    std::vector<std::string> lines;
};
}

TEST (HidrawUnits, AFirstUnitThatCantBeOpenedRestsWhileTheSecondIsProbedAndClaimed)
{
    struct Case
    {
        const char* why;
        bool denied;
    };
    const Case cases[] = { { "no permission on its node", true }, { "numbered reports", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);

        if (c.denied && ! deniedNodeIsRefused())
        {
            ADD_FAILURE() << deniedNode << " can be opened here; the case can't be staged";
            continue;
        }

        krtest::StandInDevice working;
        HidrawRig rig;
        rig.addUnit ("hidraw0", c.denied ? unitDescriptor : numberedDescriptor, c.denied ? deniedNode : "/dev/null");
        rig.addUnit ("hidraw1", unitDescriptor, working.slavePath);
        rig.start();

        // The first unit is tried and given up; the second one's probe starts.
        ASSERT_TRUE (krtest::pumpUntil ([&] { return rig.platform->getOpens ("hidraw1") == 1; }));
        ASSERT_TRUE (working.sendMainFrame (0x0B22));
        ASSERT_TRUE (rig.waitForRows ([] (auto& r) { return r.size() == 2 && r[1].status == Status::free; }));

        auto r = rig.rows();
        EXPECT_EQ (r[0].id, -1);
        EXPECT_EQ (r[0].status, Status::busy);
        EXPECT_EQ (r[0].bridge, nullptr);
        EXPECT_EQ (r[1].id, 0x0B22);

        CountingBridge bridge;
        rig.claim (1, &bridge);
        ASSERT_TRUE (krtest::pumpUntil ([&] { return bridge.opened == 1 && rig.rows()[1].status == Status::connected; }));

        // Resting: not tried again until its time comes, then tried again, still unreachable.
        EXPECT_EQ (rig.platform->getOpens ("hidraw0"), 1);
        rig.now += HidManagerTestAccess::unreachableRetryMs;
        ASSERT_TRUE (krtest::pumpUntil ([&] { return rig.platform->getOpens ("hidraw0") == 2; }));
        krtest::pumpMessages (30);
        EXPECT_EQ (rig.rows()[0].status, Status::busy);
        EXPECT_EQ (rig.rows()[1].status, Status::connected);
        EXPECT_EQ (bridge.closed, 0);

        // Where the user can act, one line says what to do, however often the open is tried.
        const auto lines = rig.reported();

        if (c.denied)
        {
            ASSERT_EQ (lines.size(), 1u);
            EXPECT_NE (lines[0].find (rig.nodePath ("hidraw0").toStdString()), std::string::npos) << lines[0];
            EXPECT_NE (lines[0].find ("resources/udev/70-korrin-olvex.rules"), std::string::npos) << lines[0];
            EXPECT_EQ (lines[0].find ('\n'), std::string::npos);
        }
        else
        {
            EXPECT_TRUE (lines.empty());
        }

        {
            const juce::ScopedLock sl (rig.manager->deviceLock);
            rig.manager->disconnect (&bridge);
        }
    }
}

TEST (HidrawUnits, AUnitWhoseNodeVanishedWithoutAnEventIsDropped)
{
    // Before its probe: the node is missing from the start; the next unit is probed.
    {
        krtest::StandInDevice working;
        HidrawRig rig;
        rig.addUnit ("hidraw0", unitDescriptor, {});
        rig.addUnit ("hidraw1", unitDescriptor, working.slavePath);
        rig.start();

        ASSERT_TRUE (krtest::pumpUntil ([&] { return rig.platform->getOpens ("hidraw1") == 1; }));
        ASSERT_TRUE (working.sendMainFrame (0x0A11));
        ASSERT_TRUE (rig.waitForRows ([] (auto& r) { return r.size() == 1 && r[0].id == 0x0A11 && r[0].status == Status::free; }));
        ASSERT_TRUE (krtest::pumpUntil ([&] { const juce::ScopedLock sl (rig.manager->deviceLock); return rig.manager->connections.size() == 1; }));
        EXPECT_EQ (rig.platform->getOpens ("hidraw0"), 1);
        EXPECT_TRUE (rig.reported().empty());
    }

    // After its probe: unplugged while closed, with no event; the claim finds the node gone.
    {
        krtest::StandInDevice working;
        HidrawRig rig;
        rig.startWithProbedUnit (working, 0x0A11);

        ASSERT_TRUE (juce::File (rig.nodePath ("hidraw0")).deleteFile());
        CountingBridge bridge;
        rig.claim (0, &bridge);

        ASSERT_TRUE (krtest::pumpUntil ([&] { const juce::ScopedLock sl (rig.manager->deviceLock); return rig.manager->connections.isEmpty(); }));
        EXPECT_TRUE (rig.rows().empty());
        EXPECT_EQ (bridge.opened, 0);
        EXPECT_EQ (bridge.closed, 1);
        EXPECT_EQ (rig.platform->getOpens ("hidraw0"), 2);   // tried once, not again
    }
}

TEST (HidrawUnits, WithNothingToHandleTheHidThreadWaitsForTheUnitAndARequestWakesIt)
{
    krtest::StandInDevice working;
    HidrawRig rig;
    rig.startWithProbedUnit (working, 0x0A11);

    CountingBridge bridge;
    const auto wakesBeforeClaim = rig.platform->wakes.load();
    rig.claim (0, &bridge);
    EXPECT_GT (rig.platform->wakes.load(), wakesBeforeClaim) << "the open request wakes the HID thread";
    ASSERT_TRUE (krtest::pumpUntil ([&] { return bridge.opened == 1; }));

    // Open and quiet: no pass has work, so the thread waits for the unit's next report instead
    // of looking every few milliseconds; a report still arrives at once.
    ASSERT_TRUE (krtest::pumpUntil ([&] { return rig.platform->sliceWaitMs.load() == HidManager::idleSliceMs; }));
    const auto reportsBefore = bridge.reports.load();
    ASSERT_TRUE (working.sendMainFrame (0x0A11));
    ASSERT_TRUE (krtest::pumpUntil ([&] { return bridge.reports.load() > reportsBefore; }));

    // A close request wakes it, and the passes run again until the close is done.
    const auto wakesBeforeClose = rig.platform->wakes.load();

    {
        const juce::ScopedLock sl (rig.manager->deviceLock);
        rig.manager->disconnect (&bridge);
    }

    EXPECT_GT (rig.platform->wakes.load(), wakesBeforeClose);
    ASSERT_TRUE (rig.waitForRows ([] (auto& r) { return r.size() == 1 && r[0].status == Status::free; }));
    EXPECT_EQ (bridge.closed, 1);
}

#include <gtest/gtest.h>
#include <kr_hid/kr_hid.h>
#include "support/HidrawStandIn.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
using krtest::StandInDevice;
using krtest::unitDescriptor;
using krtest::unitUevent;

/** Hot-plug events written by the test as lines "add hidrawN" / "remove hidrawN". */
struct PipeMonitor : HidrawHidPlatform::HotplugMonitor
{
    // The read end is non-blocking, so the drain loop in nextEvent stops once the pipe is empty.
    PipeMonitor() { [[maybe_unused]] auto r = ::pipe2 (fds, O_NONBLOCK | O_CLOEXEC); }
    ~PipeMonitor() override
    {
        ::close (fds[0]);
        ::close (fds[1]);
    }

    int getFd() const override { return fds[0]; }

    bool nextEvent (bool& added, std::string& name) override
    {
        char chunk[256];

        for (;;)
        {
            // Everything in the pipe is drained into pending first. Each call then returns at most
            // one complete line, leaving any partial line for later.
            const auto got = ::read (fds[0], chunk, sizeof (chunk));

            if (got <= 0)
                break;

            pending.append (chunk, (size_t) got);
        }

        const auto end = pending.find ('\n');

        if (end == std::string::npos)
            return false;

        const auto line = pending.substr (0, end);
        pending.erase (0, end + 1);
        // A line with no space gives npos, and npos + 1 wraps to 0, so the whole line becomes both
        // the verb and the name: "add" gives added true and name "add".
        const auto space = line.find (' ');
        added = line.substr (0, space) == "add";
        name = line.substr (space + 1);
        return true;
    }

    void send (const std::string& line)
    {
        const auto text = line + "\n";
        [[maybe_unused]] auto w = ::write (fds[1], text.data(), text.size());
    }

    int fds[2] {};
    std::string pending;
};

struct Recorder : HidPlatform::Callbacks
{
    void deviceMatched (HidPlatform::DeviceRef d) override { matched.push_back (d); }
    void deviceRemoved (HidPlatform::DeviceRef d) override { removed.push_back (d); }
    void inputReportReceived (void* context, HidPlatform::DeviceRef d, const std::uint8_t* report, int length) override
    {
        // The context must be the pointer passed to registerInputReportCallback, which openUnit
        // sets to this recorder.
        EXPECT_EQ (context, this);
        reports.emplace_back (report, report + length);
        juce::ignoreUnused (d);
    }

    std::vector<HidPlatform::DeviceRef> matched, removed;
    std::vector<std::vector<std::uint8_t>> reports;
};

class FakeSysfs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile names a unique path without creating it, so the directory can be made
        // there.
        root = juce::File::createTempFile ("hidraw");
        ASSERT_TRUE (root.createDirectory());
        addHidraw ("hidraw0", unitUevent, unitDescriptor);
        // The vendor ID here differs, so this entry must never be matched. Every test expects one
        // match at the start.
        addHidraw ("hidraw1", "HID_ID=0003:0000046D:0000C077\n", unitDescriptor);   // another device
        ASSERT_TRUE (root.getChildFile ("dev").createDirectory());
        ASSERT_EQ (::symlink (device.slavePath.c_str(), root.getChildFile ("dev/hidraw0").getFullPathName().toRawUTF8()), 0);

        auto m = std::make_unique<PipeMonitor>();
        // The platform takes ownership of the monitor; the raw pointer lets tests write lines into
        // it.
        monitor = m.get();
        platform = std::make_unique<HidrawHidPlatform> (HidrawHidPlatform::Paths { root.getChildFile ("sys").getFullPathName().toStdString(),
                                                                                   root.getChildFile ("dev").getFullPathName().toStdString() },
                                                        std::move (m));
        ASSERT_TRUE (platform->open (0x04D8, 0x5A17, recorder));
    }

    void TearDown() override
    {
        // The platform is closed and destroyed before the tree it reads is deleted.
        platform->close();
        platform.reset();
        root.deleteRecursively();
    }

    void addHidraw (const std::string& name, const std::string& uevent, const std::vector<std::uint8_t>& descriptor)
    {
        ASSERT_TRUE (krtest::addHidrawEntry (root, name, uevent, descriptor));
    }

    void slices (int n)
    {
        for (int i = 0; i < n; ++i)
            platform->runSlice (5);
    }

    HidPlatform::DeviceRef openUnit()
    {
        // EXPECT, because a helper that returns a value cannot ASSERT. If nothing matched, at(0)
        // throws and the test fails.
        EXPECT_EQ (recorder.matched.size(), 1u);
        const auto unit = recorder.matched.at (0);
        EXPECT_EQ (platform->openDevice (unit), HidPlatform::OpenResult::opened);
        // Input reports land in the fixture's 64-byte buffer, with the recorder as context.
        platform->registerInputReportCallback (unit, buffer.data(), (int) buffer.size(), true, &recorder);
        return unit;
    }

    juce::File root;
    StandInDevice device;
    Recorder recorder;
    PipeMonitor* monitor = nullptr;
    std::unique_ptr<HidrawHidPlatform> platform;
    std::array<std::uint8_t, 64> buffer {};
};
}

TEST_F (FakeSysfs, FindsTheUnitByItsHidIdAndReadsItsReportSizes)
{
    ASSERT_EQ (recorder.matched.size(), 1u);
    const auto unit = recorder.matched[0];
    EXPECT_TRUE (platform->isDeviceValid (unit));
    EXPECT_EQ (platform->getMaxInputReportSize (unit), std::optional<std::int32_t> (64));
    EXPECT_EQ (platform->getMaxOutputReportSize (unit), std::optional<std::int32_t> (64));
}

TEST_F (FakeSysfs, EachReadTakesOneReportAndWritesLeadWithTheReportId)
{
    const auto unit = openUnit();

    std::uint8_t two[128];

    for (int i = 0; i < 128; ++i)
        two[i] = (std::uint8_t) i;

    // 128 bytes written at once must come out as two 64-byte reports, split in order.
    ASSERT_EQ (::write (device.master, two, sizeof (two)), 128);
    slices (3);

    ASSERT_EQ (recorder.reports.size(), 2u);
    EXPECT_EQ (recorder.reports[0], std::vector<std::uint8_t> (two, two + 64));
    EXPECT_EQ (recorder.reports[1], std::vector<std::uint8_t> (two + 64, two + 128));

    std::uint8_t answer[64];
    std::fill (std::begin (answer), std::end (answer), 0xAB);
    answer[0] = 0x80;
    // A 64-byte report with ID 0 must reach the device as 65 bytes, the ID first.
    ASSERT_TRUE (platform->setOutputReport (unit, 0, answer, 64));

    std::uint8_t written[100];
    const auto got = ::read (device.master, written, sizeof (written));
    ASSERT_EQ (got, 65);
    EXPECT_EQ (written[0], 0);
    EXPECT_EQ (written[1], 0x80);
    EXPECT_EQ (written[64], 0xAB);

    // 65 bytes is more than the 64-byte output size read from the descriptor, so the write is
    // refused.
    EXPECT_FALSE (platform->setOutputReport (unit, 0, answer, 65));   // longer than any report here
}

TEST_F (FakeSysfs, HotplugAddsMatchingUnitsAndRemovesThemByName)
{
    addHidraw ("hidraw2", unitUevent, unitDescriptor);
    addHidraw ("hidraw3", "HID_ID=0003:000004D8:00005A18\n", unitDescriptor);
    monitor->send ("add hidraw2");
    monitor->send ("add hidraw3");
    // Of these four lines only hidraw2 adds a unit. hidraw3 has another product ID, the path with
    // .. is no hidraw name, and hidraw0 is already listed.
    monitor->send ("add ../hidraw0");
    monitor->send ("add hidraw0");   // already listed
    slices (2);
    ASSERT_EQ (recorder.matched.size(), 2u);

    monitor->send ("remove hidraw0");
    slices (2);
    ASSERT_EQ (recorder.removed.size(), 1u);
    EXPECT_EQ (recorder.removed[0], recorder.matched[0]);
    EXPECT_FALSE (platform->isDeviceValid (recorder.matched[0]));
    EXPECT_TRUE (platform->isDeviceValid (recorder.matched[1]));

    // Listed again, it comes back under a new reference.
    monitor->send ("add hidraw0");
    slices (2);
    ASSERT_EQ (recorder.matched.size(), 3u);
    EXPECT_NE (recorder.matched[2], recorder.matched[0]);
}

TEST_F (FakeSysfs, AnOpenUnitThatHangsUpIsRemoved)
{
    const auto unit = openUnit();
    // Closing the master end hangs up the open node; within two slices the unit must be reported
    // removed.
    device.closeMaster();
    slices (2);
    ASSERT_EQ (recorder.removed.size(), 1u);
    EXPECT_EQ (recorder.removed[0], unit);
    EXPECT_FALSE (platform->isDeviceValid (unit));
}

TEST_F (FakeSysfs, AClosedUnitIsNotRead)
{
    const auto unit = openUnit();
    platform->closeDevice (unit);
    std::uint8_t report[64] = {};
    // The report is written after the close; a closed unit is not read but stays valid.
    [[maybe_unused]] auto w = ::write (device.master, report, 64);
    slices (2);
    EXPECT_TRUE (recorder.reports.empty());
    EXPECT_TRUE (platform->isDeviceValid (unit));
}

TEST_F (FakeSysfs, AnOpenThatIsRefusedSaysSoOnceAndAMissingNodeIsDropped)
{
    // A node no user may open for writing, root included.
    const char* deniedNode = "/sys/kernel/notes";
    const auto probe = ::open (deniedNode, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    const auto probeError = errno;

    if (probe >= 0)
        ::close (probe);

    // The test is skipped where the probe opens, or fails for a reason other than permission,
    // since the denied case could not be shown.
    if (probe >= 0 || (probeError != EACCES && probeError != EPERM))
        GTEST_SKIP() << deniedNode << " can be opened here";

    std::vector<std::string> lines;
    platform->reportLine = [&] (const std::string& line) { lines.push_back (line); };
    platform->setAccessHint ("install the udev rule");

    addHidraw ("hidraw2", unitUevent, unitDescriptor);
    ASSERT_EQ (::symlink (deniedNode, root.getChildFile ("dev/hidraw2").getFullPathName().toRawUTF8()), 0);
    // hidraw3 gets no dev link, so opening it finds no node.
    addHidraw ("hidraw3", unitUevent, unitDescriptor);   // listed in sysfs, but its node has gone
    monitor->send ("add hidraw2");
    monitor->send ("add hidraw3");
    slices (2);
    ASSERT_EQ (recorder.matched.size(), 3u);
    // The matches come in send order: hidraw0 from the start, then hidraw2, then hidraw3.
    const auto denied = recorder.matched[1], missing = recorder.matched[2];

    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ (platform->openDevice (denied), HidPlatform::OpenResult::denied);

    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0], "no permission to open " + root.getChildFile ("dev").getFullPathName().toStdString() + "/hidraw2; install the udev rule");
    EXPECT_TRUE (platform->isDeviceValid (denied));
    EXPECT_TRUE (recorder.removed.empty());

    // A missing node removes the unit at once and adds no line.
    EXPECT_EQ (platform->openDevice (missing), HidPlatform::OpenResult::gone);
    ASSERT_EQ (recorder.removed.size(), 1u);
    EXPECT_EQ (recorder.removed[0], missing);
    EXPECT_FALSE (platform->isDeviceValid (missing));
    EXPECT_EQ (lines.size(), 1u);

    // The unit whose node is there still opens.
    EXPECT_EQ (platform->openDevice (recorder.matched[0]), HidPlatform::OpenResult::opened);
}

TEST (HidrawDescriptor, ReportSizes)
{
    struct Case
    {
        std::vector<std::uint8_t> descriptor;
        std::optional<std::int32_t> input, output;
    };
    const Case cases[] = {
        { unitDescriptor, 64, 64 },
        // numbered reports: the ID byte counts; the largest report wins
        { { 0x85, 0x01, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x85, 0x02, 0x95, 0x10, 0x81, 0x02, 0x95, 0x08, 0x91, 0x02 }, 65, 9 },
        // input only
        { { 0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x75, 0x05, 0x95, 0x01, 0x81, 0x03 }, 1, std::nullopt },
        // push and pop keep the globals
        { { 0x75, 0x08, 0x95, 0x02, 0xA4, 0x95, 0x10, 0x81, 0x02, 0xB4, 0x91, 0x02 }, 16, 2 },
        // long item skipped; truncated item ignored
        { { 0xFE, 0x02, 0x00, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02, 0x96 }, 4, std::nullopt },
        // huge counts are capped, never overflow
        { { 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0x81, 0x02 }, std::numeric_limits<std::int32_t>::max(), std::nullopt },
        { {}, std::nullopt, std::nullopt },
    };

    for (auto& c : cases)
    {
        // Each case checks both directions; nullopt stands for no report of that direction.
        EXPECT_EQ (HidrawHidPlatform::maxReportSizeFromDescriptor (c.descriptor.data(), c.descriptor.size(), true), c.input);
        EXPECT_EQ (HidrawHidPlatform::maxReportSizeFromDescriptor (c.descriptor.data(), c.descriptor.size(), false), c.output);
    }
}

TEST (HidrawDescriptor, UeventMatching)
{
    struct Case
    {
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        { "HID_ID=0003:000004D8:00005A17", true },
        { "A=1\nHID_ID=0005:000004d8:00005a17\nB=2\n", true },
        { "HID_ID=0003:000004D8:00005A18", false },
        { "HID_ID=0003:000004D9:00005A17", false },
        { "HID_ID=0003:000004D8", false },
        { "HID_ID=0003:0000G4D8:00005A17", false },
        { "HID_ID=0003:1000004D8:00005A17", false },
        { "XHID_ID=0003:000004D8:00005A17", false },
        { "", false },
    };

    // The cases show the key accepted on any line, hex in either case and other bus numbers. A
    // wrong ID, a missing field, a non-hex digit, a nine-digit vendor or a prefixed key is
    // rejected.
    for (auto& c : cases)
        EXPECT_EQ (HidrawHidPlatform::ueventMatches (c.text, 0x04D8, 0x5A17), c.matches) << c.text;

    EXPECT_TRUE (HidrawHidPlatform::isHidrawName ("hidraw12"));
    EXPECT_FALSE (HidrawHidPlatform::isHidrawName ("hidraw"));
    // A name must be hidraw plus a number with nothing after it, so a bare hidraw or a path
    // through .. is refused.
    EXPECT_FALSE (HidrawHidPlatform::isHidrawName ("hidraw1/../x"));
}

#pragma once

// What stands in for a hidraw unit on a machine without one: a fake sysfs entry that matches the
// unit, and a pseudo-terminal in raw mode as its /dev node (each read returns what one write put
// in, like a hidraw report).

#include <juce_core/juce_core.h>

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace krtest
{
/** The unit's report descriptor: usage page vendor, application collection, 64 input and 64
    output bytes, no report IDs. */
inline const std::vector<std::uint8_t> unitDescriptor = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
    0x75, 0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02,
    0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0
};

/** The uevent of the unit's parent "hid" device. */
inline const std::string unitUevent = "DRIVER=hid-generic\nHID_ID=0003:000004D8:00005A17\nHID_NAME=Korrin Olvex\n";

/** Writes the sysfs entry of a hidraw node under root (root/sys/class/hidraw/<name>/device);
    false if a file could not be written. */
inline bool addHidrawEntry (const juce::File& root, const std::string& name, const std::string& uevent,
                            const std::vector<std::uint8_t>& descriptor)
{
    const auto folder = root.getChildFile ("sys/class/hidraw").getChildFile (name).getChildFile ("device");
    return folder.createDirectory()
        && folder.getChildFile ("uevent").replaceWithData (uevent.data(), uevent.size())
        && folder.getChildFile ("report_descriptor").replaceWithData (descriptor.data(), descriptor.size());
}

/** A pseudo-terminal in raw mode: the test holds the master and writes the unit's reports into
    it; the platform opens the slave by its path, like /dev/hidrawN. */
struct StandInDevice
{
    StandInDevice()
    {
        master = ::posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt (master);
        ::unlockpt (master);
        slavePath = ::ptsname (master);
        slave = ::open (slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t {};
        ::tcgetattr (slave, &t);
        ::cfmakeraw (&t);
        ::tcsetattr (slave, TCSANOW, &t);
        ::fcntl (master, F_SETFL, O_NONBLOCK);
    }

    ~StandInDevice()
    {
        closeMaster();

        if (slave >= 0)
            ::close (slave);
    }

    /** The unit goes away: reads of the slave end. */
    void closeMaster()
    {
        if (master >= 0)
            ::close (master);

        master = -1;
    }

    /** A main frame carrying the unit number in bytes 1-2. */
    bool sendMainFrame (int unitNumber)
    {
        std::uint8_t frame[64] = {};
        frame[1] = (std::uint8_t) (unitNumber >> 8);
        frame[2] = (std::uint8_t) unitNumber;
        return ::write (master, frame, sizeof (frame)) == (ssize_t) sizeof (frame);
    }

    int master = -1, slave = -1;
    std::string slavePath;

    StandInDevice (const StandInDevice&) = delete;
    StandInDevice& operator= (const StandInDevice&) = delete;
};
}

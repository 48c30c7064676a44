// Preloaded into Ardour's Lua session program by tests/ardour/run-ardour-check.sh: plays the
// unit's side of the simulated-units build, which Ardour has loaded as a plug-in, on requests
// from the check's Lua script. The two meet in a folder: the script writes "request" (one line,
// renamed into place), this thread answers in "reply" the same way.
//
// Environment: KR_UNIT_DRIVER_DIR (the folder), KR_UNIT_DRIVER_SO (the plug-in's .so, as the host
// loads it), KR_UNIT_DRIVER_PROGRAM (how the host's executable's path ends, luasession when unset: the MusE
// check preloads it into muse). Plug-in scanners that the host starts inherit the preload; only
// the program named serves.

#include "hardware/sim/SimulatedUnitsHooks.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace
{
constexpr int inputLevelByte = 11;   // INPUT LEVEL in the unit's main frame, 0..200

struct Hooks
{
    bool find (const std::string& so)
    {
        if (handle == nullptr)
            handle = dlopen (so.c_str(), RTLD_NOW | RTLD_NOLOAD);

        if (handle == nullptr)
            return false;

        setAttached = reinterpret_cast<decltype (setAttached)> (dlsym (handle, "kr_sim_set_attached"));
        isOpen = reinterpret_cast<decltype (isOpen)> (dlsym (handle, "kr_sim_is_open"));
        getMain = reinterpret_cast<decltype (getMain)> (dlsym (handle, "kr_sim_get_main_frame"));
        setMain = reinterpret_cast<decltype (setMain)> (dlsym (handle, "kr_sim_set_main_frame"));
        return setAttached != nullptr && isOpen != nullptr && getMain != nullptr && setMain != nullptr;
    }

    void* handle = nullptr;
    decltype (&kr_sim_set_attached) setAttached = nullptr;
    decltype (&kr_sim_is_open) isOpen = nullptr;
    decltype (&kr_sim_get_main_frame) getMain = nullptr;
    decltype (&kr_sim_set_main_frame) setMain = nullptr;
};

void writeReply (const std::string& dir, const std::string& text)
{
    const auto tmp = dir + "/reply.tmp";

    {
        std::ofstream out (tmp, std::ios::trunc);
        out << text << "\n";
    }

    std::rename (tmp.c_str(), (dir + "/reply").c_str());
}

int inputLevel (Hooks& hooks)
{
    std::array<unsigned char, 64> frame {};
    hooks.getMain (0, frame.data());
    return frame[inputLevelByte];
}

/** One request: "<id> <command> [arguments]"; the reply starts with the same id. */
std::string execute (Hooks& hooks, const std::string& so, const std::string& line, bool& quit)
{
    std::istringstream in (line);
    std::string id, command;
    in >> id >> command;

    if (command == "quit")
    {
        quit = true;
        return id + " ok";
    }

    if (! hooks.find (so))
        return id + " error the plug-in is not loaded";

    if (command == "single-unit")
    {
        // Only unit 0 stays attached: the plug-in then claims it without asking.
        hooks.setAttached (0, 1);
        hooks.setAttached (1, 0);
        return id + " ok";
    }

    if (command == "is-open")
        return id + " " + std::to_string (hooks.isOpen (0));

    if (command == "input")
        return id + " " + std::to_string (inputLevel (hooks));

    if (command == "move-input")
    {
        // count moves of INPUT on the unit, periodMs apart, starting at first and stepping by step
        // (wrapping within 10..190); the unit reports each with its next main frame.
        int count = 0, periodMs = 0, first = 0, step = 0;
        in >> count >> periodMs >> first >> step;
        int value = first;

        for (int i = 0; i < count; ++i)
        {
            value = 10 + ((first - 10 + i * step) % 181 + 181) % 181;
            std::array<unsigned char, 64> frame {};
            hooks.getMain (0, frame.data());
            frame[inputLevelByte] = (unsigned char) value;
            hooks.setMain (0, frame.data());
            std::this_thread::sleep_for (std::chrono::milliseconds (periodMs));
        }

        return id + " " + std::to_string (value);
    }

    return id + " error unknown request";
}

void serve (std::string dir, std::string so)
{
    Hooks hooks;
    const auto requestPath = dir + "/request";

    for (bool quit = false; ! quit;)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        std::string line;

        {
            std::ifstream in (requestPath);

            if (! in || ! std::getline (in, line))
                continue;
        }

        std::remove (requestPath.c_str());
        writeReply (dir, execute (hooks, so, line, quit));
    }
}

bool isHostProgram()
{
    char exe[4096] = {};
    const auto n = readlink ("/proc/self/exe", exe, sizeof (exe) - 1);

    if (n <= 0)
        return false;

    const char* named = std::getenv ("KR_UNIT_DRIVER_PROGRAM");
    const std::string program = named != nullptr && *named != 0 ? named : "luasession";
    const std::string path (exe, (size_t) n);
    return path.size() >= program.size() && path.compare (path.size() - program.size(), program.size(), program) == 0;
}

__attribute__ ((constructor)) void startUnitDriver()
{
    const char* dir = std::getenv ("KR_UNIT_DRIVER_DIR");
    const char* so = std::getenv ("KR_UNIT_DRIVER_SO");

    if (dir == nullptr || so == nullptr || ! isHostProgram())
        return;

    // Line by line, so that the check's progress is on record if Ardour crashes.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    std::thread (serve, std::string (dir), std::string (so)).detach();
}
}

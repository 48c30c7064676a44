#pragma once

// The hooks that the simulated-units build exports, found in the loaded library like any other
// symbol: a test plays the units' side through them, and opens the meter area's menus.

#include "hardware/sim/SimulatedUnitsHooks.h"
#include "metering/sim/MenuHooks.h"

#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <thread>

namespace simhooks
{
/** Polls the condition until it holds or timeoutMs passes; returns the condition. For what the
    plug-in's own threads do while no window is open (no host idle runs its messages then). */
inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

/** Every hook of the library at path, which must be loaded already. */
struct Hooks
{
    explicit Hooks (const char* libraryPath)
    {
        handle = dlopen (libraryPath, RTLD_NOW | RTLD_NOLOAD);

        if (handle == nullptr)
            return;

        find (setAttached, "kr_sim_set_attached");
        find (isOpen, "kr_sim_is_open");
        find (setPeriods, "kr_sim_set_frame_periods");
        find (setMoving, "kr_sim_set_moving_readings");
        find (setEcho, "kr_sim_set_echo_mode");
        find (getMain, "kr_sim_get_main_frame");
        find (setMain, "kr_sim_set_main_frame");
        find (sendMain, "kr_sim_send_main_frame");
        find (sendMeter, "kr_sim_send_meter_frame");
        find (reportCount, "kr_sim_output_report_count");
        find (getReport, "kr_sim_get_output_report");
        find (slicesDone, "kr_sim_slices_done");
        find (resetUnit, "kr_sim_reset_unit");
        find (setManualClock, "kr_sim_set_manual_clock");
        find (advanceClock, "kr_sim_advance_clock");
        find (unitNumber, "kr_sim_unit_number");
        find (showMenu, "kr_sim_show_menu_over_history_graph");
        find (dismissMenus, "kr_sim_dismiss_menus");
        find (menuIsOpen, "kr_sim_menu_is_open");
    }

    ~Hooks()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    bool ok() const { return handle != nullptr && complete; }

    /** Waits until everything the units sent so far has been read, handled and answered on the
        plug-in's HID thread; false when that takes longer than timeoutMs. */
    bool settle (int timeoutMs = 10000) const
    {
        const auto target = slicesDone() + 2;
        return waitFor ([&] { return slicesDone() >= target; }, timeoutMs);
    }

    decltype (&kr_sim_set_attached) setAttached = nullptr;
    decltype (&kr_sim_is_open) isOpen = nullptr;
    decltype (&kr_sim_set_frame_periods) setPeriods = nullptr;
    decltype (&kr_sim_set_moving_readings) setMoving = nullptr;
    decltype (&kr_sim_set_echo_mode) setEcho = nullptr;
    decltype (&kr_sim_get_main_frame) getMain = nullptr;
    decltype (&kr_sim_set_main_frame) setMain = nullptr;
    decltype (&kr_sim_send_main_frame) sendMain = nullptr;
    decltype (&kr_sim_send_meter_frame) sendMeter = nullptr;
    decltype (&kr_sim_output_report_count) reportCount = nullptr;
    decltype (&kr_sim_get_output_report) getReport = nullptr;
    decltype (&kr_sim_slices_done) slicesDone = nullptr;
    decltype (&kr_sim_reset_unit) resetUnit = nullptr;
    decltype (&kr_sim_set_manual_clock) setManualClock = nullptr;
    decltype (&kr_sim_advance_clock) advanceClock = nullptr;
    decltype (&kr_sim_unit_number) unitNumber = nullptr;
    decltype (&kr_sim_show_menu_over_history_graph) showMenu = nullptr;
    decltype (&kr_sim_dismiss_menus) dismissMenus = nullptr;
    decltype (&kr_sim_menu_is_open) menuIsOpen = nullptr;

private:
    template <typename F>
    void find (F*& f, const char* name)
    {
        f = reinterpret_cast<F*> (dlsym (handle, name));
        complete = complete && f != nullptr;
    }

    void* handle = nullptr;
    bool complete = true;

    Hooks (const Hooks&) = delete;
    Hooks& operator= (const Hooks&) = delete;
};
}

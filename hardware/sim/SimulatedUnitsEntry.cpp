// The simulated-units build of the plug-in: the process-wide unit manager runs on simulated
// units instead of the hidraw devices. Compiled into that build only; the product never
// contains it, and nothing switches it at run time.

#include "hardware/sim/SimulatedOlvexUnits.h"
#include "hardware/sim/SimulatedUnitsHooks.h"
#include "hardware/HidManager.h"

#if ! KR_SIMULATED_UNITS
# error "This file belongs to the simulated-units build only"
#endif

namespace
{
// The unit index every export takes is the index into this array; each number is handed to
// makeUnit and becomes the unit's own number.
constexpr int builtInUnitNumbers[KR_SIM_NUM_UNITS] = { 0x0A11, 0x0B22 };

// Process-wide state that outlives any one manager: the units are built once, so their settings
// and frames carry over to each manager made later.
struct BuiltInUnits
{
    BuiltInUnits()
    {
        for (int i = 0; i < KR_SIM_NUM_UNITS; ++i)
        {
            // Every unit starts attached and with moving readings.
            units[(size_t) i] = OlvexSimulatedUnits::makeUnit (builtInUnitNumbers[i]);
            attached[(size_t) i] = true;
            moving[(size_t) i] = true;
        }
    }

    // Guards attached, moving, platform and slicesOfGonePlatforms; the exports and the
    // BuiltInPlatform constructor and destructor all take it.
    std::mutex lock;
    std::array<std::shared_ptr<OlvexSimulatedUnits::Unit>, KR_SIM_NUM_UNITS> units;
    std::array<bool, KR_SIM_NUM_UNITS> attached {}, moving {};
    /** The platform of the current manager, while there is one. */
    OlvexSimulatedUnits::Platform* platform = nullptr;
    /** HID thread slices of the platforms that have gone, so the count never goes back. */
    std::uint64_t slicesOfGonePlatforms = 0;
};

// A function-local static, built on its first use.
BuiltInUnits& builtIn()
{
    static BuiltInUnits b;
    return b;
}

/** Tells the units' holder when the manager that runs on it goes. */
class BuiltInPlatform : public OlvexSimulatedUnits::Platform
{
public:
    // Replays the stored choices onto the new platform under b.lock: every unit gets its moving
    // setting, only attached units are attached, and then this platform becomes the current one.
    BuiltInPlatform()
    {
        auto& b = builtIn();
        const std::lock_guard<std::mutex> sl (b.lock);

        for (size_t i = 0; i < b.units.size(); ++i)
        {
            setMovingReadings (b.units[i], builtInUnitNumbers[i], b.moving[i]);

            if (b.attached[i])
                attach (b.units[i]);
        }

        b.platform = this;
    }

    // Clears the pointer only if it still names this platform, and adds this platform's slices to
    // the running total so kr_sim_slices_done never goes down.
    ~BuiltInPlatform() override
    {
        auto& b = builtIn();
        const std::lock_guard<std::mutex> sl (b.lock);

        if (b.platform == this)
            b.platform = nullptr;

        b.slicesOfGonePlatforms += getSlicesDone();
    }
};

// Null for an index outside 0 to KR_SIM_NUM_UNITS - 1; otherwise the shared unit held by
// builtIn(), whatever platform is current.
OlvexSimulatedUnits::Unit* unitAt (int index)
{
    if (index < 0 || index >= KR_SIM_NUM_UNITS)
        return nullptr;

    return builtIn().units[(size_t) index].get();
}

/** The manual clock of kr_sim_set_manual_clock. */
std::atomic<juce::int64> manualNowMs { 0 };

juce::int64 readManualClock() noexcept
{
    // Stands in for the counter that kr::clock reads, with its width.
    return manualNowMs.load();
}

// Runs during static initialisation, installing a factory that hands each new manager a
// BuiltInPlatform.
const bool installed = [] {
    OlvexHidManager::setPlatformFactory ([] { return std::make_unique<BuiltInPlatform>(); });
    return true;
}();
}

//==============================================================================
extern "C"
{
    KR_SIM_EXPORT int kr_sim_unit_count()
    {
        // Names installed so the variable counts as used.
        juce::ignoreUnused (installed);
        return KR_SIM_NUM_UNITS;
    }

    KR_SIM_EXPORT int kr_sim_unit_number (int unit)
    {
        // -1 for an index outside the built-in units.
        return unit >= 0 && unit < KR_SIM_NUM_UNITS ? builtInUnitNumbers[unit] : -1;
    }

    KR_SIM_EXPORT void kr_sim_set_attached (int unit, int attached)
    {
        if (unitAt (unit) == nullptr)
            return;

        auto& b = builtIn();
        const std::lock_guard<std::mutex> sl (b.lock);
        // The choice is stored even with no platform, so the next BuiltInPlatform applies it when
        // it is built.
        b.attached[(size_t) unit] = attached != 0;

        if (b.platform != nullptr)
        {
            if (attached != 0)
                b.platform->attach (b.units[(size_t) unit]);
            else
                b.platform->detach (b.units[(size_t) unit]);
        }
    }

    KR_SIM_EXPORT int kr_sim_is_open (int unit)
    {
        auto* u = unitAt (unit);
        // 0 for a bad index as well as for a unit that is not open.
        return u != nullptr && u->isOpen() ? 1 : 0;
    }

    KR_SIM_EXPORT void kr_sim_set_frame_periods (int unit, int mainMs, int meterMs)
    {
        if (auto* u = unitAt (unit))
        {
            // Set on the unit itself, so the periods persist through later managers, which share
            // the same unit objects.
            u->setMainFramePeriodMs (mainMs);
            u->setMeterFramePeriodMs (meterMs);
        }
    }

    KR_SIM_EXPORT void kr_sim_set_moving_readings (int unit, int moving)
    {
        if (unitAt (unit) == nullptr)
            return;

        auto& b = builtIn();
        const std::lock_guard<std::mutex> sl (b.lock);
        // Like attached, the flag is stored for later platforms and applied at once to the current
        // one.
        b.moving[(size_t) unit] = moving != 0;

        if (b.platform != nullptr)
            b.platform->setMovingReadings (b.units[(size_t) unit], builtInUnitNumbers[unit], moving != 0);
    }

    KR_SIM_EXPORT void kr_sim_set_echo_mode (int unit, int mode)
    {
        using Mode = OlvexSimulatedUnits::Unit::EchoMode;

        // 1 selects ignore, 2 applyLate, and any other value apply.
        if (auto* u = unitAt (unit))
            u->setEchoMode (mode == 1 ? Mode::ignore : mode == 2 ? Mode::applyLate
                                                                 : Mode::apply);
    }

    KR_SIM_EXPORT void kr_sim_get_main_frame (int unit, unsigned char* frame64)
    {
        // A bad index or a null buffer leaves the buffer untouched; otherwise the whole frame is
        // copied, so the buffer must hold f.size() bytes.
        if (auto* u = unitAt (unit); u != nullptr && frame64 != nullptr)
        {
            const auto f = u->getMainFrame();
            std::memcpy (frame64, f.data(), f.size());
        }
    }

    KR_SIM_EXPORT void kr_sim_set_main_frame (int unit, const unsigned char* frame64)
    {
        if (auto* u = unitAt (unit); u != nullptr && frame64 != nullptr)
        {
            OlvexSimulatedUnits::Unit::Frame f;
            // f starts uninitialised; the memcpy fills all of it from the caller's buffer.
            std::memcpy (f.data(), frame64, f.size());
            u->setMainFrame (f);
        }
    }

    KR_SIM_EXPORT void kr_sim_set_meter_frame (int unit, const unsigned char* frame64)
    {
        if (auto* u = unitAt (unit); u != nullptr && frame64 != nullptr)
        {
            OlvexSimulatedUnits::Unit::Frame f;
            std::memcpy (f.data(), frame64, f.size());
            u->setMeterFrame (f);
        }
    }

    KR_SIM_EXPORT int kr_sim_send_main_frame (int unit)
    {
        auto* u = unitAt (unit);
        // 1 only when the unit exists and sendMainFrame reported success.
        return u != nullptr && u->sendMainFrame() ? 1 : 0;
    }

    KR_SIM_EXPORT int kr_sim_send_meter_frame (int unit)
    {
        auto* u = unitAt (unit);
        return u != nullptr && u->sendMeterFrame() ? 1 : 0;
    }

    KR_SIM_EXPORT int kr_sim_output_report_count (int unit)
    {
        auto* u = unitAt (unit);
        return u != nullptr ? u->getNumOutputReports() : 0;
    }

    KR_SIM_EXPORT int kr_sim_get_output_report (int unit, int report, unsigned char* buffer, int capacity)
    {
        auto* u = unitAt (unit);

        if (u == nullptr || buffer == nullptr)
            return -1;

        const auto reports = u->getOutputReports();

        if (report < 0 || report >= (int) reports.size())
            return -1;

        const auto& r = reports[(size_t) report];
        // Copies at most capacity bytes but returns the report's full length, so the caller can
        // spot a cut: a 64-byte report into capacity 16 copies 16 and returns 64.
        const auto n = juce::jmin ((int) r.size(), capacity);
        std::memcpy (buffer, r.data(), (size_t) n);
        return (int) r.size();
    }

    KR_SIM_EXPORT void kr_sim_clear_output_reports (int unit)
    {
        if (auto* u = unitAt (unit))
            u->clearOutputReports();
    }

    KR_SIM_EXPORT unsigned long long kr_sim_slices_done (void)
    {
        auto& b = builtIn();
        const std::lock_guard<std::mutex> sl (b.lock);
        // Gone platforms' slices plus the current platform's, read under one lock so a platform
        // cannot leave between the two reads.
        return b.slicesOfGonePlatforms + (b.platform != nullptr ? b.platform->getSlicesDone() : 0);
    }

    KR_SIM_EXPORT void kr_sim_reset_unit (int unit)
    {
        if (auto* u = unitAt (unit))
        {
            // The meter frame, attached flag and moving-readings flag are left as they were.
            u->setEchoMode (OlvexSimulatedUnits::Unit::EchoMode::apply);
            u->setMainFrame (OlvexSimulatedUnits::initialMainFrame (builtInUnitNumbers[unit]));
            u->setMainFramePeriodMs (OlvexSimulatedUnits::mainFramePeriodMs);
            u->setMeterFramePeriodMs (OlvexSimulatedUnits::meterFramePeriodMs);
            u->clearOutputReports();
        }
    }

    KR_SIM_EXPORT void kr_sim_set_manual_clock (int manual)
    {
        if (manual != 0)
        {
            // Starts where the real clock stands, so deadlines already set keep their distance.
            manualNowMs.store (kr::clock::nowMs());
            // From here on, kr::clock reads manualNowMs through readManualClock.
            kr::clock::setSource (&readManualClock);
        }
        else
        {
            // nullptr hands kr::clock back its real counter.
            kr::clock::setSource (nullptr);
        }
    }

    KR_SIM_EXPORT void kr_sim_advance_clock (long long ms)
    {
        manualNowMs.fetch_add ((juce::int64) ms);
        // Notifies after the add, so timers that recheck their deadlines see the new time.
        kr::clock::notifyMoved();
    }
}

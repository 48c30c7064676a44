#pragma once

// What the simulated-units build of the plug-in exports besides the VST 2 entry point, so that a
// test host can act as the units' side: plug and unplug them, change their settings, send their
// frames and read what the plug-in answered. Plain C, found with dlsym; unit is 0 or 1.

#define KR_SIM_NUM_UNITS 2
#define KR_SIM_EXPORT __attribute__ ((visibility ("default")))

#ifdef __cplusplus
extern "C"
{
#endif

    KR_SIM_EXPORT int kr_sim_unit_count (void);
    KR_SIM_EXPORT int kr_sim_unit_number (int unit);
    /** Attached units appear to the plug-in; the choice holds for managers made later as well. */
    KR_SIM_EXPORT void kr_sim_set_attached (int unit, int attached);
    KR_SIM_EXPORT int kr_sim_is_open (int unit);
    /** 0 stops a unit's own frames; the test then sends them. */
    KR_SIM_EXPORT void kr_sim_set_frame_periods (int unit, int mainMs, int meterMs);
    KR_SIM_EXPORT void kr_sim_set_moving_readings (int unit, int moving);
    /** 0 the unit takes what it is sent, 1 it ignores it, 2 it takes it one main frame late. */
    KR_SIM_EXPORT void kr_sim_set_echo_mode (int unit, int mode);
    KR_SIM_EXPORT void kr_sim_get_main_frame (int unit, unsigned char* frame64);
    KR_SIM_EXPORT void kr_sim_set_main_frame (int unit, const unsigned char* frame64);
    KR_SIM_EXPORT void kr_sim_set_meter_frame (int unit, const unsigned char* frame64);
    KR_SIM_EXPORT int kr_sim_send_main_frame (int unit);
    KR_SIM_EXPORT int kr_sim_send_meter_frame (int unit);
    KR_SIM_EXPORT int kr_sim_output_report_count (int unit);
    /** Copies report number report (report ID byte first) and returns its full length; -1 if none. */
    KR_SIM_EXPORT int kr_sim_get_output_report (int unit, int report, unsigned char* buffer, int capacity);
    KR_SIM_EXPORT void kr_sim_clear_output_reports (int unit);
    /** Slices of the HID thread finished so far, counted on across managers. A frame sent before
        slice n began has been read, handled and answered once n slices are done: two slices more
        than now tell a test that everything it sent has been handled. */
    KR_SIM_EXPORT unsigned long long kr_sim_slices_done (void);
    /** Back to the unit's first settings, own frame rates, echo on, no recorded reports. */
    KR_SIM_EXPORT void kr_sim_reset_unit (int unit);

    /** The plug-in's clock (what its timed behaviour reads: connect attempts, repeats, gesture
        ends) stands still from now on and moves only by kr_sim_advance_clock; 0 gives the real
        clock back. */
    KR_SIM_EXPORT void kr_sim_set_manual_clock (int manual);
    /** Moves the manual clock on by ms. The plug-in's timers that wait for a deadline by it
        check it on the plug-in's message thread, at its next messages, not when their real
        interval ends. */
    KR_SIM_EXPORT void kr_sim_advance_clock (long long ms);

#ifdef __cplusplus
}
#endif

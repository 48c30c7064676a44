#pragma once

// What the simulated-units build exports for tests of the meter area in a host: a pop-up menu
// opened over the history graph, as the window's menus will open over it. Plain C, found with
// dlsym; every call only posts its work to the plug-in's message thread.

#define KR_SIM_MENU_EXPORT __attribute__ ((visibility ("default")))

#ifdef __cplusplus
extern "C"
{
#endif

    /** Opens a small pop-up menu whose top-left corner lies at the centre of the open window's
        history graph. Returns 1 once the request is posted. */
    KR_SIM_MENU_EXPORT int kr_sim_show_menu_over_history_graph (void);

    /** Closes every pop-up menu the plug-in shows. */
    KR_SIM_MENU_EXPORT void kr_sim_dismiss_menus (void);

    /** 1 while a pop-up menu of the plug-in is open, else 0 (read on the message thread's last
        pass). */
    KR_SIM_MENU_EXPORT int kr_sim_menu_is_open (void);

#ifdef __cplusplus
}
#endif

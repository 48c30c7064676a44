#!/usr/bin/env bash
# Installs what is needed, builds the plug-in, installs it for this user (~/.vst) and opens it
# in the project's VST 2 test host. Without a display, the window runs under Xvfb for a few
# seconds and a screenshot is saved instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

if [ "${1:-}" = "--simulated" ]; then
    # The same plug-in on two simulated units: a fixture, run from the build folder only.
    ninja -C build KrOlvexSim_VST kr-vsthost
    sim="build/KrOlvexSim_artefacts/RelWithDebInfo/VST/libKrOlvexSim.so"
    if [ -n "${DISPLAY:-}" ]; then
        # Two units and no unit number stored: the device selector opens by itself.
        exec build/tools/vsthost/kr-vsthost "$sim"
    fi
    # Nobody can choose in the selector here: one unit, which the plug-in links by itself.
    shot="$PWD/build/kr-olvex-simulated-window.png"
    xvfb-run -a -s "-screen 0 1024x768x24" build/tools/vsthost/kr-vsthost "$sim" --sim-units 1 --seconds 4 --screenshot "$shot"
    echo "no display: the window ran under Xvfb with one simulated unit; screenshot saved to $shot"
    exit 0
fi

ninja -C build KrOlvex_VST kr-vsthost

so="build/KrOlvex_artefacts/RelWithDebInfo/VST/libKrOlvex.so"
mkdir -p "$HOME/.vst"
install -m 0755 "$so" "$HOME/.vst/KrOlvex.so"
echo "installed $HOME/.vst/KrOlvex.so"

if [ -n "${DISPLAY:-}" ]; then
    exec build/tools/vsthost/kr-vsthost "$HOME/.vst/KrOlvex.so"
else
    shot="$PWD/build/kr-olvex-window.png"
    xvfb-run -a -s "-screen 0 1024x768x24" build/tools/vsthost/kr-vsthost "$HOME/.vst/KrOlvex.so" --seconds 3 --screenshot "$shot"
    echo "no display: the window ran under Xvfb; screenshot saved to $shot"
fi

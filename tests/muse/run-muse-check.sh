#!/usr/bin/env bash
# The plug-in in MusE 4 from Debian, on JACK's dummy driver under Xvfb: tests/muse/MuseCheck.py
# runs MusE twice on a project with the simulated-units build on one track, INPUT's automation in
# Touch and then in Write, moves INPUT on the simulated unit (the preloaded unit driver of the
# Ardour check) and with the pointer in the plug-in's window while JACK's transport rolls, and
# checks that MusE records the moves, JACK's transport keeps moving, and MusE saves, quits and does
# not crash. Two more runs put the build on two tracks, the first one's window open (the second
# one's closed, then open), remove the second one's through its effect rack's menu while the
# transport rolls (MusE closes it on its audio thread while its GUI thread waits) and check that
# MusE still saves and quits. Everything lives in a scratch folder (projects, MusE's configuration and plug-in
# cache); MusE's LXVST path holds only that build.
#
# Usage: tests/muse/run-muse-check.sh [build folder]   (default: build)
# Needs the targets KrOlvexSim_VST and kr_ardour_unit_driver built, and Debian's packages muse,
# jackd2, xvfb, xdotool. Exit status 0 when every check passed, 1 when one failed, MusE hung or
# crashed, 2 when it could not run (a program or the build missing).
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd) || { echo "muse check: no build folder ${1:-$root/build}"; exit 2; }

for program in muse jackd Xvfb xdotool /usr/bin/python3; do
    if ! command -v "$program" > /dev/null; then
        echo "muse check: $program is missing (Debian packages muse, jackd2, xvfb, xdotool, python3)"
        exit 2
    fi
done

so=$(find "$build" -path '*KrOlvexSim_artefacts*' -name 'libKrOlvexSim.so' -print -quit)
driver="$build/tests/libkr_ardour_unit_driver.so"

if [ -z "$so" ] || [ ! -f "$driver" ]; then
    echo "muse check: build KrOlvexSim_VST and kr_ardour_unit_driver in $build first"
    exit 2
fi

# A JACK server of the check's own, beside any other on the machine.
export JACK_DEFAULT_SERVER="kr-muse-check-$$" JACK_NO_AUDIO_RESERVATION=1

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kr-muse-check.XXXXXX")
mkdir -p "$scratch/home" "$scratch/lxvst" "$scratch/none"
cp "$so" "$scratch/lxvst/libKrOlvexSim.so"

# Whatever the check started and still runs when it ends (a hung MusE holds JACK and X) is ended
# here by process group, should the Python side not have done it; never this script's own group.
cleanup() {
    local own
    own=$(ps -o pgid= -p $$ | tr -d ' ')
    if [ -f "$scratch/pids" ]; then
        while read -r pid; do
            [ "$pid" != "$own" ] && kill -KILL -- "-$pid" 2> /dev/null
        done < "$scratch/pids"
    fi
    # JACK's sockets and semaphores of the check's server (the check's own client never closes:
    # with a stuck server, closing would wait for it).
    rm -f "/dev/shm/jack_$JACK_DEFAULT_SERVER"_* /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_*
    [ -n "${KR_KEEP_SCRATCH:-}" ] || rm -rf "$scratch"
}
trap cleanup EXIT

# MusE's configuration and plug-in cache go to the scratch folder, never the user's; it reads
# Linux VST plug-ins from the one folder and no other kind.
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_CACHE_HOME="$scratch/home/.cache"
export XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_RUNTIME_DIR="$scratch/home/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export LXVST_PATH="$scratch/lxvst" VST_PATH="$scratch/none" LADSPA_PATH="$scratch/none" DSSI_PATH="$scratch/none" LV2_PATH="$scratch/none"
unset DISPLAY

timeout --kill-after=10 240 /usr/bin/python3 "$root/tests/muse/MuseCheck.py" "$scratch" "$scratch/lxvst" "$driver" \
    > "$scratch/out.log" 2>&1
status=$?
cat "$scratch/out.log"

if [ $status -eq 124 ] || [ $status -eq 137 ]; then
    echo "muse check: did not finish within 240 s"
    for log in "$scratch"/muse-*.log; do
        [ -f "$log" ] && { echo "--- $(basename "$log") (last lines)"; tail -n 20 "$log"; }
    done
    exit 1
fi

if [ $status -ne 0 ] || ! grep -q "^MUSE CHECK: PASS" "$scratch/out.log"; then
    for log in "$scratch"/muse-*.log "$scratch"/jackd.log; do
        [ -f "$log" ] && { echo "--- $(basename "$log") (last lines)"; tail -n 20 "$log"; }
    done
    echo "muse check: failed (exit status $status)"
    exit 1
fi

echo "muse check: passed"

#!/usr/bin/env bash
# The plug-in in Ardour 7 from Debian, headless: ardour7-lua with the dummy backend runs
# tests/ardour/AutomationCheck.lua against the simulated-units build, linked to a simulated unit
# whose side the preloaded kr_ardour_unit_driver plays. Everything lives in a scratch folder
# (session, Ardour's configuration and caches); Ardour's LXVST path holds only that build.
#
# Usage: tests/ardour/run-ardour-check.sh [build folder]   (default: build)
# Needs the targets KrOlvexSim_VST and kr_ardour_unit_driver built, and Debian's ardour package.
# Exit status 0 when every check passed, 1 when one failed or Ardour crashed, 2 when it could
# not run (Ardour or the build missing).
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd) || { echo "ardour check: no build folder ${1:-$root/build}"; exit 2; }

if ! command -v ardour7-lua > /dev/null; then
    echo "ardour check: ardour7-lua is missing (Debian package ardour)"
    exit 2
fi

so=$(find "$build" -path '*KrOlvexSim_artefacts*' -name 'libKrOlvexSim.so' -print -quit)
driver="$build/tests/libkr_ardour_unit_driver.so"

if [ -z "$so" ] || [ ! -f "$driver" ]; then
    echo "ardour check: build KrOlvexSim_VST and kr_ardour_unit_driver in $build first"
    exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kr-ardour-check.XXXXXX")
trap '[ -n "${KR_KEEP_SCRATCH:-}" ] || rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/lxvst" "$scratch/driver"
cp "$so" "$scratch/lxvst/libKrOlvexSim.so"
# Ardour takes a cached scan only when it is newer than the plug-in, to the second.
touch -d '1 minute ago' "$scratch/lxvst/libKrOlvexSim.so"

# Ardour's configuration, plug-in cache and scan log go to the scratch folder, never the user's.
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_CACHE_HOME="$scratch/home/.cache"
export XDG_DATA_HOME="$scratch/home/.local/share"

# Without a network namespace of its own when the system allows one: nothing here needs a network.
isolate=()
if [ -z "${KR_NO_UNSHARE:-}" ] && unshare --net --map-root-user true 2> /dev/null; then
    isolate=(unshare --net --map-root-user)
fi

# The session program reads VST 2 plug-ins from the scan cache only: scan the one build first.
if ! LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 "${isolate[@]}" /usr/lib/ardour7/ardour-vst-scanner \
        "$scratch/lxvst/libKrOlvexSim.so" > "$scratch/scan.log" 2>&1; then
    cat "$scratch/scan.log"
    echo "ardour check: the plug-in scan failed"
    exit 1
fi

KR_UNIT_DRIVER_DIR="$scratch/driver" KR_UNIT_DRIVER_SO="$scratch/lxvst/libKrOlvexSim.so" LD_PRELOAD="$driver" \
    timeout --kill-after=10 180 "${isolate[@]}" ardour7-lua "$root/tests/ardour/AutomationCheck.lua" \
        "$scratch/session" "$scratch/lxvst" "$scratch/driver" > "$scratch/out.log" 2>&1
status=$?

grep -v -e "^Butler drops pool trash" -e "Falling back to Reasonable Synth" "$scratch/out.log"

if [ $status -eq 124 ] || [ $status -eq 137 ]; then
    echo "ardour check: Ardour did not finish within 180 s"
    exit 1
fi

if [ $status -gt 128 ]; then
    echo "ardour check: Ardour ended on signal $((status - 128))"
    exit 1
fi

if [ $status -ne 0 ] || ! grep -q "^ARDOUR CHECK: PASS" "$scratch/out.log"; then
    echo "ardour check: failed (exit status $status)"
    exit 1
fi

echo "ardour check: passed"

#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the tests (under Xvfb, which the editor
# tests need). Extra arguments go to ctest. KR_BUILD_DIR and KR_CMAKE_ARGS choose another build,
# for instance a sanitizer build: KR_BUILD_DIR=build-asan KR_CMAKE_ARGS=-DKR_SANITIZE=address\;undefined
#
# Every test runs once and a failure fails the run, with one exception: the end-to-end tests
# through the test host (label "wallclock") follow the plug-in's real timers and threads from
# outside the process, so a failed one is run again, up to twice, and every retry is printed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
build="${KR_BUILD_DIR:-build}"
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja ${KR_CMAKE_ARGS:-}
ninja -C "$build"
cd "$build"

jobs="${KR_TEST_JOBS:-$(nproc)}"
run() { xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$jobs" "$@"; }

status=0
run -LE wallclock "$@" || status=1

if ! run -L wallclock "$@"; then
    for retry in 1 2; do
        echo "=== retry $retry of the failed wall-clock tests:"
        sed 's/^[0-9]*:/    /' Testing/Temporary/LastTestsFailed.log
        if run -L wallclock --rerun-failed "$@"; then
            break
        fi
        [ "$retry" -eq 2 ] && status=1
    done
fi

exit "$status"

#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the tests (under Xvfb, which the editor
# tests need). Extra arguments go to ctest. KR_BUILD_DIR and KR_CMAKE_ARGS choose another build,
# for instance a sanitizer build: KR_BUILD_DIR=build-asan KR_CMAKE_ARGS=-DKR_SANITIZE=address\;undefined
#
# Every test runs once, and a failure fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
build="${KR_BUILD_DIR:-build}"
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja ${KR_CMAKE_ARGS:-}
ninja -C "$build"
cd "$build"

jobs="${KR_TEST_JOBS:-$(nproc)}"
# -noreset: by default the X server resets whenever its last client leaves, which happens between
# two test programs; a program connecting during that reset loses its connection mid-write (a
# window test died of SIGPIPE at its start).
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j"$jobs" "$@"

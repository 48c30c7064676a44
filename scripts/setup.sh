#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run. Needs root (or sudo).
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config git
    clang-14 libclang-rt-14-dev
    # JUCE 7 (its Debian package pulls in the X11, freetype, GL, ALSA... headers) and the VST 2 ABI
    juce-modules-source fst-dev
    # hardware link on Linux
    libudev-dev
    # the oldest state chunk format is XML, read with expat
    libexpat1-dev
    # tests and benchmarks (the IEM plug-in suite: a JUCE plug-in from Debian that the host
    # benchmark loads beside ours)
    libgtest-dev libgmock-dev libbenchmark-dev iem-plugin-suite-vst
    # the test host's window and screenshots, and a display for CI
    libx11-dev libxtst-dev libpng-dev xvfb xauth
    # the window's typeface
    fonts-lato
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all packages present"
    exit 0
fi

echo "setup: installing ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"

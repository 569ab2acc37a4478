#!/usr/bin/env bash
# Installs the Debian packages that Korvendel needs:
#   bash scripts/setup-deps.sh          what building and installing the plug-in needs
#   bash scripts/setup-deps.sh test     that and what the test build and the test suite need
# Idempotent: when every package of the set is already installed it returns at once.
set -euo pipefail

set_name=${1:-build}

# The plug-in alone: the compiler and build tools and JUCE (whose Linux code needs the ALSA,
# FreeType, fontconfig, X11 and curl headers).
build_packages=(
  cmake ninja-build g++ pkg-config
  juce-modules-source
  libasound2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
  libcurl4-openssl-dev
)

# The test build and its run: GoogleTest, FFTW (the reference the splice transforms are compared
# with), SoundTouch (the yardstick of the processor benchmark, which the test build compiles too),
# the Carlito font, a virtual X display for the tests that open windows and X11's test extension
# through which they click and type, Ardour for the tests in its headless session tool, and the
# developer's git and ccache.
test_packages=(
  libgtest-dev googletest
  libfftw3-dev
  libsoundtouch-dev
  fonts-crosextra-carlito
  xvfb xauth libxtst-dev
  ardour
  git ccache
)

case "$set_name" in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup-deps: all packages for the $set_name set present"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "setup-deps: installing ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"

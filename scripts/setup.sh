#!/usr/bin/env bash
# Installs everything the build and the tests need from Debian's packages,
# then cross-builds the Windows-only libraries. Safe to run any number of
# times: when all is in place it only asks dpkg and returns in about a second.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
source "${repo}/scripts/lib/packages.sh"

packages=(
  # Native build and tests
  cmake ninja-build g++ clang clang-format libclang-rt-14-dev lld
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev unicode-data libfmt-dev nlohmann-json3-dev libyaml-cpp-dev libstemmer-dev
  python3 git
  # Measuring: GNU time for tools/perf/peak_memory.py, valgrind for word_cost.py
  time valgrind
  # Windows build: cross compiler, and the tools that cross-build libraries
  # from Debian's source packages (apt-get source, the snowball compiler)
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  dpkg-dev make perl xz-utils
  # The Windows installer
  nsis
  # Running Windows programs: Wine on a virtual X display, keystroke driver.
  # Recommends stay out (they pull in multimedia stacks); Wine's X11 driver
  # loads these X extension libraries at run time, and menus need its fonts.
  wine wine64 fonts-wine xvfb xdotool x11-utils x11-xkb-utils
  libxcomposite1 libxcursor1 libxfixes3 libxi6 libxinerama1 libxrandr2 libxrender1
)

mapfile -t missing < <(missing_packages "${packages[@]}")
if ((${#missing[@]} > 0)); then
  # deb-src entries now, so the cross-build step needs no second update.
  ensure_deb_src
  apt_update
  apt_install "${missing[@]}"
fi

"${repo}/scripts/build-win-deps.sh"

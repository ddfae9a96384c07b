#!/usr/bin/env bash
# Cross-compiles the libraries that the Windows build needs but Debian ships
# only for Linux (yaml-cpp, fmt and Snowball's libstemmer) from Debian's
# source packages, at the versions of the installed native -dev packages, so
# both builds run the same library code. The result goes to .deps/mingw64 (or
# $TAVO_WIN_DEPS_PREFIX): lib/, include/ and the CMake packages of yaml-cpp
# and fmt.
#
# A stamp keyed on the source versions, this recipe and the cross compiler
# makes a repeated run a no-op. Called by setup.sh, which installs the tools.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
source "${repo}/scripts/lib/packages.sh"

prefix=${TAVO_WIN_DEPS_PREFIX:-${repo}/.deps/mingw64}
work="${prefix}.work"
triple=x86_64-w64-mingw32
cross_cc=${triple}-gcc-posix
cross_ar=${triple}-ar
# Bump when the build steps below change, so existing caches are rebuilt.
recipe=2

source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
yaml_version=$(source_version libyaml-cpp-dev)
fmt_version=$(source_version libfmt-dev)
snowball_version=$(source_version libstemmer-dev)
stamp_file="${prefix}/.tavo-deps-stamp"
wanted_stamp="recipe ${recipe}; yaml-cpp ${yaml_version}; fmtlib ${fmt_version}; snowball ${snowball_version}; $(${cross_cc} -dumpfullversion)"

stamp_is_current() { [[ -f ${stamp_file} && $(<"${stamp_file}") == "${wanted_stamp}" ]]; }
stamp_is_current && exit 0

# Two setups at once (two terminals, parallel CI jobs) must not build into
# the same folders.
mkdir -p "$(dirname "${prefix}")"
exec 9>"${prefix}.lock"
flock 9
stamp_is_current && exit 0

# Runs a command with its output in a log that is shown only on failure.
run_logged() {
  local log=$1
  shift
  if ! "$@" >>"${log}" 2>&1; then
    echo "error: '$*' failed; its output:" >&2
    tail -n 60 "${log}" >&2
    return 1
  fi
}

# Unpacks Debian's source package $1 at version $2 (or, when the archive no
# longer has that version, at the newest one it offers) and prints its folder.
fetch_source() {
  local name=$1 version=$2 dest="${work}/src/$1"
  rm -rf "${dest}"
  mkdir -p "${dest}"
  local log="${work}/${name}-source.log"
  if ! (cd "${dest}" && apt-get source -q --only-source "${name}=${version}") >"${log}" 2>&1; then
    echo "warning: ${name} ${version} is not in the source lists; using the newest available" >&2
    rm -rf "${dest:?}"/*
    (cd "${dest}" && run_logged "${log}" apt-get source -q --only-source "${name}") >&2
  fi
  find "${dest}" -mindepth 1 -maxdepth 1 -type d -print -quit
}

# apt-get source needs deb-src entries and fresh source lists.
prepare_source_lists() {
  ensure_deb_src
  local name version
  for pair in "yaml-cpp ${yaml_version}" "fmtlib ${fmt_version}" "snowball ${snowball_version}"; do
    read -r name version <<<"${pair}"
    if [[ ${TAVO_DEB_SRC_ADDED} -eq 1 ]] ||
      ! apt-cache showsrc --only-source "${name}" 2>/dev/null | grep -qx "Version: ${version}"; then
      apt_update
      return
    fi
  done
}

# Builds and installs a CMake project as a static library; $1 names it,
# $2 is its source folder, the rest are its options.
build_cmake_project() {
  local name=$1 src=$2
  shift 2
  local build="${work}/build/${name}" log="${work}/${name}-build.log"
  run_logged "${log}" cmake -S "${src}" -B "${build}" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="${repo}/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="${staging}" \
    -DBUILD_SHARED_LIBS=OFF \
    "$@"
  run_logged "${log}" cmake --build "${build}" -j 2
  run_logged "${log}" cmake --install "${build}"
}

# Snowball's source holds the algorithms in its own language: build the
# snowball compiler natively, let it generate libstemmer's C sources (the
# package's makefile names them), then compile those with the cross compiler.
build_libstemmer() {
  local src=$1 log="${work}/snowball-build.log" objects="${work}/build/libstemmer"
  local list_rule="${work}/list-sources.mk"
  # shellcheck disable=SC2016 # make expands these
  printf '%s\n' 'tavo-list-sources: ; @echo $(LIBSTEMMER_SOURCES) $(RUNTIME_SOURCES) $(C_LIB_SOURCES)' \
    >"${list_rule}"
  run_logged "${log}" make -C "${src}" -j 2 snowball
  local sources
  sources=$(make -s -C "${src}" -f GNUmakefile -f "${list_rule}" tavo-list-sources)
  # shellcheck disable=SC2086 # the list is a whitespace-separated file list
  run_logged "${log}" make -C "${src}" -j 2 ${sources} libstemmer/modules.h

  mkdir -p "${objects}"
  # shellcheck disable=SC2016 # expanded by the inner shell
  run_logged "${log}" xargs -n 1 -P 2 sh -c \
    '"$0" -O2 -I"$1/include" -c "$1/$3" -o "$2/$(basename "$3" .c).o"' \
    "${cross_cc}" "${src}" "${objects}" <<<"$(tr ' ' '\n' <<<"${sources}")"
  mkdir -p "${staging}/lib" "${staging}/include"
  run_logged "${log}" "${cross_ar}" rcs "${staging}/lib/libstemmer.a" "${objects}"/*.o
  cp "${src}/include/libstemmer.h" "${staging}/include/"
}

echo "setup: cross-building yaml-cpp ${yaml_version}, fmt ${fmt_version} and libstemmer ${snowball_version} for Windows"
started=${SECONDS}
rm -rf "${work}"
mkdir -p "${work}"
prepare_source_lists
staging="${prefix}.new"
rm -rf "${staging}"
build_cmake_project yaml-cpp "$(fetch_source yaml-cpp "${yaml_version}")" \
  -DYAML_BUILD_SHARED_LIBS=OFF -DYAML_CPP_BUILD_TESTS=OFF -DYAML_CPP_BUILD_TOOLS=OFF
build_cmake_project fmt "$(fetch_source fmtlib "${fmt_version}")" \
  -DFMT_TEST=OFF -DFMT_DOC=OFF -DFMT_INSTALL=ON
build_libstemmer "$(fetch_source snowball "${snowball_version}")"

# Swap the finished tree in whole, so an interrupted build never leaves a
# half-filled prefix behind a valid stamp.
printf '%s\n' "${wanted_stamp}" >"${staging}/.tavo-deps-stamp"
rm -rf "${prefix}"
mv "${staging}" "${prefix}"
rm -rf "${work}"
echo "setup: Windows libraries ready in ${prefix} ($((SECONDS - started)) s)"

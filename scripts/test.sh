#!/usr/bin/env bash
# Runs every test, in the order that fails fastest: installs what is missing,
# checks formatting, layering and naming, then builds and tests the native
# build, the sanitizer builds and the Windows build (its tests under Wine).
# Stops at the first failing stage and ends with a summary of each stage's
# duration.
#
# TAVO_JOBS sets the build and test parallelism (default 2).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "${repo}"
jobs=${TAVO_JOBS:-2}

summary=()
total_started=${SECONDS}

print_summary() {
  echo
  echo "==> summary"
  printf '  %s\n' "${summary[@]}"
  printf '  %-26s %5d s\n' "total" $((SECONDS - total_started))
}

# run_stage NAME COMMAND...: the command must report failure through its
# exit status (stages chain their steps with &&).
run_stage() {
  local name=$1
  shift
  echo
  echo "==> ${name}"
  local started=${SECONDS} status=0
  "$@" || status=$?
  local line
  line=$(printf '%-26s %5d s' "${name}" $((SECONDS - started)))
  if ((status != 0)); then
    summary+=("${line}  FAILED (status ${status})")
    print_summary
    exit "${status}"
  fi
  summary+=("${line}  ok")
}

# Configure, build and test one preset; extra arguments go to ctest.
preset() {
  local name=$1
  shift
  cmake --preset "${name}" --log-level=WARNING &&
    cmake --build --preset "${name}" -j "${jobs}" &&
    ctest --preset "${name}" -j "${jobs}" "$@"
}

# The checks' own rules on small trees, then the structure of this one.
layer_check() {
  python3 -m unittest discover --start-directory scripts/tests --quiet &&
    python3 scripts/check_layers.py
}

run_stage "setup" scripts/setup.sh
run_stage "format check" scripts/format.sh --check
run_stage "layer check" layer_check
run_stage "naming check" python3 scripts/check_naming.py
run_stage "linux" preset linux
run_stage "asan (address, undefined)" preset asan
# The ICU comparison is single-threaded, so ThreadSanitizer has nothing to
# check there, and it makes it the slowest test of the build (over a minute).
run_stage "tsan (thread)" preset tsan --exclude-regex '^unicode_icu_tests$'
# A short bounded run of every fuzz target (TAVO_FUZZ_SECONDS each).
run_stage "fuzz" scripts/fuzz.sh
run_stage "windows (Wine)" preset windows
print_summary

#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset, clang with ASan and UBSan) and
# runs each for a short bounded time, starting from its seed corpus in
# tests/fuzz/corpus/<name>/ when there is one. New inputs go to a scratch
# copy, so the committed seeds stay as they are.
#
# The targets (tests/fuzz): config.yaml, exceptions.json, the detector on
# the built-in word lists, key sequences through the engine into a simulated
# editor, tavo-fix on arbitrary bytes, and the clipboard text conversion.
#
# TAVO_FUZZ_SECONDS sets the time per target (default 14, which keeps the
# whole stage near three minutes with the build); TAVO_JOBS the build
# parallelism and how many targets run at once (default 2).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "${repo}"
seconds=${TAVO_FUZZ_SECONDS:-14}
jobs=${TAVO_JOBS:-2}

cmake --preset fuzz --log-level=WARNING
cmake --build --preset fuzz -j "${jobs}"

scratch=$(mktemp -d)
trap 'rm -rf "${scratch}"' EXIT

shopt -s nullglob
targets=(build/fuzz/tests/fuzz/fuzz_*)
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets were built" >&2
  exit 1
fi
# Each libFuzzer run is one process on one core: TAVO_JOBS of them run side
# by side, each for its full time.
run_target() {
  local target=$1 name=${1##*/fuzz_}
  local corpus="${scratch}/${name}"
  mkdir -p "${corpus}"
  if [[ -d "tests/fuzz/corpus/${name}" ]]; then
    cp -r "tests/fuzz/corpus/${name}/." "${corpus}/"
  fi
  echo "fuzz_${name}: ${seconds} s"
  # -timeout: an input that takes over 10 s counts as a hang.
  "${target}" -max_total_time="${seconds}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=0 "${corpus}" 2>"${scratch}/${name}.log" || {
    echo "fuzz_${name} failed:" >&2
    tail -n 60 "${scratch}/${name}.log" >&2
    return 1
  }
}

failed=0
running=0
for target in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "${target}" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
exit "${failed}"

#!/usr/bin/env bash
# Builds tavo.exe and starts it under Wine.
#
# With $DISPLAY set, tavo.exe runs there (its icon sits in the Wine tray)
# until it is ended from its menu; the arguments go to tavo.exe, for example
#   scripts/start.sh -verbose
#   scripts/start.sh -list-exceptions
# and the exit status is tavo.exe's. Without $DISPLAY, options still run
# tavo.exe, on a private virtual display; without options the script shows a
# short demonstration there instead: tavo.exe and an editor window of the
# tests run in one Wine desktop, a few words typed in the wrong layout go
# into the editor as real keystrokes, and each outcome is printed
# ("typed: ghbdtn → shown: привет"). Its status is 0 when all were corrected.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "${repo}"

demo=0
if [[ -z ${DISPLAY:-} && $# -eq 0 ]]; then
  demo=1
fi

scripts/setup.sh
cmake --preset windows --log-level=WARNING
targets=(tavo)
((demo)) && targets+=(tavo_e2e_editor)
cmake --build --preset windows --target "${targets[@]}" -j "${TAVO_JOBS:-2}"

if ((demo)); then
  echo "start: DISPLAY is not set; demonstration on a private virtual display" >&2
  exec python3 tests/e2e/run_e2e.py --demo --tavo build/windows/tavo.exe \
    --editor build/windows/tests/e2e/tavo_e2e_editor.exe
fi
if [[ -z ${DISPLAY:-} ]]; then
  echo "start: DISPLAY is not set; tavo.exe runs on a private virtual display" >&2
fi
exec scripts/wine-run.sh build/windows/tavo.exe "$@"

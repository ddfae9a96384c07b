#!/usr/bin/env bash
# Builds tavo.exe and starts it under Wine, on $DISPLAY when it is set and on
# a private virtual display otherwise. Arguments go to tavo.exe, for example
#   scripts/start.sh -verbose
#   scripts/start.sh -list-exceptions
# Its exit status is tavo.exe's.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "${repo}"

scripts/setup.sh
cmake --preset windows --log-level=WARNING
cmake --build --preset windows --target tavo -j "${TAVO_JOBS:-2}"

if [[ -z ${DISPLAY:-} ]]; then
  echo "start: DISPLAY is not set; tavo.exe runs on a private virtual display" >&2
fi
exec scripts/wine-run.sh build/windows/tavo.exe "$@"

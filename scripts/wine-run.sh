#!/usr/bin/env bash
# Runs one Windows program under Wine and passes its exit status through.
# CMake uses it as CMAKE_CROSSCOMPILING_EMULATOR for the Windows tests, and
# start.sh uses it for tavo.exe.
#
#   WINEPREFIX   $TAVO_WINEPREFIX, else build/wineprefix in the repository;
#                created on first use.
#   WINEDEBUG    $TAVO_WINEDEBUG, else -all (Wine stays silent).
#   DISPLAY      kept when set; otherwise a private Xvfb serves the run.
#
# Runs sharing a prefix share one wineserver, so they also share one private
# display: the first run starts it, the last one to finish stops it together
# with the prefix's Wine processes. An exclusive set-up lock serialises
# creating the prefix and starting or stopping the display; a separate run
# lock is held shared while a program runs, so parallel runs (ctest jobs, a
# second instance started while the first runs) go side by side, and the run
# that can take it exclusively on the way out is the last one.
set -euo pipefail

if (($# < 1)); then
  echo "usage: $0 program.exe [arguments...]" >&2
  exit 2
fi

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${TAVO_WINEPREFIX:-${repo}/build/wineprefix}
export WINEDEBUG=${TAVO_WINEDEBUG:--all}
export WINEARCH=win64
# No Mono or Gecko: Wine would otherwise offer to download them in a dialog
# that nobody can answer on a virtual display.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

mkdir -p "$(dirname "${WINEPREFIX}")"
display_file="${WINEPREFIX}.xvfb" # "display-number pid" of the private Xvfb
exec {setup_fd}>"${WINEPREFIX}.lock"
exec {run_fd}>"${WINEPREFIX}.running"
flock -x "${setup_fd}"

private_display_alive() {
  local number pid
  [[ -f ${display_file} ]] || return 1
  read -r number pid <"${display_file}" || return 1
  kill -0 "${pid}" 2>/dev/null && [[ -S /tmp/.X11-unix/X${number} ]]
}

start_private_display() {
  # -displayfd lets Xvfb pick a free display number itself and report it,
  # which avoids racing other X servers for a number.
  local fifo number
  fifo=$(mktemp -u)
  mkfifo "${fifo}"
  # Children never get the lock descriptors: a lock lives as long as any
  # copy of its descriptor, and Xvfb and wineserver outlive this run.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"${fifo}" </dev/null \
    >"${WINEPREFIX}.xvfb.log" 2>&1 {setup_fd}>&- {run_fd}>&- &
  local pid=$!
  if ! read -r -t 10 number <"${fifo}"; then
    rm -f "${fifo}"
    kill "${pid}" 2>/dev/null || true
    echo "error: Xvfb did not start; see ${WINEPREFIX}.xvfb.log" >&2
    exit 1
  fi
  rm -f "${fifo}"
  echo "${number} ${pid}" >"${display_file}"
}

using_private_display=0
if [[ -z ${DISPLAY:-} ]]; then
  using_private_display=1
  private_display_alive || start_private_display
  read -r display_number _ <"${display_file}"
  export DISPLAY=":${display_number}"
fi

if [[ ! -f ${WINEPREFIX}/system.reg ]]; then
  echo "wine-run: creating the Wine prefix ${WINEPREFIX}" >&2
  wineboot --init >/dev/null 2>&1 {setup_fd}>&- {run_fd}>&-
  wineserver --wait {setup_fd}>&- {run_fd}>&-
fi

# shellcheck disable=SC2317 # called through the EXIT trap
stop_private_display() {
  # Only the last run of this prefix may stop the shared server and display.
  flock -x "${setup_fd}"
  flock -x -n "${run_fd}" || return 0
  wineserver --kill >/dev/null 2>&1 {setup_fd}>&- {run_fd}>&- || true
  if private_display_alive; then
    local pid
    read -r _ pid <"${display_file}"
    kill "${pid}" 2>/dev/null || true
  fi
  rm -f "${display_file}"
}
if ((using_private_display)); then
  trap stop_private_display EXIT
fi

flock -s "${run_fd}"
flock -u "${setup_fd}"
status=0
wine "$@" {setup_fd}>&- {run_fd}>&- || status=$?
exit "${status}"

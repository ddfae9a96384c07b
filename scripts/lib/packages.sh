# shellcheck shell=bash disable=SC2034 # TAVO_DEB_SRC_ADDED is read by the callers
# Helpers for installing Debian packages quietly and idempotently.
# Sourced by setup.sh and build-win-deps.sh; expects `set -euo pipefail`.

# Runs a command as root: directly when we are root, else through sudo.
as_root() {
  if [[ ${EUID} -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "error: '$*' needs root and sudo is not installed" >&2
    return 1
  fi
}

# Prints, one per line, the packages among the arguments that are not fully
# installed. One dpkg-query call for all of them keeps the common case fast.
missing_packages() {
  local installed
  installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "$@" 2>/dev/null |
    awk '$1 == "ii" { sub(/:.*/, "", $2); print $2 }') || true
  printf '%s\n' "$@" | awk 'NR == FNR { ok[$0] = 1; next } !($0 in ok)' <(echo "${installed}") -
}

# Runs apt-get noninteractively with its output in a log; the log is shown
# only when apt-get fails, so routine runs stay quiet.
quiet_apt_get() {
  local log
  log=$(mktemp)
  local status=0
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -y -q \
    -o Dpkg::Use-Pty=0 -o DPkg::Lock::Timeout=300 "$@" >"${log}" 2>&1 || status=$?
  if [[ ${status} -eq 0 ]]; then
    rm -f "${log}"
    return 0
  fi
  echo "error: apt-get $* failed (status ${status}):" >&2
  tail -n 40 "${log}" >&2
  rm -f "${log}"
  return "${status}"
}

# apt-get update, tolerating a broken third-party source: what we need comes
# from Debian's archive, and a real gap shows up in the install that follows.
apt_update() {
  echo "setup: updating the package lists"
  quiet_apt_get update || echo "warning: apt-get update reported errors; continuing" >&2
}

apt_install() {
  echo "setup: installing $*"
  quiet_apt_get install --no-install-recommends "$@"
}

readonly TAVO_DEB_SRC_NAME=tavo-deb-src

has_deb_src() {
  grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list &&
    return 0
  grep -qsE '^[[:space:]]*Types:.*[[:space:]]deb-src([[:space:]]|$)' /etc/apt/sources.list.d/*.sources
}

# Adds deb-src entries that mirror the Debian archive's deb entries, in the
# same format (deb822 .sources files or one-line .list files), so that
# `apt-get source` works. Third-party sources are left alone because most
# of them publish no source indices. Sets TAVO_DEB_SRC_ADDED=1 when it wrote
# entries (the package lists then need an update).
TAVO_DEB_SRC_ADDED=0
ensure_deb_src() {
  has_deb_src && return 0
  local dir=/etc/apt/sources.list.d
  local deb822 oneline
  deb822=$(for f in "${dir}"/*.sources; do
    [[ -f ${f} && ${f} != */${TAVO_DEB_SRC_NAME}.sources ]] || continue
    awk 'BEGIN { RS = ""; ORS = "" }
      {
        n = split($0, lines, "\n"); out = ""; types = ""; uris = ""; enabled = 1
        for (i = 1; i <= n; i++) {
          line = lines[i]
          if (line ~ /^Types:/) { types = line; line = "Types: deb-src" }
          if (line ~ /^URIs:/) uris = line
          if (tolower(line) ~ /^enabled:[ \t]*no/) enabled = 0
          out = out line "\n"
        }
        if (enabled && types ~ /[: \t]deb([ \t]|$)/ && tolower(uris) ~ /debian/) print out "\n"
      }' "${f}"
  done)
  oneline=$(for f in /etc/apt/sources.list "${dir}"/*.list; do
    [[ -f ${f} && ${f} != */${TAVO_DEB_SRC_NAME}.list ]] || continue
    sed -nE '/debian/I s/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "${f}"
  done)
  if [[ -n ${deb822} ]]; then
    printf '%s\n' "${deb822}" | as_root tee "${dir}/${TAVO_DEB_SRC_NAME}.sources" >/dev/null
  fi
  if [[ -n ${oneline} ]]; then
    printf '%s\n' "${oneline}" | as_root tee "${dir}/${TAVO_DEB_SRC_NAME}.list" >/dev/null
  fi
  if [[ -z ${deb822} && -z ${oneline} ]]; then
    echo "error: found no Debian deb entry to mirror as deb-src in /etc/apt" >&2
    return 1
  fi
  echo "setup: added deb-src entries in ${dir}/${TAVO_DEB_SRC_NAME}.*"
  TAVO_DEB_SRC_ADDED=1
}

#!/usr/bin/env bash
# Formats the repository's C and C++ sources with clang-format 14 and the
# repository's .clang-format.
#
#   scripts/format.sh           rewrite the files in place
#   scripts/format.sh --check   change nothing; show what differs and exit
#                               non-zero if any file is not formatted
#
# The files are those git knows of: tracked ones and new ones that are not
# ignored (so build/ and .deps/ stay out); outside a git checkout, every
# source outside those two folders.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "${repo}"

check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

# Other clang-format versions format some constructs differently.
clang_format=${CLANG_FORMAT:-}
if [[ -z ${clang_format} ]]; then
  if command -v clang-format-14 >/dev/null; then
    clang_format=clang-format-14
  else
    clang_format=clang-format
  fi
fi
if ! "${clang_format}" --version | grep -q 'version 14\.'; then
  echo "error: ${clang_format} is not clang-format 14 (run scripts/setup.sh)" >&2
  exit 1
fi

patterns=('*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.inc')
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' listed < <(git ls-files -z --cached --others --exclude-standard -- "${patterns[@]}")
else
  name_tests=()
  for p in "${patterns[@]}"; do name_tests+=(-o -name "${p}"); done
  mapfile -d '' listed < <(find . \( -path ./build -o -path ./.deps -o -path ./.git \) -prune \
    -o -type f \( "${name_tests[@]:1}" \) -print0)
fi
files=()
for f in "${listed[@]}"; do
  [[ -f ${f} ]] && files+=("${f}") # skips files deleted but still in the index
done
if ((${#files[@]} == 0)); then
  echo "format: no C/C++ sources found"
  exit 0
fi

if ((check)); then
  # A quiet pass over all files first: usually it is all that is needed.
  if printf '%s\0' "${files[@]}" |
    xargs -0 -n 50 -P 2 "${clang_format}" --dry-run --Werror >/dev/null 2>&1; then
    echo "format: ${#files[@]} files checked, all formatted"
    exit 0
  fi
  # Files whose formatted text differs, found two at a time.
  # shellcheck disable=SC2016 # expanded by the inner shell
  mapfile -t unformatted < <(printf '%s\0' "${files[@]}" | xargs -0 -n 20 -P 2 sh -c \
    'for f; do "$0" "$f" | cmp -s - "$f" || echo "$f"; done' "${clang_format}")
  if ((${#unformatted[@]} > 0)); then
    # The changes clang-format would make, cut short when there are many.
    for f in "${unformatted[@]}"; do
      "${clang_format}" "${f}" | diff -u --label "${f}" --label "${f} (formatted)" "${f}" - || true
    done | head -n 200 || true
    echo "format: ${#unformatted[@]} of ${#files[@]} files are not formatted:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    echo "format: run scripts/format.sh to format them" >&2
  else
    echo "format: ${clang_format} failed on some file" >&2
  fi
  exit 1
else
  printf '%s\0' "${files[@]}" | xargs -0 -n 20 -P 2 "${clang_format}" -i
  echo "format: ${#files[@]} files formatted"
fi

#!/usr/bin/env bash
# Formats the C and C++ files git tracks with the repository's .clang-format
# (clang-format 14, Debian 12's), in place. With --check it changes nothing:
# it names each file whose layout differs, with the command that mends it,
# and exits 1 (77, a skip, outside a git checkout, where it cannot tell which
# files are the tree's).
#   tools/format.sh [--check]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=0
[ "${1:-}" = --check ] && check=1

if ! command -v clang-format >/dev/null; then
  echo "format: clang-format is missing (tools/setup.sh installs it)"
  exit 1
fi
if ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "skip: $root is not a git checkout, so there is no list of the tree's files to format"
  exit 77
fi

# The tracked C and C++ files that exist (a file deleted but not yet committed
# is left out), NUL-separated.
files() {
  git -C "$root" ls-files -z -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' |
    while IFS= read -r -d '' f; do [ -f "$root/$f" ] && printf '%s\0' "$f"; done
}

cd "$root" || exit 1
if [ $check -eq 0 ]; then
  files | xargs -0 -r -P "$(nproc)" -n 16 clang-format -i --style=file
  exit
fi

differ=$(files | xargs -0 -r -P "$(nproc)" -n 16 sh -c \
  'for f; do clang-format --style=file "$f" | cmp -s - "$f" || echo "$f"; done' sh | sort)
if [ -z "$differ" ]; then
  echo "format: every tracked C and C++ file is formatted as .clang-format says"
  exit 0
fi
while read -r f; do
  echo "format: $f differs from the layout .clang-format gives (clang-format -i $f)"
done <<<"$differ"
echo "format: $(wc -l <<<"$differ") file(s) differ; 'make format' formats the tree ($(clang-format --version | head -n 1))"
exit 1

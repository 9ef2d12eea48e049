#!/usr/bin/env bash
# tools/format.sh on a small git checkout of its own: --check names the tracked
# C and C++ files whose layout differs (and only those: an untracked file, a
# file of another kind and a tracked file since deleted are not the tree's
# sources) with the command that mends it, and exits 1; without --check the
# script formats them, after which the check passes; outside a git checkout
# the check skips.
#   format_tool.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d /tmp/frostlumen-format.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

repo=$work/repo
mkdir -p "$repo/tools" "$repo/player"
cp "$source_dir/tools/format.sh" "$repo/tools/"
cp "$source_dir/.clang-format" "$repo/"
printf 'int sum(int a, int b) { return a + b; }\n' >"$repo/player/tidy.cpp"
printf 'int  twice( int a ){return 2*a;}\n' >"$repo/player/crooked.cpp"
printf 'struct  Record{int x;};\n' >"$repo/player/crooked.h"
printf 'int  gone( ){return 0;}\n' >"$repo/player/deleted.cpp"
printf 'not  C++ at  all ( {\n' >"$repo/player/notes.txt"
git -C "$repo" init -q && git -C "$repo" add -A && git -C "$repo" -c user.name=t -c user.email=t@t commit -qm fixture
rm "$repo/player/deleted.cpp"
printf 'int  untracked( ){return 0;}\n' >"$repo/player/untracked.cpp"

out=$(bash "$repo/tools/format.sh" --check 2>&1)
code=$?
echo "$out"
[ "$code" = 1 ] || fail "--check on two crooked files exited with $code, not 1"
named=$(sed -nE 's/^format: (\S+) differs.*/\1/p' <<<"$out" | sort | tr '\n' ' ')
[ "$named" = "player/crooked.cpp player/crooked.h " ] || fail "--check named '$named', not the two crooked tracked files"
grep -q "make format" <<<"$out" || fail "--check does not say that make format mends it"
cmp -s "$repo/player/crooked.cpp" <(printf 'int  twice( int a ){return 2*a;}\n') || fail "--check changed a file"

bash "$repo/tools/format.sh" || fail "formatting the fixture failed"
[ "$(cat "$repo/player/crooked.cpp")" = "int twice(int a) { return 2 * a; }" ] ||
  fail "crooked.cpp after formatting: $(cat "$repo/player/crooked.cpp")"
[ "$(cat "$repo/player/untracked.cpp")" = "int  untracked( ){return 0;}" ] || fail "an untracked file was formatted"
[ "$(cat "$repo/player/notes.txt")" = "not  C++ at  all ( {" ] || fail "a file that is not C or C++ was formatted"
out=$(bash "$repo/tools/format.sh" --check 2>&1) || fail "--check after formatting failed: $out"

rm -rf "$repo/.git"
bash "$repo/tools/format.sh" --check >/dev/null 2>&1
code=$?
[ "$code" = 77 ] || fail "--check outside a git checkout exited with $code, not 77 (skip)"

[ "$failures" = 0 ] && echo "format_tool: all checks passed"
[ "$failures" = 0 ]

#!/usr/bin/env bash
# Writes one compile_commands.json for editors and clangd that covers both
# builds: every entry of the native build, then the Windows build's entries for
# the C and C++ files that only it compiles (shell/, platform/win32/, its
# generated sources), each file once. A build without a database is left out.
#
# clangd reads the cross compiler's commands with clang's own driver, which
# does not find MinGW's C++ headers and does not know GCC's
# -mincoming-stack-boundary: the Windows entries get the compiler's C++ header
# folders (as the compiler itself reports them) and lose that flag, which only
# changes the code GCC makes. Its other folders stay out: GCC's intrinsic
# headers conflict with clang's.
#   tools/compile-commands.sh NATIVE_BUILD WINDOWS_BUILD OUT
set -euo pipefail
native=$1 windows=$2 out=$3
command -v jq >/dev/null || { echo "compile-commands: jq is missing (tools/setup.sh installs it)" >&2; exit 1; }
empty=$(mktemp)
tmp=$(mktemp "$out.XXXXXX")
trap 'rm -f "$empty" "$tmp"' EXIT
echo '[]' >"$empty"
database() {  # BUILD: its database, or an empty one
  if [ -f "$1/compile_commands.json" ]; then echo "$1/compile_commands.json"; else echo "$empty"; fi
}
nativeDb=$(database "$native") windowsDb=$(database "$windows")
if [ "$nativeDb" = "$empty" ] && [ "$windowsDb" = "$empty" ]; then
  echo "compile-commands: neither $native nor $windows has a compile_commands.json" >&2
  exit 1
fi

# The C++ header folders of the Windows build's compiler, as -isystem options.
headers=""
compiler=$(jq -r 'first(.[].command | select(.) | split(" ")[0]) // ""' "$windowsDb")
if [ -n "$compiler" ] && command -v "$compiler" >/dev/null; then
  while read -r dir; do
    headers+=" -isystem $(realpath -m "$dir")"
  done < <("$compiler" -xc++ -E -v /dev/null 2>&1 >/dev/null |
    sed -n '/#include <...> search starts here:/,/End of search list/p' | grep '/include/c++' || true)
fi

jq -n --slurpfile native "$nativeDb" --slurpfile windows "$windowsDb" --arg headers "$headers" '
  def sources: map(select(.file | test("\\.(c|cc|cpp|cxx)$")));
  def forClang: .command |= (gsub(" -mincoming-stack-boundary=[0-9]+"; "") | sub("^(?<cc>\\S+)"; "\(.cc)\($headers)"));
  ($native[0] | sources) + ($windows[0] | sources | map(forClang))
  | reduce .[] as $entry ({seen: {}, list: []};
      if .seen[$entry.file] then . else .seen[$entry.file] = true | .list += [$entry] end)
  | .list' >"$tmp"
chmod 644 "$tmp"
# Moved over OUT, so that an OUT that is a link (as the Makefile once made it)
# is replaced rather than written through.
mv -f "$tmp" "$out"

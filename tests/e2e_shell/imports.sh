#!/usr/bin/env bash
# The intro is one 32-bit GUI executable that imports only Windows system DLLs
# and carries its three bitmaps and its version record.
set -euo pipefail
exe=$1 peinfo=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

headers=$(i686-w64-mingw32-objdump -p "$exe")
grep -q "^Magic.*010b" <<<"$headers" || fail "not a PE32 (32-bit) image"
grep -q "Subsystem.*(Windows GUI)" <<<"$headers" || fail "not a GUI-subsystem program"

allowed="kernel32.dll user32.dll gdi32.dll opengl32.dll glu32.dll winmm.dll msvcrt.dll"
dlls=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers" | sort -u)
[ -n "$dlls" ] || fail "no imports found"
for dll in $dlls; do
  grep -qw "$dll" <<<"$allowed" || fail "imports $dll, which is not a Windows system DLL"
done
for needed in opengl32.dll winmm.dll; do
  grep -qx "$needed" <<<"$dlls" || fail "does not import $needed"
done

# The program starts at its own entry point, without the C runtime's start-up,
# so nothing may rely on static constructors.
if i686-w64-mingw32-nm "$exe" | grep -q "_GLOBAL__sub_I"; then
  fail "the executable has static constructors, which its entry point never runs"
fi

info=$("$peinfo" "$exe")
for id in 100 101 102; do
  grep -qx "bitmap $id width 256 height 256 planes 1 bits 24 compression 0 imagesize 196608" <<<"$info" \
    || fail "bitmap $id is missing or not 256x256 24-bit uncompressed"
  grep -qx "resource 2 $id 1033 196648" <<<"$info" || fail "bitmap $id is not 196,648 bytes of US English data"
done
grep -qx "fileversion 1.0.2.9" <<<"$info" || fail "file version"
grep -qx "productversion 1.0.2.9" <<<"$info" || fail "product version"
grep -qx "translation 0409 04B0" <<<"$info" || fail "translation"
strings=$(grep "^string " <<<"$info" | sort)
expected=$'string 040904B0 FileVersion=1.0.2.9\nstring 040904B0 ProductVersion=1.0.2.9'
[ "$strings" = "$expected" ] || fail "version strings are: $strings"
[ "$(grep -c '^stringtable ' <<<"$info")" = 1 ] || fail "more than one string table"
echo "imports: $(tr '\n' ' ' <<<"$dlls")"
echo "1 passed, 0 failed"

#!/usr/bin/env bash
# What `make install PREFIX=...` installs (cmake --install of the native build):
# frostlumen-render, frostlumen-capture and frostlumen-play in PREFIX/bin, running from there,
# and a manual page for each in PREFIX/share/man/man1 made from its --help; the
# native intro frostlumen in PREFIX/bin with its page in PREFIX/share/man/man6.
set -uo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
prefix=$(mktemp -d /tmp/frostlumen-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$NATIVE_BUILD" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; fail "the install failed"; }
rm -f "$prefix.log"
for tool in frostlumen-render frostlumen-capture frostlumen-play; do
  [ -x "$prefix/bin/$tool" ] || fail "no $prefix/bin/$tool"
  "$prefix/bin/$tool" --version | grep -qE "^$tool [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+" || fail "the installed $tool does not run"
  page="$prefix/share/man/man1/$tool.1"
  [ -f "$page" ] || fail "no manual page $page"
  upper=$(tr a-z A-Z <<<"$tool")
  grep -q "^\.TH $upper \"1\"" "$page" || fail "$page has no .TH line for $tool"
  grep -q "^$tool \\\\- " "$page" || fail "$page has no NAME line"
  # Each option of --help is an entry of the page, and the exit codes are there.
  for option in $("$prefix/bin/$tool" --help | grep -oE '^  (-[a-z], )?--?[a-z-]+' | sed 's/.* //'); do
    grep -qF "\\fB$(sed 's/-/\\-/g' <<<"$option")\\fR" "$page" || fail "$page has no entry for $option"
  done
  grep -q "^Exit codes: 0 done; 1 " "$page" || fail "$page does not give the exit codes"
done
# The installed intro runs from there: with a video driver that cannot start
# it says so on standard error and ends with 0, as the intro does.
[ -x "$prefix/bin/frostlumen" ] || fail "no $prefix/bin/frostlumen"
message=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=none-such "$prefix/bin/frostlumen" 2>&1 >/dev/null)
code=$?
[ "$code" = 0 ] && [ "$message" = "frostlumen: Window creation error" ] ||
  fail "the installed frostlumen ended with $code and said '$message'"
page="$prefix/share/man/man6/frostlumen.6"
grep -q '^\.TH FROSTLUMEN "6"' "$page" 2>/dev/null || fail "no manual page $page"
grep -q '^frostlumen \\- ' "$page" || fail "$page has no NAME line"
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
echo "1 passed, 0 failed"

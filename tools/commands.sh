#!/usr/bin/env bash
# Prints the command table of the README (its "Commands" section) as plain
# text, for `make` and `make help`: each command, and under it what it does.
#   tools/commands.sh [README]
set -euo pipefail
readme=${1:-$(dirname "$0")/../README.md}
[ -f "$readme" ] || { echo "commands: $readme is missing" >&2; exit 1; }
awk '
  function wrap(text,    words, count, i, line) {
    count = split(text, words, " ")
    line = ""
    for (i = 1; i <= count; i++) {
      if (line != "" && length(line) + 1 + length(words[i]) > 92) { print "      " line; line = "" }
      line = line == "" ? words[i] : line " " words[i]
    }
    if (line != "") print "      " line
  }
  /^## Commands/ { inside = 1; print "Commands (see README.md):"; next }
  inside && /^## / { exit }
  inside && /^\| `make/ {
    row = $0
    sub(/^\| /, "", row); sub(/ \|[[:space:]]*$/, "", row)
    split_at = index(row, " | ")
    command = substr(row, 1, split_at - 1); text = substr(row, split_at + 3)
    gsub(/`/, "", command); gsub(/`/, "", text); gsub(/\*\*/, "", text)
    print ""
    print "  " command
    wrap(text)
    found++
  }
  END { if (!found) { print "commands: no command table in the README" > "/dev/stderr"; exit 1 } }
' "$readme"

#!/usr/bin/env bash
# What help2man reads for a tool's manual page: the tool's own --help and
# --version, with the usage line as help2man looks for it ("Usage:") and the
# option list and the paragraphs after it set apart by blank lines, so that
# each option becomes an entry of the page.
#   tools/manual/help-text.sh TOOL --help|--version
set -euo pipefail
"$1" "$2" | awk '
  NR == 1 { sub(/^usage:/, "Usage:") }
  /^  -/ && !options { options = 1; print "" }
  /^  [A-Z]/ && options { print "" }
  { print }'

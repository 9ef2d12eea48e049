#!/usr/bin/env bash
# Runs a Wine test script with the Wine prefix's lock held: the lock's file
# descriptor (9) passes to the script and everything it starts, so `make run`
# and the tools wait while a test uses the prefix, and the script's own
# e2e_setup takes the lock again at once.
#   tests/e2e/locked.sh SCRIPT [ARGS...]
source "$(dirname "$0")/lib.sh"
e2e_lock "e2e: waiting for another run that uses the Wine prefix $(e2e_prefix_dir) to end"
exec bash "$@"

#!/usr/bin/env bash
# Runs the whole native test suite through CTest (the end-to-end tests drive the
# Windows executables under Wine), ending with CTest's summary.
set -uo pipefail
build=$1
jobs=${2:-$(nproc)}
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900

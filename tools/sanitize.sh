#!/usr/bin/env bash
# Sanitizer runs of the native test suite.
#   address: the whole suite built with ASan + UBSan (BUILD_ROOT/asan), every test
#            except the Wine and peer-comparison ones and the layout check of the
#            sources (the slow suites run too: the capture, song check and FT2
#            cases reach code no other test does);
#   thread:  the threaded output tests built with ThreadSanitizer (BUILD_ROOT/tsan).
# Prints each ctest summary and exits non-zero when a build or a test fails.
# Usage: tools/sanitize.sh BUILD_ROOT [address|thread|all] [JOBS]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root=${1:?usage: tools/sanitize.sh BUILD_ROOT [address|thread|all] [JOBS]}
which=${2:-all}
jobs=${3:-$(nproc)}
# The threaded tests of the output area: the block ring, the output thread and
# playback control on the virtual device.
threaded_tests='^Output|^Control|^ClipBlock'
excluded_labels='wine|peer|format'

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tools/sanitize-leaks.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

configure() {  # dir sanitizer [cmake options]
    local dir=$1 sanitizer=$2
    shift 2
    cmake -S "$root" -B "$dir" -G Ninja "$@" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFROSTLUMEN_SANITIZE="$sanitizer" \
        -DFROSTLUMEN_CORPUS_DIR="${FROSTLUMEN_CORPUS_DIR:-$root/build/corpus}" \
        > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; echo "sanitize: configure of $dir failed"; return 1; }
}

run_address() {
    local dir=$build_root/asan
    mkdir -p "$build_root"
    configure "$dir" address || return 1
    cmake --build "$dir" -j "$jobs" || { echo "sanitize: ASan build failed"; return 1; }
    echo "sanitize: ASan + UBSan test run"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 900 -LE "$excluded_labels"
}

# ThreadSanitizer needs a memory layout without high-entropy address
# randomisation; setarch -R turns randomisation off for the test run. The build
# uses clang: GCC 12's ThreadSanitizer runtime now and then never delivers the
# signal with which the native thread seam suspends the output thread (about
# one run in eight of the pause tests hangs), while clang's delivers it.
run_thread() {
    local dir=$build_root/tsan
    mkdir -p "$build_root"
    configure "$dir" thread -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ || return 1
    cmake --build "$dir" -j "$jobs" --target output_tests || { echo "sanitize: TSan build failed"; return 1; }
    echo "sanitize: ThreadSanitizer run of the threaded output tests"
    local norandom=()
    if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
    "${norandom[@]}" ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 900 -R "$threaded_tests"
}

status=0
case $which in
    address) run_address || status=1 ;;
    thread) run_thread || status=1 ;;
    all)
        run_address || status=1
        run_thread || status=1
        ;;
    *) echo "sanitize: unknown run '$which' (address, thread or all)"; exit 2 ;;
esac
[ $status -eq 0 ] && echo "sanitize: all clean" || echo "sanitize: FAILED"
exit $status

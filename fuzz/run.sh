#!/usr/bin/env bash
# Builds the libFuzzer target with clang (address and undefined-behaviour
# sanitizers) and runs it for SECONDS seconds over the generated seeds, the
# real modules of the corpus folder, the saved regressions and CORPUS_DIR when given.
# Fails on any finding. Usage: fuzz/run.sh [SECONDS] [CORPUS_DIR]
# Environment: FUZZ_BUILD (build dir, default build/fuzz), FUZZ_JOBS (parallel
# fuzzing processes, default 1), FUZZ_MAX_LEN (default 400000 bytes),
# FROSTLUMEN_CORPUS_DIR (the real modules, default build/corpus, filled by
# tools/fetch-corpus.sh).
set -uo pipefail
seconds=${1:-60}
extra=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build/fuzz}
jobs=${FUZZ_JOBS:-1}
maxlen=${FUZZ_MAX_LEN:-400000}
modules=${FROSTLUMEN_CORPUS_DIR:-$root/build/corpus}
bash "$root/tools/fetch-corpus.sh" --check "$modules" || exit 1

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFROSTLUMEN_FUZZ=ON -DFROSTLUMEN_SANITIZE=address -DFROSTLUMEN_CORPUS_DIR="$modules" > "$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; echo "fuzz: configure failed"; exit 1; }
cmake --build "$build" --target frostlumen_fuzz frostlumen_fuzz_seeds || { echo "fuzz: build failed"; exit 1; }

seeds="$build/seeds"
work="$build/corpus"
artifacts="$build/artifacts"
mkdir -p "$seeds" "$work" "$artifacts"
"$build/fuzz/play/frostlumen_fuzz_seeds" "$seeds" || exit 1

dirs=("$work" "$seeds" "$root/fuzz/regressions" "$modules")
if [ -n "$extra" ]; then
    [ -d "$extra" ] || { echo "fuzz: no directory $extra"; exit 1; }
    dirs+=("$extra")
fi

# Artifacts of earlier runs are kept in their own folder; a finding of this run
# is any new file in the artifacts folder or a non-zero status.
stamp=$(date +%Y%m%d-%H%M%S)
run_artifacts="$artifacts/$stamp"
mkdir -p "$run_artifacts"
options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len="$maxlen"
         -print_final_stats=1 -artifact_prefix="$run_artifacts/")
if [ "$jobs" -gt 1 ]; then
    options+=(-fork="$jobs")
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
echo "fuzz: $seconds s, $jobs process(es), corpus: ${dirs[*]}"
"$build/fuzz/play/frostlumen_fuzz" "${options[@]}" "${dirs[@]}" 2>&1 | tee "$run_artifacts/fuzz.log" | \
    grep --line-buffered -v -E '^#[0-9]+.*(NEW|REDUCE|pulse)'
status=${PIPESTATUS[0]}
findings=$(find "$run_artifacts" -type f ! -name fuzz.log | wc -l)
echo "fuzz: status $status, $findings finding(s); log and artifacts in $run_artifacts"
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    exit 1
fi
exit 0

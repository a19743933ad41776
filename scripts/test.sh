#!/bin/bash
# Installs what is needed, builds, and runs every test with CTest.
# BUILD_DIR (default build) is reused, so authored test discs are kept.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/install-deps.sh
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j2
ctest --test-dir "$BUILD_DIR" -j2 --output-on-failure --timeout 1800

# Short fuzz runs (60 s each, from the committed corpora) when clang is installed.
if command -v clang++ >/dev/null && command -v clang >/dev/null; then
    FUZZ_DIR=${FUZZ_DIR:-build-fuzz}
    CC=clang CXX=clang++ cmake -S . -B "$FUZZ_DIR" -DDVDCONV_FUZZ=ON >/dev/null
    targets="mpeg_parser header_readers ifo xml"
    cmake --build "$FUZZ_DIR" -j2 --target $(printf 'fuzz_%s ' $targets)
    for t in $targets; do
        work=$(mktemp -d)
        "$FUZZ_DIR/fuzz/fuzz_$t" "$work" "fuzz/corpus/$t" -max_total_time=60 -print_final_stats=1 2>&1 |
            grep -E '^(#|stat::number_of_executed_units|Done|==.*ERROR)' | tail -3
        status=${PIPESTATUS[0]}
        rm -rf "$work"
        [[ $status == 0 ]] || { echo "fuzz_$t failed" >&2; exit 1; }
    done
fi

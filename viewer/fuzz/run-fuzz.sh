#!/usr/bin/env bash
# Builds the effect-file check's fuzz target with clang and runs it for a while
# (default 20 s), seeded with the bundled sample's effect file.
# Usage: viewer/fuzz/run-fuzz.sh [seconds] [build-dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
seconds=${1:-20}
build=${2:-$root/build/fuzz}
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target effect_file_fuzzer >/dev/null
work=$build/effect-fuzz-run
rm -rf "$work"
mkdir -p "$work/seeds" "$work/corpus" "$work/crashes"
cp "$root/samples/demo/tarvex_dx.fx" "$work/seeds/"
"$build/viewer/fuzz/effect_file_fuzzer" "$work/corpus" "$work/seeds" \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/crashes/" -print_final_stats=1

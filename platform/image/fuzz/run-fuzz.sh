#!/usr/bin/env bash
# Builds the image decoder fuzz target with clang and runs it for a while
# (default 30 s) from seeds written by the test writers.
# Usage: platform/image/fuzz/run-fuzz.sh [seconds] [build-dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
seconds=${1:-30}
build=${2:-$root/build/img-fuzz}
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target image_fuzz image_fuzz_seeds >/dev/null
work=$build/image-fuzz-run
rm -rf "$work"
mkdir -p "$work/seeds" "$work/corpus" "$work/crashes"
"$build/platform/image/fuzz/image_fuzz_seeds" "$work/seeds"
"$build/platform/image/fuzz/image_fuzz" "$work/corpus" "$work/seeds" \
  -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/crashes/" -print_final_stats=1

#!/usr/bin/env bash
# Builds the LoadModel fuzzer (clang, ASan + UBSan) and runs it for a bounded
# time, seeded from the fixture writers and the kept regression inputs.
#   fuzz/run.sh [SECONDS]   (default 60: build time not counted)
# A crash leaves its input in build/fuzz-run/; copy it to fuzz/regressions/
# once fixed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
seconds=${1:-60}
build=$(realpath -m "${TARVEX_FUZZ_BUILD:-$root/build/fuzz}")
work=$root/build/fuzz-run

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target load_model_fuzzer fuzz_seeds >/dev/null

rm -rf "$work/seeds"
mkdir -p "$work/corpus" "$work/seeds"
"$build/fuzz/fuzz_seeds" "$work/seeds"

jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))
cd "$work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Several workers share the corpus; the run ends after the time whatever it found.
"$build/fuzz/load_model_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -fork="$jobs" -ignore_crashes=0 -print_funcs=0 -artifact_prefix="$work/" \
  "$work/corpus" "$work/seeds" "$here/regressions"

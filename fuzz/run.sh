#!/usr/bin/env bash
# Builds one fuzz target (clang, ASan + UBSan) and runs it for a bounded time,
# seeded from the fixture writers and the target's kept regression inputs.
#   fuzz/run.sh [SECONDS] [TARGET]   (default 60 s, load_model; build time not counted)
# Targets: spawn, load_model, image, effect (fuzz/targets.sh). A crash fails the run and
# leaves its input in build/fuzz-run/<target>/; copy it to
# fuzz/regressions/<target>/ once fixed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
seconds=${1:-60}
target=${2:-load_model}
build=$(realpath -m "${TARVEX_FUZZ_BUILD:-$root/build/fuzz}")
work=$root/build/fuzz-run/$target
source "$here/targets.sh"
if [ -z "${fuzz_binary[$target]:-}" ]; then
  echo "unknown fuzz target: $target (one of: ${fuzz_targets[*]})" >&2
  exit 2
fi

fuzz_build "$build" "$target"
rm -rf "$work/seeds"
mkdir -p "$work/corpus" "$work/seeds"
fuzz_write_seeds "$build" "$target" "$work/seeds"

jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))
cd "$work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Several workers share the corpus; the run ends after the time whatever it found.
code=0
"$build/${fuzz_binary[$target]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len="${fuzz_max_len[$target]}" -fork="$jobs" -ignore_crashes=0 -print_funcs=0 -artifact_prefix="$work/" \
  "$work/corpus" "$work/seeds" "$here/regressions/$target" || code=$?
fuzz_clean_scratch
exit $code

#!/usr/bin/env bash
# Runs every fuzz target at the same time for a given time, the workers (one
# per core by default) shared out among them; then merges and minimises each
# target's corpus and keeps every crash, leak, timeout or out-of-memory input
# under fuzz/regressions/<target>/, where the native tests replay it.
#   fuzz/campaign.sh SECONDS [WORKERS]
# Corpora and logs stay in build/fuzz-campaign/<target>/ (not committed) and
# carry over to the next campaign; build/fuzz-campaign/summary.txt gives each
# target's executions, coverage and findings. Exits 1 when anything was found.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
seconds=${1:?usage: fuzz/campaign.sh SECONDS [WORKERS]}
workers=${2:-$(nproc)}
build=$(realpath -m "${TARVEX_FUZZ_BUILD:-$root/build/fuzz}")
out=$root/build/fuzz-campaign
source "$here/targets.sh"

fuzz_build "$build" "${fuzz_targets[@]}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

count=${#fuzz_targets[@]}
pids=()
for i in "${!fuzz_targets[@]}"; do
  t=${fuzz_targets[$i]}
  jobs=$(( workers / count + (i < workers % count ? 1 : 0) ))
  (( jobs >= 1 )) || jobs=1
  dir=$out/$t
  # Findings of earlier campaigns are in fuzz/regressions already.
  rm -rf "$dir/seeds" "$dir/merged" "$dir/artifacts"
  mkdir -p "$dir/corpus" "$dir/seeds" "$dir/artifacts" "$here/regressions/$t"
  fuzz_write_seeds "$build" "$t" "$dir/seeds"
  echo "$t: $jobs workers for $seconds s, log $dir/fuzz.log"
  # Every finding is kept and the run goes on until the time is up; the
  # processor time of all its workers (the children's line of `times`) is
  # noted beside the log.
  (
    cd "$dir"
    "$build/${fuzz_binary[$t]}" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="${fuzz_max_len[$t]}" -print_funcs=0 \
      -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$dir/seeds" "$here/regressions/$t" >"$dir/fuzz.log" 2>&1 || true
    times >"$dir/times.txt"
    tail -1 "$dir/times.txt" | { read -r user system; echo "processor time: $user user, $system system"; } >"$dir/cpu.txt"
  ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done
fuzz_clean_scratch

found=0
summary=$out/summary.txt
: >"$summary"
for t in "${fuzz_targets[@]}"; do
  dir=$out/$t
  # The corpus minimised: only inputs that add coverage stay.
  mkdir -p "$dir/merged"
  (cd "$dir" && "$build/${fuzz_binary[$t]}" -merge=1 -timeout=10 -rss_limit_mb=2048 -max_len="${fuzz_max_len[$t]}" \
    -artifact_prefix="$dir/merge-" "$dir/merged" "$dir/corpus" "$dir/seeds") >"$dir/merge.log" 2>&1 || true
  if [ -n "$(ls -A "$dir/merged")" ]; then
    rm -rf "$dir/corpus"
    mv "$dir/merged" "$dir/corpus"
  fi
  fuzz_clean_scratch
  kept=()
  for input in "$dir"/artifacts/{crash,leak,timeout,oom}-*; do
    [ -f "$input" ] || continue
    name=$(basename "$input")
    [ -e "$here/regressions/$t/$name" ] || { cp "$input" "$here/regressions/$t/$name"; kept+=("$name"); }
  done
  (( ${#kept[@]} == 0 )) || found=1
  {
    echo "== $t"
    echo "fuzzing: $(grep -E '^#[0-9]+: cov:' "$dir/fuzz.log" | tail -1)"
    echo "$(cat "$dir/cpu.txt")"
    echo "minimised corpus: $(grep -E 'MERGE-OUTER: [0-9]+ new files' "$dir/merge.log" | tail -1)"
    echo "corpus files: $(ls "$dir/corpus" | wc -l)"
    echo "new regression inputs: ${#kept[@]} ${kept[*]:-}"
  } >>"$summary"
done
cat "$summary"
exit $found

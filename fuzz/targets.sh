# The fuzz targets, sourced by the fuzz scripts: each target's executable and
# seed writer inside the fuzz build folder, and its longest input. Regression
# inputs are kept in fuzz/regressions/<target>/.
fuzz_targets=(spawn load_model image effect)
declare -A fuzz_binary=(
  [load_model]=fuzz/load_model_fuzzer
  [image]=platform/image/fuzz/image_fuzz
  [spawn]=fuzz/spawn_fuzzer
  [effect]=fuzz/effect_file_fuzzer
)
# Seeds: written by a seed writer of the fuzz build, or copied from the tree.
declare -A fuzz_seeder=(
  [load_model]=fuzz/fuzz_seeds
  [image]=platform/image/fuzz/image_fuzz_seeds
  [spawn]=fuzz/spawn_fuzz_seeds
)
declare -A fuzz_seed_file=([effect]=samples/demo/tarvex_dx.fx)
declare -A fuzz_max_len=([load_model]=65536 [image]=65536 [spawn]=32768 [effect]=65536)

# fuzz_write_seeds BUILD_DIR TARGET DIR: the target's seeds into DIR.
fuzz_write_seeds() {
  local build=$1 target=$2 dir=$3
  if [ -n "${fuzz_seeder[$target]:-}" ]; then
    "$build/${fuzz_seeder[$target]}" "$dir"
  else
    cp "$(dirname "${BASH_SOURCE[0]}")/../${fuzz_seed_file[$target]}" "$dir/"
  fi
}

# fuzz_build BUILD_DIR TARGET...: configures the fuzz preset and builds the
# targets' executables and seed writers (at most four compilers at once: the
# machine may be shared).
fuzz_build() {
  local build=$1 jobs names=()
  jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))
  shift
  for t in "$@"; do
    names+=("$(basename "${fuzz_binary[$t]}")")
    [ -z "${fuzz_seeder[$t]:-}" ] || names+=("$(basename "${fuzz_seeder[$t]}")")
  done
  cmake --preset fuzz -B "$build" >/dev/null
  cmake --build "$build" -j"$jobs" --target "${names[@]}" >/dev/null
}

# The scratch folders of fuzzer processes that are gone (killed workers never
# reach their exit handlers).
fuzz_clean_scratch() {
  local folder pid
  for folder in /dev/shm/tarvex-*fuzz-* /tmp/tarvex-*fuzz-*; do
    [ -d "$folder" ] || continue
    pid=${folder##*-}
    kill -0 "$pid" 2>/dev/null || rm -rf -- "$folder"
  done
}

#!/usr/bin/env bash
# Builds and runs every test: the portable code natively under AddressSanitizer
# and UBSan, then the Windows build under Wine (its unit tests and the
# end-to-end GUI tests). Exits non-zero when any step fails.
#   TARVEX_BUILD_ROOT   where the build folders go (default: build/)
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_root=${TARVEX_BUILD_ROOT:-$root/build}
jobs=$(nproc)
cd "$root"

summary=()
failed=0
step() { # step <label> <command...>: runs it, records result and time
  local label=$1 start code
  shift
  printf '\n=== %s\n' "$label"
  start=$(date +%s)
  "$@"
  code=$?
  local took=$(($(date +%s) - start))
  if [ $code -eq 0 ]; then
    summary+=("$(printf 'ok     %4ds  %s' "$took" "$label")")
  else
    summary+=("$(printf 'FAILED %4ds  %s (exit %d)' "$took" "$label" "$code")")
    failed=1
  fi
  return $code
}

step "setup" bash scripts/setup.sh || { printf '%s\n' "${summary[@]}"; exit 1; }

native=$build_root/native-asan
if step "native-asan: configure" cmake --preset native-asan -B "$native" &&
   step "native-asan: build" cmake --build "$native" -j "$jobs"; then
  step "native-asan: tests" ctest --test-dir "$native" -j "$jobs" --output-on-failure
fi

# The fuzz targets run for a bounded time; any crash fails the step.
fuzz=$build_root/fuzz
step "fuzz: model readers (60 s)" env TARVEX_FUZZ_BUILD="$fuzz" bash fuzz/run.sh 60 load_model
step "fuzz: image decoders (30 s)" env TARVEX_FUZZ_BUILD="$fuzz" bash fuzz/run.sh 30 image
step "fuzz: spawn converter (45 s)" env TARVEX_FUZZ_BUILD="$fuzz" bash fuzz/run.sh 45 spawn
step "fuzz: effect file check (20 s)" env TARVEX_FUZZ_BUILD="$fuzz" bash fuzz/run.sh 20 effect

windows=$build_root/windows
if step "windows: configure" cmake --preset windows -B "$windows" &&
   step "windows: build" cmake --build "$windows" -j "$jobs"; then
  step "windows: unit tests under Wine" ctest --test-dir "$windows" -LE gui -j "$jobs" --output-on-failure
  # Wine under a loaded machine now and then drops a window event: up to two reruns of a failed GUI test.
  step "windows: GUI tests under Wine" ctest --test-dir "$windows" -L gui -j "$jobs" --output-on-failure --repeat until-pass:3
fi

printf '\n=== summary\n'
printf '%s\n' "${summary[@]}"
if [ $failed -ne 0 ]; then
  echo "some steps FAILED"
  exit 1
fi
echo "all steps passed"

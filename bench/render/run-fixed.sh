#!/usr/bin/env bash
# The full layer set's per-frame relighting against the bump set, under Wine,
# on the render benchmark's model. Extra arguments go to fixed_layers.py
# (--runs, --seconds). Output in build/bench-render-fixed unless
# BENCH_RENDER_OUT names another folder.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$root/build/windows
winprobe=$build/tools/winprobe/winprobe.exe
out=${BENCH_RENDER_OUT:-$root/build/bench-render-fixed}

if [ ! -f "$build/bin/dx9-ffp-full/Tarvex_DX9.exe" ] || [ ! -f "$build/bin/dx9-ffp-bump-a/Tarvex_DX9.exe" ] ||
   [ ! -f "$winprobe" ]; then
  "$root/scripts/setup.sh"
  (cd "$root" && cmake --preset windows >/dev/null)
  cmake --build "$build" --target viewer_dx9-ffp-full viewer_dx9-ffp-bump-a winprobe -j"$(nproc)"
fi

exec python3 "$root/bench/render/fixed_layers.py" --bin "$build/bin" --winprobe "$winprobe" --out "$out" "$@"

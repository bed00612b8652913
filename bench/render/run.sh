#!/usr/bin/env bash
# Rendering benchmark: the dx9-effect viewer under Wine, on its effect path and
# its fixed-function path, against F3D on the same
# million-triangle model. Extra arguments go to render_bench.py (--seconds,
# --interval, --f3d-runs, --f3d-moves, --skip-f3d, --effect). Output in build/bench-render
# unless BENCH_RENDER_OUT names another folder.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$root/build/windows
viewer=$build/bin/dx9-effect/Tarvex_DX9.exe
winprobe=$build/tools/winprobe/winprobe.exe
out=${BENCH_RENDER_OUT:-$root/build/bench-render}

if [ ! -f "$viewer" ] || [ ! -f "$winprobe" ] || [ ! -f "$(dirname "$viewer")/tarvex_dx.fx" ]; then
  "$root/scripts/setup.sh"
  (cd "$root" && cmake --preset windows >/dev/null)
  cmake --build "$build" --target viewer_dx9-effect winprobe -j"$(nproc)"
fi
if ! command -v f3d >/dev/null && [[ " $* " != *" --skip-f3d "* ]]; then
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y -q f3d; else sudo apt-get install -y -q f3d; fi
fi

exec python3 "$root/bench/render/render_bench.py" --viewer "$viewer" --winprobe "$winprobe" --out "$out" "$@"

#!/usr/bin/env bash
# Prepares the machine, builds the Windows configurations and opens the
# dx9-effect viewer on the sample model. Without a DISPLAY it runs on a display
# of its own and leaves build/sample/screenshot.png once a window shows.
#   TARVEX_BUILD_ROOT   where the build folders go (default: build/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_root=${TARVEX_BUILD_ROOT:-$root/build}
cd "$root"

bash scripts/setup.sh
cmake --preset windows -B "$build_root/windows"
cmake --build "$build_root/windows" -j "$(nproc)" --target viewer_dx9-effect winprobe

# The viewer runs in the sample's folder: its Corvex.cfg names the texture root there.
shots=$root/build/sample
mkdir -p "$shots"
rm -f "$shots/screenshot.png"
python3 -B scripts/run_sample.py "$build_root/windows/bin/dx9-effect/Tarvex_DX9.exe" \
  "$build_root/windows/tools/winprobe/winprobe.exe" "$root/samples/demo/demo.ogf" "$shots/screenshot.png"

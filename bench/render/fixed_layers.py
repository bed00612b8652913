#!/usr/bin/env python3
"""Frame time of the full layer set (dx9-ffp-full, which rewrites every
vertex colour each frame) beside the bump set (dx9-ffp-bump-a, whose light
vectors stay in the buffers), both lit with the layers on, on the render
benchmark's million-triangle model under Wine.

  fixed_layers.py --bin build/windows/bin --winprobe winprobe.exe --out DIR [--runs 3]
"""

import argparse
import os
import statistics
import sys
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
from render_bench import GuiError, run_viewer, write_model  # noqa: E402

CONFIGS = ("dx9-ffp-full", "dx9-ffp-bump-a")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="folder holding one folder per configuration")
    parser.add_argument("--winprobe", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--runs", type=int, default=3, help="runs per configuration, alternating")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--interval", type=float, default=2.0)
    args = parser.parse_args()
    out = Path(args.out).resolve()
    out.mkdir(parents=True, exist_ok=True)
    meshes, triangles = write_model(out)
    print(f"model: {meshes} meshes, {triangles} triangles")
    # Lit at hour 9 with the layers on: the full set relights every frame.
    os.environ["TARVEX_VIEW_STATE"] = "lit=1 hour=9 layers=1"
    results = {c: [] for c in CONFIGS}
    try:
        for run in range(args.runs):
            for config in CONFIGS:
                viewer = run_viewer(Path(args.bin).resolve() / config / "Tarvex_DX9.exe",
                                    Path(args.winprobe).resolve(), out, args.seconds, args.interval,
                                    effect_file=None)
                if viewer["exit_code"] != 0:
                    raise GuiError(f"{config} exit code {viewer['exit_code']}")
                results[config].append(viewer)
                print(f"run {run + 1} {config:16} first frame {viewer['first_frame_s']:.2f} s, "
                      f"frame {viewer['frame_ms']:.1f} ms (intervals: "
                      f"{' '.join(f'{t:.0f}' for t in viewer['interval_frame_ms'])}), page faults per frame "
                      f"{viewer['faults_per_frame']:.0f} (intervals: "
                      f"{' '.join(f'{f:.0f}' for f in viewer['interval_faults'])})")
    except GuiError as error:
        print(f"fixed-layers bench: {error}", file=sys.stderr)
        return 1
    full = statistics.median(v["frame_ms"] for v in results["dx9-ffp-full"])
    bump = statistics.median(v["frame_ms"] for v in results["dx9-ffp-bump-a"])
    first_full = statistics.median(v["first_frame_s"] for v in results["dx9-ffp-full"])
    first_bump = statistics.median(v["first_frame_s"] for v in results["dx9-ffp-bump-a"])
    print(f"\n{'1M triangles, lit, layers on':32} {'dx9-ffp-full':>14} {'dx9-ffp-bump-a':>16}")
    print(f"{'median frame time (ms)':32} {full:14.1f} {bump:16.1f}")
    print(f"{'start to first frame (s)':32} {first_full:14.2f} {first_bump:16.2f}")
    faults_full = statistics.median(v["faults_per_frame"] for v in results["dx9-ffp-full"])
    faults_bump = statistics.median(v["faults_per_frame"] for v in results["dx9-ffp-bump-a"])
    print(f"{'page faults per frame':32} {faults_full:14.0f} {faults_bump:16.0f}")
    print(f"full / bump frame time: {full / bump:.2f}")
    print(f"viewer heap settings (GLIBC_TUNABLES): {results['dx9-ffp-full'][0]['heap']}")
    print(f"load average at the end: {' '.join(f'{v:.1f}' for v in os.getloadavg())} on {os.cpu_count()} CPUs")
    return 0


if __name__ == "__main__":
    sys.exit(main())

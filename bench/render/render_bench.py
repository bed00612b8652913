#!/usr/bin/env python3
"""Rendering benchmark: one million triangles in 400 meshes, drawn by the
dx9-effect viewer under Wine, on its effect path (the effect file beside the
model, key R) and on its fixed-function path (no effect file), and by F3D,
each on an Xvfb display of its own.

  render_bench.py --viewer Tarvex_DX9.exe --winprobe winprobe.exe --out DIR

Viewer figures come from the shell's hook log (TARVEX_HOOK_LOG): the log has no
time stamps, so the file is polled and each line is stamped on arrival. The
viewer's page faults (minor and major, from /proc/<pid>/stat of its Wine
process) are read at each interval's edges and given per frame: a frame that
faults its memory in again shows there.
"""

import argparse
import json
import math
import os
import select
import statistics
import struct
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.dont_write_bytecode = True  # leave no caches beside the imported helpers
sys.path.insert(0, str(ROOT / "tests" / "gui"))
sys.path.insert(0, str(ROOT / "tools" / "samplegen"))
from tarvex_gui import GuiError, GuiSession, MESSAGE_BOX_CLASS, windows_path  # noqa: E402
from make_sample import chunk, dds, ogf_header, pattern, png  # noqa: E402

ROWS, COLUMNS = 20, 20          # 400 meshes
CELLS_X, CELLS_Z = 50, 25       # 2,500 triangles, 1,326 vertices each
EYE, TARGET = (0.0, 3.0, -10.0), (0.0, 2.0, 0.0)
TEXTURE, SHADER = "bench\\tile", "models\\model"
MAIN_CLASS = "D3D Window"


# --- the model ------------------------------------------------------------------------

def patch(row, column):
    """One mesh: a bumped grid tile. Rows run from z 2 to 52; each row spans the
    width the camera sees at its depth, so most tiles are on screen."""
    z0 = 2.0 + 50.0 * row / ROWS
    z1 = 2.0 + 50.0 * (row + 1) / ROWS
    half_width = 0.55 * (z0 + 10.0)
    x0 = -half_width + 2 * half_width * column / COLUMNS
    x1 = -half_width + 2 * half_width * (column + 1) / COLUMNS
    bump = 0.35 * min(x1 - x0, z1 - z0)

    def height(u, v):
        return bump * (math.sin(math.pi * u) * math.sin(math.pi * v)) ** 2 * (1 + 0.2 * math.sin(9 * u))

    vertices = []
    eps = 1e-3
    for iz in range(CELLS_Z + 1):
        v = iz / CELLS_Z
        for ix in range(CELLS_X + 1):
            u = ix / CELLS_X
            x, z = x0 + (x1 - x0) * u, z0 + (z1 - z0) * v
            dydx = (height(u + eps, v) - height(u - eps, v)) / (2 * eps * (x1 - x0))
            dydz = (height(u, v + eps) - height(u, v - eps)) / (2 * eps * (z1 - z0))
            n = (-dydx, 1.0, -dydz)
            length = math.sqrt(sum(c * c for c in n))
            vertices.append(((x, height(u, v), z), tuple(c / length for c in n), (u * 4, v * 2)))
    indices = []
    stride = CELLS_X + 1
    for iz in range(CELLS_Z):
        for ix in range(CELLS_X):
            a = iz * stride + ix
            b, c, d = a + 1, a + stride, a + stride + 1
            # Clockwise seen from above: the front face for Direct3D.
            indices += [c, d, a, a, d, b]
    return vertices, indices


def bounds(vertices):
    lo = [min(p[0][i] for p in vertices) for i in range(3)]
    hi = [max(p[0][i] for p in vertices) for i in range(3)]
    return lo, hi


def write_model(out: Path):
    meshes = [patch(r, c) for r in range(ROWS) for c in range(COLUMNS)]
    children, gltf_parts = [], []
    all_lo, all_hi = [math.inf] * 3, [-math.inf] * 3
    for k, (vertices, indices) in enumerate(meshes):
        lo, hi = bounds(vertices)
        all_lo = [min(a, b) for a, b in zip(all_lo, lo)]
        all_hi = [max(a, b) for a, b in zip(all_hi, hi)]
        flat = [c for p, n, uv in vertices for c in (*p, *n, *uv)]
        records = struct.pack(f"<{len(flat)}f", *flat)
        index_bytes = struct.pack(f"<{len(indices)}H", *indices)
        payload = (chunk(1, ogf_header(lo, hi))
                   + chunk(2, TEXTURE.encode() + b"\0" + SHADER.encode() + b"\0")
                   + chunk(3, struct.pack("<II", 0x112, len(vertices)) + records)
                   + chunk(4, struct.pack("<I", len(indices)) + index_bytes))
        children.append(chunk(k, payload))
        gltf_parts.append((records, index_bytes, len(vertices), len(indices), lo, hi))
    ogf = chunk(1, ogf_header(all_lo, all_hi)) + chunk(9, b"".join(children))
    (out / "million.ogf").write_bytes(ogf)
    (out / "Corvex.cfg").write_bytes(b"textures\\\0")
    texture = pattern(64, 64, (200, 120, 40), (90, 150, 60), 8)
    (out / "textures" / "bench").mkdir(parents=True, exist_ok=True)
    (out / "textures" / "bench" / "tile.dds").write_bytes(dds(64, 64, [texture]))
    (out / "million.glb").write_bytes(glb(gltf_parts, png(64, 64, texture)))
    triangles = sum(len(i) for _, i in meshes) // 3
    return len(meshes), triangles


def glb(parts, image):
    """The same meshes as binary glTF: interleaved position, normal, uv (the
    OGF records as they are) and u16 indices, one node per mesh, one textured
    material. The coordinates are not converted, so F3D shows the scene mirrored."""
    blob, views, accessors, meshes, nodes = bytearray(), [], [], [], []

    def view(data, stride=None, target=None):
        while len(blob) % 4:
            blob.append(0)
        entry = {"buffer": 0, "byteOffset": len(blob), "byteLength": len(data)}
        if stride:
            entry["byteStride"] = stride
        if target:
            entry["target"] = target
        views.append(entry)
        blob.extend(data)
        return len(views) - 1

    for records, index_bytes, vertex_count, index_count, lo, hi in parts:
        vertex_view = view(records, 32, 34962)
        first = len(accessors)
        accessors += [
            {"bufferView": vertex_view, "byteOffset": 0, "componentType": 5126, "count": vertex_count,
             "type": "VEC3", "min": lo, "max": hi},
            {"bufferView": vertex_view, "byteOffset": 12, "componentType": 5126, "count": vertex_count,
             "type": "VEC3"},
            {"bufferView": vertex_view, "byteOffset": 24, "componentType": 5126, "count": vertex_count,
             "type": "VEC2"},
            {"bufferView": view(index_bytes, target=34963), "componentType": 5123, "count": index_count,
             "type": "SCALAR"},
        ]
        meshes.append({"primitives": [{"attributes": {"POSITION": first, "NORMAL": first + 1,
                                                      "TEXCOORD_0": first + 2},
                                       "indices": first + 3, "material": 0}]})
        nodes.append({"mesh": len(meshes) - 1})
    image_view = view(image)
    while len(blob) % 4:
        blob.append(0)
    document = {
        "asset": {"version": "2.0"},
        "scene": 0, "scenes": [{"nodes": list(range(len(nodes)))}], "nodes": nodes, "meshes": meshes,
        "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}, "metallicFactor": 0.0}}],
        "textures": [{"source": 0, "sampler": 0}],
        "samplers": [{"magFilter": 9729, "minFilter": 9987, "wrapS": 10497, "wrapT": 10497}],
        "images": [{"bufferView": image_view, "mimeType": "image/png"}],
        "accessors": accessors, "bufferViews": views, "buffers": [{"byteLength": len(blob)}],
    }
    text = json.dumps(document, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    body = struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(blob), 0x004E4942) + blob
    return struct.pack("<III", 0x46546C67, 2, 12 + len(body)) + body


# --- the viewer -----------------------------------------------------------------------

class StampedLog:
    """Lines of a file that another process appends to, each with the monotonic
    time it was first seen."""

    def __init__(self, path: Path):
        self.path, self.offset, self.partial, self.lines = path, 0, b"", []

    def poll(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return
        now = time.monotonic()
        self.offset += len(data)
        *complete, self.partial = (self.partial + data).split(b"\n")
        self.lines += [(now, line.decode("latin-1")) for line in complete]

    def first(self, name):
        return next((t for t, line in self.lines if line == name), None)


VK_R = 0x52


def viewer_process(display, exe_name):
    """The Linux process id of the Wine process that runs exe_name on this X
    display (its environment names the session's display), or None."""
    wanted_display = f"DISPLAY=:{display}".encode()
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            command = (entry / "cmdline").read_bytes()
            if exe_name.lower().encode() not in command.lower():
                continue
            if wanted_display in (entry / "environ").read_bytes().split(b"\0"):
                return int(entry.name)
        except OSError:
            continue
    return None


def page_faults(pid):
    """Minor plus major page faults of one process so far (fields 10 and 12 of
    /proc/<pid>/stat); None once it has gone."""
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rpartition(")")[2].split()
    except OSError:
        return None
    return int(fields[7]) + int(fields[9])


def heap_setting(gui):
    return gui.env.get("GLIBC_TUNABLES") or "glibc's defaults"


def run_viewer(viewer, winprobe, out: Path, seconds, interval, effect_file):
    """effect_file: the effect to put beside the model and switch on with R, or
    None for the fixed-function path (the viewer then shows its box)."""
    effect_copy = out / "tarvex_dx.fx"
    effect_copy.unlink(missing_ok=True)
    if effect_file:
        effect_copy.write_bytes(Path(effect_file).read_bytes())
    log_path = out / "hooks.log"
    log_path.unlink(missing_ok=True)
    os.environ["TARVEX_HOOK_LOG"] = windows_path(log_path)  # inherited through winprobe
    log = StampedLog(log_path)
    result = {}
    with GuiSession(winprobe, name="renderbench") as gui:
        started = time.monotonic()
        gui.start(viewer, "million.ogf", cwd=out)
        box_seen = box_pressed = None
        main = None
        deadline = started + 180
        # Until the first frame: answer the effect box, find the main window.
        while log.first("OnRender") is None:
            log.poll()
            if time.monotonic() > deadline or not gui.running():
                raise GuiError(f"no first frame; hook log: {[l for _, l in log.lines][:12]}")
            shown = gui.program_windows()
            if box_pressed is None and any(w.cls == MESSAGE_BOX_CLASS for w in shown):
                box_seen = time.monotonic()
                box = gui.message_box(timeout=30)
                if (box.caption, box.text) != ("!", "reset to FFP!"):
                    raise GuiError(f"unexpected message box {box}")
                gui.press(box)
                box_pressed = time.monotonic()
            time.sleep(0.002)
        first_frame = log.first("OnRender")
        result["first_frame_s"] = first_frame - started
        result["box_s"] = (box_pressed - box_seen) if box_pressed else 0.0
        created = log.first("OnDeviceCreated")
        result["box_bound_s"] = (box_pressed - created) if box_pressed and created else 0.0
        result["events"] = [(round(t - started, 3), line) for t, line in log.lines
                            if line not in ("OnAdvance", "OnRender")][:12]
        if effect_file:
            if box_pressed:
                raise GuiError("the viewer refused the effect file")
            gui.key(gui.wait_window(cls=MAIN_CLASS, timeout=10).hwnd, VK_R)

        pid = viewer_process(gui.display, Path(viewer).name)
        if pid is None:
            raise GuiError(f"no Linux process of {Path(viewer).name} on display :{gui.display}")
        result["heap"] = heap_setting(gui)

        # Warm up, then count frames per interval and stamp each one; the page
        # faults are read at every interval's edge.
        warm_until = time.monotonic() + 1.0
        while time.monotonic() < warm_until:
            log.poll()
            time.sleep(0.001)
        mark = len(log.lines)
        intervals = int(seconds / interval)
        begin = time.monotonic()
        faults = [page_faults(pid)]
        while len(faults) <= intervals:
            log.poll()
            if time.monotonic() >= begin + len(faults) * interval:
                faults.append(page_faults(pid))
            time.sleep(0.001)
        if None in faults:
            raise GuiError("the viewer ended while it was measured")
        stamps = [t for t, line in log.lines[mark:] if line == "OnRender"]
        # Per interval: the mean frame time between its first and last frame, so
        # neither a frame count's rounding nor a late poll skews it much.
        times, counts, faults_per_frame = [], [], []
        for k in range(intervals):
            group = [t for t in stamps if begin + k * interval <= t < begin + (k + 1) * interval]
            counts.append(len(group) / interval)
            if len(group) >= 3:
                times.append((group[-1] - group[0]) / (len(group) - 1))
                faults_per_frame.append((faults[k + 1] - faults[k]) / len(group))
        gaps = [b - a for a, b in zip(stamps, stamps[1:])]
        result["fps_intervals"] = counts
        result["interval_frame_ms"] = [1000 * t for t in times]
        result["interval_faults"] = faults_per_frame
        result["faults_per_frame"] = (faults[-1] - faults[0]) / len(stamps) if stamps else float("nan")
        result["frames"] = len(stamps)
        result["frame_ms"] = 1000 * statistics.median(times) if times else float("nan")
        result["mean_frame_ms"] = 1000 * (stamps[-1] - stamps[0]) / (len(stamps) - 1) if len(stamps) > 1 else 0.0
        result["median_gap_ms"] = 1000 * statistics.median(gaps) if gaps else 0.0

        main = gui.wait_window(cls=MAIN_CLASS, timeout=10)
        result["title"] = main.title
        gui.screenshot(save_as=out / ("viewer-effect.png" if effect_file else "viewer-fixed.png"))
        gui.close_window(main.hwnd)
        result["exit_code"] = gui.wait_exit(timeout=60)
    return result


# --- F3D ------------------------------------------------------------------------------

def own_xvfb(log):
    read_end, write_end = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "+extension", "GLX", "-nolisten", "tcp", "-noreset"],
                            stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(write_end,))
    os.close(write_end)
    text = b""
    while not text.endswith(b"\n"):
        if not select.select([read_end], [], [], 20)[0]:
            proc.kill()
            raise GuiError("Xvfb did not report its display")
        part = os.read(read_end, 64)
        if not part:
            raise GuiError("Xvfb ended at start")
        text += part
    os.close(read_end)
    return proc, int(text)


def drag_events(moves):
    """A recorded interaction for F3D: a left-button drag of this many mouse moves
    (each rotates the camera, so each renders a frame), then quit."""
    lines = ["# StreamVersion 1.1", "EnterEvent 320 240 0 0 0 0 0", "MouseMoveEvent 320 240 0 0 0 0 0",
             "LeftButtonPressEvent 320 240 0 0 0 0 0"]
    lines += [f"MouseMoveEvent {320 + (k % 40) - 20} {240 + (k % 7)} 0 0 0 0 0" for k in range(moves)]
    lines += ["LeftButtonReleaseEvent 320 240 0 0 0 0 0", "ExitEvent 320 240 0 0 0 0 0"]
    return "\n".join(lines) + "\n"


def run_f3d(out: Path, runs, moves):
    common = ["f3d", str(out / "million.glb"), "--resolution", "640,480", "--dry-run",
              "--camera-position", ",".join(map(str, EYE)), "--camera-focal-point", ",".join(map(str, TARGET))]
    (out / "drag.log").write_text(drag_events(moves))
    result = {"first_image_s": [], "with_drag_s": []}
    with open(out / "f3d-xvfb.log", "wb") as xlog:
        xvfb, display = own_xvfb(xlog)
        env = dict(os.environ, DISPLAY=f":{display}")
        env.pop("WAYLAND_DISPLAY", None)
        try:
            def timed(args, image):
                image.unlink(missing_ok=True)
                begin = time.monotonic()
                done = subprocess.run(common + args + ["--output", str(image)], env=env, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=600)
                took = time.monotonic() - begin
                if done.returncode != 0 or not image.exists():
                    raise GuiError(f"f3d failed ({done.returncode}): {done.stderr.decode(errors='replace')[-400:]}")
                return took
            for _ in range(runs):
                result["first_image_s"].append(timed([], out / "f3d.png"))
                result["with_drag_s"].append(
                    timed(["--interaction-test-play", str(out / "drag.log")], out / "f3d-drag.png"))
        finally:
            xvfb.terminate()
            xvfb.wait(timeout=10)
    first = statistics.median(result["first_image_s"])
    dragged = statistics.median(result["with_drag_s"])
    result["median_first_image_s"] = first
    result["frame_ms"] = 1000 * (dragged - first) / moves
    result["moves"] = moves
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--winprobe", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seconds", type=float, default=12.0, help="viewer rendering measured this long")
    parser.add_argument("--interval", type=float, default=2.0, help="one frame-time sample per interval")
    parser.add_argument("--f3d-runs", type=int, default=3)
    parser.add_argument("--f3d-moves", type=int, default=100, help="rendered frames in the F3D drag run")
    parser.add_argument("--skip-f3d", action="store_true")
    parser.add_argument("--effect", help="the effect file (default: tarvex_dx.fx beside the viewer)")
    args = parser.parse_args()
    out = Path(args.out).resolve()
    out.mkdir(parents=True, exist_ok=True)

    begin = time.monotonic()
    meshes, triangles = write_model(out)
    print(f"model: {meshes} meshes, {triangles} triangles ({(out / 'million.ogf').stat().st_size} bytes OGF, "
          f"{(out / 'million.glb').stat().st_size} bytes GLB) in {out}, written in {time.monotonic() - begin:.1f} s")

    try:
        effect_file = Path(args.effect or Path(args.viewer).with_name("tarvex_dx.fx")).resolve()
        runs = {name: run_viewer(Path(args.viewer).resolve(), Path(args.winprobe).resolve(), out, args.seconds,
                                 args.interval, effect)
                for name, effect in (("effect", effect_file), ("fixed", None))}
        f3d = None if args.skip_f3d else run_f3d(out, args.f3d_runs, args.f3d_moves)
    except GuiError as error:
        print(f"render-bench: {error}", file=sys.stderr)
        return 1

    for name, viewer in runs.items():
        print(f"viewer, {name} path: start-up events (s after process start): {viewer['events']}")
        print(f"viewer, {name} path: frames per {args.interval:g} s interval: "
              f"{' '.join(f'{r * args.interval:.0f}' for r in viewer['fps_intervals'])}; mean frame time per "
              f"interval (ms): {' '.join(f'{t:.0f}' for t in viewer['interval_frame_ms'])}; page faults per "
              f"frame: {' '.join(f'{f:.0f}' for f in viewer['interval_faults'])}")
    if f3d:
        print(f"f3d time to image per run (s): {' '.join(f'{t:.2f}' for t in f3d['first_image_s'])}; "
              f"with {f3d['moves']} dragged frames: {' '.join(f'{t:.2f}' for t in f3d['with_drag_s'])}")
    effect, fixed = runs["effect"], runs["fixed"]

    def per_run(form):
        return [form(effect), form(fixed)]

    def fps(ms):
        return f"{1000 / ms:.1f}" if ms > 0 else "-"
    rows = [
        ("start to first frame (s)", *per_run(lambda v: f"{v['first_frame_s']:.2f}"),
         f"{f3d['median_first_image_s']:.2f}" if f3d else "-"),
        ("  without the message box (s)", *per_run(lambda v: f"{v['first_frame_s'] - v['box_s']:.2f}"), "-"),
        ("median frame time (ms)", *per_run(lambda v: f"{v['frame_ms']:.1f}"),
         f"{f3d['frame_ms']:.1f}" if f3d else "-"),
        ("frames per second", *per_run(lambda v: fps(v["frame_ms"])), fps(f3d["frame_ms"]) if f3d else "-"),
        ("  mean frame time over the run (ms)", *per_run(lambda v: f"{v['mean_frame_ms']:.1f}"), "-"),
        ("  median gap between frames (ms)", *per_run(lambda v: f"{v['median_gap_ms']:.1f}"), "-"),
        ("page faults per frame", *per_run(lambda v: f"{v['faults_per_frame']:.0f}"), "-"),
    ]
    print(f"\n{'1M triangles, 400 meshes, 640x480':36} {'viewer effect path':>19} {'viewer fixed path':>18} {'F3D':>8}")
    for name, mine_effect, mine_fixed, theirs in rows:
        print(f"{name:36} {mine_effect:>19} {mine_fixed:>18} {theirs:>8}")
    print(f"\nviewer, fixed path: the box was on screen {fixed['box_s']:.2f} s from seen to pressed, "
          f"{fixed['box_bound_s']:.2f} s from OnDeviceCreated to pressed (an upper bound); "
          f"the frame time is the median over {args.interval:g} s intervals of the mean OnRender spacing")
    print(f"viewer heap settings (GLIBC_TUNABLES): {effect['heap']}")
    print(f"\nload average at the end: {' '.join(f'{v:.1f}' for v in os.getloadavg())} on {os.cpu_count()} CPUs")
    for name, viewer in runs.items():
        print(f"viewer, {name} path: window {viewer['title']!r}, exit code {viewer['exit_code']}, "
              f"{viewer['frames']} frames measured; screenshot {out / ('viewer-' + name + '.png')}")
    if f3d:
        print(f"f3d: image {out / 'f3d.png'}; time to image is the whole run (start, load, one frame, write, exit); "
              f"frame time = (median run with drag - median plain run) / {f3d['moves']}")
    return 0 if all(v["exit_code"] == 0 for v in runs.values()) else 1


if __name__ == "__main__":
    sys.exit(main())

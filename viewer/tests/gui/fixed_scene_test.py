"""A test-written scene drawn by one fixed-function configuration under Wine,
checked by the colours on screen: the unlit start picture, the layered meshes
dark at hour 0 and lit at noon, the gloss layer's alpha, and in the grid
configurations the axes, the ground grid, the wheel zoom and the right-button
turn of the orbit camera. With --twin, a second configuration must draw the
same frame.

  fixed_scene_test.py --exe Tarvex_DX9.exe --winprobe winprobe.exe --config dx9-ffp-full
                      --layers full|bump|gloss|none --grid 0|1 [--twin OTHER.exe] [--shots DIR]
"""

import os
import shutil
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from scene_test import Colours, quad, solid  # noqa: E402
from tarvex_gui import GuiError, GuiSession, MESSAGE_BOX_CLASS, run_test, test_arguments  # noqa: E402
from make_sample import chunk, dds, ogf_header, ogf_visual, png, tga  # noqa: E402

MAIN_CLASS = "D3D Window"
GREY = (127, 127, 127)         # the default clear colour
RED = (200, 40, 40)            # fx\red.dds, alpha 255
YELLOW = (230, 200, 30)        # fx\yellow.png, with an untextured pane before it
HALF = (40, 200, 200)          # fx\half.tga, alpha 128
WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEWHEEL = 0x200, 0x204, 0x205, 0x20A
MK_RBUTTON = 2


def scene_ogf():
    """Four panes facing the camera of either start view, above the ground
    grid's horizon in the grid configurations' start view; their stored normals
    point up, so the sun (always above and behind them) lights them through
    their light vectors and the device's lighting alike."""
    front = ((0.0, 0.0, -1.0), (-1.0, 0.0, 0.0), (0.0, 1.0, 0.0))

    def pane(centre, half):
        vertices, indices = quad(centre, *front, half, half)
        return [(p, (0.0, 1.0, 0.0), uv) for p, _, uv in vertices], indices

    visuals = [
        ("fx\\red", "models\\model", *pane((-2.5, 1.6, 0.0), 1.5)),
        ("fx\\yellow", "models\\model", *pane((2.5, 1.6, 0.0), 1.5)),
        # No file: not drawn, so the yellow pane behind it shows whole.
        ("fx\\missing", "models\\model", *pane((2.5, 1.6, -1.0), 0.6)),
        ("fx\\half", "models\\model", *pane((0.0, 4.2, 0.0), 0.8)),
    ]
    children = b"".join(chunk(i, ogf_visual(*v)) for i, v in enumerate(visuals))
    return chunk(1, ogf_header((-4.0, 0.1, -1.0), (4.0, 5.0, 0.0))) + chunk(9, children)


def write_scene(folder: Path):
    files = {
        "scene.ogf": scene_ogf(),
        "Corvex.cfg": b"t\\\0\0",
        "t/fx/red.dds": dds(8, 8, [solid(8, 8, RED)]),
        "t/fx/yellow.png": png(8, 8, solid(8, 8, YELLOW)),
        "t/fx/half.tga": tga(8, 8, solid(8, 8, HALF, 128)),
    }
    for name, data in files.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


def near(p, colour, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(p, colour))


class Region:
    """Where a colour lies on a screenshot: its samples and their bounding box."""

    def __init__(self, shot, colour, step=2):
        self.points = [(x, y) for y in range(0, shot.height, step) for x in range(0, shot.width, step)
                       if near(shot.pixel(x, y), colour)]
        xs = [p[0] for p in self.points] or [0]
        ys = [p[1] for p in self.points] or [0]
        self.box = (min(xs), min(ys), max(xs), max(ys))

    def width(self):
        return self.box[2] - self.box[0]

    def centre(self):
        return ((self.box[0] + self.box[2]) // 2, (self.box[1] + self.box[3]) // 2)

    def mean(self, shot):
        """Mean colour of the region's points on another screenshot."""
        n = max(1, len(self.points))
        sums = [0, 0, 0]
        for x, y in self.points:
            for i, c in enumerate(shot.pixel(x, y)):
                sums[i] += c
        return tuple(s / n for s in sums)


class Viewer:
    """One run of the viewer on the scene with the given test view state."""

    def __init__(self, args, exe, state, name):
        self.args, self.exe, self.state, self.name = args, exe, state, name

    def __enter__(self):
        if self.state:
            os.environ["TARVEX_VIEW_STATE"] = self.state
        else:
            os.environ.pop("TARVEX_VIEW_STATE", None)
        self.gui = GuiSession(self.args.winprobe, name=self.name)
        try:
            write_scene(self.gui.workdir)
            self.gui.start(self.exe, "scene.ogf", cwd=self.gui.workdir)
            self.main = self.gui.wait_window(cls=MAIN_CLASS, timeout=45)
            self.settle(lambda seen: seen.count(GREY) > 500 and len(seen.samples) - seen.count(GREY) > 300)
        except BaseException:
            self.gui.close()
            raise
        return self

    def settle(self, drawn, timeout=30):
        deadline = time.monotonic() + timeout
        while not drawn(Colours(self.gui.screenshot())) and time.monotonic() < deadline:
            time.sleep(0.5)
        time.sleep(1.5)

    def shot(self, label):
        boxes = [w for w in self.gui.program_windows() if w.cls == MESSAGE_BOX_CLASS]
        if boxes:
            raise GuiError(f"unexpected message box: {boxes}")
        return self.gui.screenshot(self.args.shots / f"fixed-{self.args.config}-{label}.png")

    def post(self, message, wparam=0, lparam=0):
        self.gui.post(self.main.hwnd, message, wparam, lparam)

    def __exit__(self, *exc):
        try:
            if exc[0] is None:
                self.gui.close_and_expect_exit(self.main.hwnd)
        finally:
            self.gui.close()
            os.environ.pop("TARVEX_VIEW_STATE", None)


def client_position(x, y):
    return ((y & 0xFFFF) << 16) | (x & 0xFFFF)


def check_start(args, v):
    shot = v.shot("start")
    seen = Colours(shot)
    if seen.count(GREY) < len(seen.samples) // 3:
        raise GuiError(f"the default grey background: {seen.count(GREY)} of {len(seen.samples)} samples")
    red, yellow, half = Region(shot, RED), Region(shot, YELLOW), Region(shot, HALF)
    for what, region in (("the DDS pane", red), ("the PNG pane", yellow), ("the TGA pane", half)):
        if len(region.points) < 100:
            raise GuiError(f"{what}: {len(region.points)} samples")
    # The untextured pane is not drawn: the yellow pane has no hole.
    x0, y0, x1, y1 = yellow.box
    inside = [(x, y) for y in range(y0 + 2, y1 - 1, 2) for x in range(x0 + 2, x1 - 1, 2)]
    holes = [p for p in inside if not near(shot.pixel(*p), YELLOW)]
    if len(holes) > len(inside) // 50:
        raise GuiError(f"something drawn over the yellow pane: {len(holes)} of {len(inside)} samples")
    if args.grid:
        # The axes (red along x, green up y) and the grid lines (white).
        green = Region(shot, (0, 255, 0), step=1)
        if len(green.points) < 20:
            raise GuiError(f"the y axis: {len(green.points)} green pixels")
    return red, half


def check_orbit(args, v, red_before):
    """One wheel notch forward: 20 to 18, the pane 20/18 as wide. Then a
    right-button drag turns the view."""
    v.post(WM_MOUSEWHEEL, 120 << 16, 0)
    time.sleep(2.0)
    zoomed = v.shot("wheel")
    red_after = Region(zoomed, RED)
    ratio = red_after.width() / max(1, red_before.width())
    if abs(ratio - 20.0 / 18.0) > 0.06:
        raise GuiError(f"wheel zoom ratio {ratio:.3f} (widths {red_before.width()} -> {red_after.width()}), "
                       f"expected {20 / 18:.3f}")
    # Press, move 80 pixels down, release: the view tilts.
    x, y = 200, 200
    v.post(WM_RBUTTONDOWN, MK_RBUTTON, client_position(x, y))
    v.post(WM_MOUSEMOVE, MK_RBUTTON, client_position(x, y + 80))
    v.post(WM_RBUTTONUP, 0, client_position(x, y + 80))
    time.sleep(2.0)
    turned = Region(v.shot("turned"), RED)
    if len(turned.points) and abs(turned.centre()[1] - red_after.centre()[1]) < 10:
        raise GuiError(f"the right-button drag did not turn the view: {red_after.box} -> {turned.box}")


def brightness(colour):
    return max(colour)


def check_lit(args, red, half):
    with Viewer(args, args.exe, "lit=1 hour=0 layers=1", "night") as v:
        night = v.shot("hour0")
        if args.layers != "gloss":
            dark = red.mean(night)
            if brightness(dark) > 30:
                raise GuiError(f"hour 0 with the layers on: the pane should be dark, mean {dark}")
    with Viewer(args, args.exe, "lit=1 hour=12 layers=1", "noon") as v:
        noon = v.shot("noon")
        lit = red.mean(noon)
        if lit[0] < 60 or lit[0] < 1.5 * lit[1]:
            raise GuiError(f"noon with the layers on: the red pane should be lit, mean {lit}")
        if args.layers == "gloss":
            black = half.mean(noon)
            if brightness(black) > 20:
                raise GuiError(f"the gloss layer over diffuse alpha 0.5 should draw black, mean {black}")


def check_twin(args):
    shots = []
    for exe, label in ((args.exe, "self"), (args.twin, "twin")):
        with Viewer(args, exe, "lit=1 hour=9 layers=1", label) as v:
            shots.append(v.shot(f"twin-{label}"))
    a, b = shots
    differing = sum(1 for y in range(0, a.height, 2) for x in range(0, a.width, 2) if a.pixel(x, y) != b.pixel(x, y))
    if differing > 20:
        raise GuiError(f"the twin configuration draws another frame: {differing} samples differ")


def run(args):
    with Viewer(args, args.exe, "", "start") as v:
        red, half = check_start(args, v)
        if args.grid:
            check_orbit(args, v, red)
    if args.layers != "none":
        check_lit(args, red, half)
    if args.twin:
        check_twin(args)


def main():
    parser = test_arguments("--config", "--shots")
    parser.add_argument("--layers", required=True, choices=["full", "bump", "gloss", "none"])
    parser.add_argument("--grid", type=int, required=True)
    parser.add_argument("--twin")
    args = parser.parse_args()
    keep = bool(args.shots)
    args.shots = Path(args.shots) if args.shots else Path(tempfile.mkdtemp(prefix="tarvex-fixed-"))
    args.shots.mkdir(parents=True, exist_ok=True)
    try:
        return run_test(run, args)
    finally:
        if not keep:
            shutil.rmtree(args.shots, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

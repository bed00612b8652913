"""A test-written scene drawn by one sky configuration under Wine, checked by
the colours on screen: textures from DDS, TGA and PNG files under two texture
roots, a material without a texture file, a blended mesh over an opaque one,
the terrain, and the sky box from a cube map or from the sky materials' own
textures.

  scene_test.py --exe Tarvex_DX9.exe --winprobe winprobe.exe --config dx9-effect [--shots DIR]
"""

import shutil
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(ROOT / "tests" / "gui"))
sys.path.insert(0, str(ROOT / "tools" / "samplegen"))
from tarvex_gui import GuiError, GuiSession, MESSAGE_BOX_CLASS, run_test, test_arguments  # noqa: E402
from make_sample import box, chunk, dds, ground, ogf_header, ogf_visual, png, tga  # noqa: E402

MAIN_CLASS = "D3D Window"

# Uniform texture colours (R, G, B), so point-filtered unlit texels land on screen unchanged.
CRATE = (200, 40, 40)            # a\scene\crate.dds, opaque
GLASS = (40, 60, 220)            # b\scene\glass.tga, alpha 128, blended
GLASS_OVER_CRATE = (120, 50, 130)  # 128/255 of GLASS over CRATE
WOOD_A = (230, 200, 30)          # a\scene\wood.png: the first root wins
WOOD_B = (200, 40, 200)          # b\scene\wood.dds: never shown
GRASS = (40, 180, 60)            # a\scene\terrain_grass.png
CUBE_SIDE = (70, 130, 210)       # cube faces 0, 1, 4, 5
CUBE_BOTTOM = (150, 110, 70)     # cube face 3: the lower ring of the box
OWN_SIDE = (20, 200, 200)        # sky\sky0..sky\sky5 without sky\sky3
OWN_BOTTOM = (180, 90, 160)      # sky\sky3


def solid(width, height, colour, alpha=255):
    r, g, b = colour
    return [bytes((b, g, r, alpha)) * width for _ in range(height)]


def quad(centre, n, u, v, half_u, half_v):
    """A rectangle facing n, wound clockwise seen from the front."""
    vertices = []
    for su, sv in ((-1, 1), (1, 1), (-1, -1), (1, -1)):
        p = tuple(c + su * half_u * u[i] + sv * half_v * v[i] for i, c in enumerate(centre))
        vertices.append((p, n, ((su + 1) * 0.5, (1 - sv) * 0.5)))
    return vertices, [0, 2, 1, 2, 3, 1]


def scene_ogf():
    """Seen from the start view (eye 0,3,-10 towards 0,2,0): the crate on the
    left with the glass pane partly before it, the wood box on the right hidden
    behind a pane whose texture does not exist, a second crate further left
    that shares the first one's texture, all on the terrain."""
    front = ((0.0, 0.0, -1.0), (-1.0, 0.0, 0.0), (0.0, 1.0, 0.0))
    visuals = [
        ("scene\\crate", "models\\model", *box(-2.0, 1.0, 2.0, 1.0)),
        ("scene\\wood", "models\\model", *box(2.0, 1.0, 2.0, 1.0)),
        ("scene\\terrain_grass", "default", *ground(30.0, 0.0, 4.0)),
        ("scene\\glass", "effects\\window", *quad((-1.0, 1.5, 0.0), *front, 1.0, 1.0)),
        ("scene\\nothing", "models\\model", *quad((2.0, 1.0, 0.5), *front, 2.0, 2.0)),
        # Shares the first crate's texture: one texture, released once when the window closes.
        ("scene\\crate", "models\\window", *box(-5.0, 1.0, 4.0, 1.0)),
    ]
    children = b"".join(chunk(i, ogf_visual(*v)) for i, v in enumerate(visuals))
    return chunk(1, ogf_header((-30.0, 0.0, -30.0), (30.0, 3.0, 30.0))) + chunk(9, children)


def write_scene(folder: Path, sky: str):
    files = {
        "scene.ogf": scene_ogf(),
        "Corvex.cfg": b"a\\\0b\\\0\0",
        "a/scene/crate.dds": dds(8, 8, [solid(8, 8, CRATE)]),
        "a/scene/wood.png": png(8, 8, solid(8, 8, WOOD_A)),
        "a/scene/terrain_grass.png": png(8, 8, solid(8, 8, GRASS)),
        "b/scene/glass.tga": tga(8, 8, solid(8, 8, GLASS, 128)),
        "b/scene/wood.dds": dds(8, 8, [solid(8, 8, WOOD_B)]),
    }
    if sky == "cube":
        faces = [solid(16, 16, CUBE_BOTTOM if k == 3 else CUBE_SIDE) for k in range(6)]
        files["a/sky/sky_hdr_test_cube.dds"] = dds(16, 16, faces)
    elif sky == "own":
        for k in range(6):
            files[f"b/sky/sky{k}.tga"] = tga(8, 8, solid(8, 8, OWN_BOTTOM if k == 3 else OWN_SIDE))
    for name, data in files.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


class Colours:
    """Samples of the screenshot near given colours."""

    def __init__(self, shot, step=3):
        self.samples = [shot.pixel(x, y) for y in range(0, shot.height, step) for x in range(0, shot.width, step)]

    def count(self, colour, tolerance=6):
        return sum(1 for p in self.samples if all(abs(a - b) <= tolerance for a, b in zip(p, colour)))


def run_case(args, sky, shots):
    with GuiSession(args.winprobe, name=f"scene-{sky}") as gui:
        write_scene(gui.workdir, sky)
        gui.start(args.exe, "scene.ogf", cwd=gui.workdir)
        if args.config == "dx9-effect":
            # The effect file is not delivered: the viewer says so and draws fixed-function.
            box_ = gui.message_box(timeout=45)
            if (box_.caption, box_.text) != ("!", "reset to FFP!") or [b.text for b in box_.buttons] != ["OK"]:
                raise GuiError(f"expected the box 'reset to FFP!', got {box_}")
            gui.press(box_)
        main = gui.wait_window(cls=MAIN_CLASS, timeout=45)
        # Wait for drawn frames: the terrain covers the lower half of the window.
        deadline = time.monotonic() + 30
        while True:
            time.sleep(1.0)
            shot = gui.screenshot()
            seen = Colours(shot)
            if seen.count(GRASS) >= 2000 or time.monotonic() > deadline:
                break
        time.sleep(1.0)
        boxes = [w for w in gui.program_windows() if w.cls == MESSAGE_BOX_CLASS]
        if boxes:
            raise GuiError(f"unexpected message box: {boxes}")
        seen = Colours(gui.screenshot(shots / f"scene-{args.config}-{sky}.png"))
        gui.close_and_expect_exit(main.hwnd)
    return seen


def check(seen, colour, what, at_least=None, none=False):
    n = seen.count(colour)
    if none and n:
        raise GuiError(f"{what}: {n} samples of {colour}, expected none")
    if at_least is not None and n < at_least:
        raise GuiError(f"{what}: {n} samples of {colour}, expected at least {at_least}")


def run(args):
    shots = Path(args.shots) if args.shots else Path(tempfile.mkdtemp(prefix="tarvex-scene-"))
    shots.mkdir(parents=True, exist_ok=True)
    try:
        seen = run_case(args, "cube", shots)
        check(seen, CRATE, "the opaque DDS crate", at_least=150)
        check(seen, GRASS, "the PNG terrain", at_least=2000)
        check(seen, WOOD_A, "a\\wood.png before b\\wood.dds, and no pane of the missing texture over it",
              at_least=150)
        check(seen, WOOD_B, "b\\wood.dds", none=True)
        check(seen, GLASS_OVER_CRATE, "the TGA glass blended over the crate", at_least=40)
        check(seen, GLASS, "unblended glass", none=True)
        check(seen, CUBE_SIDE, "the cube map's side faces on the sky box", at_least=2000)
        check(seen, CUBE_BOTTOM, "the cube map's face 3 on the box's lower ring", at_least=100)

        seen = run_case(args, "own", shots)
        check(seen, OWN_SIDE, "the sky materials' own textures without a cube map", at_least=2000)
        check(seen, OWN_BOTTOM, "sky\\sky3 on the box's lower ring", at_least=100)
        check(seen, CUBE_SIDE, "a cube map colour without a cube map", none=True)
        check(seen, CRATE, "the crate", at_least=150)
    finally:
        if not args.shots:
            shutil.rmtree(shots, ignore_errors=True)


def main():
    args = test_arguments("--config", "--shots").parse_args()
    return run_test(run, args)


if __name__ == "__main__":
    sys.exit(main())

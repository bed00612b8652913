"""The keys of one layered or grid configuration under Wine, on scenes the
test writes, checked by the colours on screen: the light colour presets as
clear and fog colour, the layer modes at hour 0 and at noon, G with the grid
and axes, the browse keys, the keys that the configuration lacks, the
validation box, every key after a browse step that loaded nothing, and the
display gamma ramp restored at exit.

  fixed_keys_test.py --exe Tarvex_DX9.exe --winprobe winprobe.exe --config dx9-ffp-full
                     --api 9|8 --layers full|bump|gloss|none --grid 0|1 [--shots DIR]
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from keys_test import MODEL_COLOURS, Viewer, gamma, listing_order, walk  # noqa: E402
from fixed_scene_test import Region  # noqa: E402
from scene_test import quad, solid  # noqa: E402
from tarvex_gui import GuiError, GuiSession, run_test, test_arguments  # noqa: E402
from make_sample import chunk, dds, ogf_header, ogf_visual  # noqa: E402

VK_MULTIPLY, VK_ADD = 0x6A, 0x6B
VK_F1, VK_F3, VK_F5, VK_F6, VK_F7, VK_F9, VK_F11, VK_F12 = 0x70, 0x72, 0x74, 0x75, 0x76, 0x78, 0x7A, 0x7B
START_GREY = (127, 127, 127)
PRESET_1 = (63, 63, 63)  # the first press of B
PANE = (200, 40, 40)
FAR = (40, 40, 220)
AXIS_GREEN = (0, 255, 0)


def scene_ogf():
    """A red pane right of the y axis before either start view, its normals up
    so the sun lights it through the light vectors; far behind and to the left
    a blue pane half in the fog (and past the grid configurations' far plane)."""
    front = ((0.0, 0.0, -1.0), (-1.0, 0.0, 0.0), (0.0, 1.0, 0.0))

    def pane(centre, half):
        vertices, indices = quad(centre, *front, half, half)
        return [(p, (0.0, 1.0, 0.0), uv) for p, _, uv in vertices], indices

    visuals = [("fx\\pane", "models\\model", *pane((2.5, 1.6, 0.0), 1.5)),
               ("fx\\far", "models\\model", *pane((-50.0, -12.0, 140.0), 25.0))]
    children = b"".join(chunk(i, ogf_visual(*v)) for i, v in enumerate(visuals))
    return chunk(1, ogf_header((-75.0, -37.0, 0.0), (4.0, 13.0, 140.0))) + chunk(9, children)


def write_scene(folder: Path):
    files = {"scene.ogf": scene_ogf(),
             "t/fx/pane.dds": dds(8, 8, [solid(8, 8, PANE)]),
             "t/fx/far.dds": dds(8, 8, [solid(8, 8, FAR)])}
    for name, data in files.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


def region_of(seen, colour, minimum=200):
    points = seen.where(colour, tolerance=12)
    if len(points) < minimum:
        raise GuiError(f"{colour} on screen: {len(points)} samples")
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (min(xs) + 6, min(ys) + 6, max(xs) - 6, max(ys) - 6)


def differ(a, b, by):
    return max(abs(x - y) for x, y in zip(a, b)) >= by


def mean_at(seen, points):
    pixels = [seen.shot.pixel(*p) for p in points]
    return tuple(sum(p[i] for p in pixels) / len(pixels) for i in range(3))


def axis_pixels(seen):
    return len(Region(seen.shot, AXIS_GREEN, step=1).points)


def light_keys(args, shots):
    """B as clear (and fog) colour, L and R at hour 0 and at noon, R's modes and back, G."""
    with GuiSession(args.winprobe, name="fixed-keys-light") as gui:
        viewer = Viewer(gui, args, shots)
        write_scene(gui.workdir)
        viewer.start("scene.ogf")
        start = viewer.wait_for("start", lambda s: None if s.count(PANE, 12) > 200 else "no pane")
        pane = region_of(start, PANE)
        if start.count(START_GREY, 4) < len(start.points) // 4:
            raise GuiError("the start clear colour is not grey")
        far = None
        if args.fog:
            # The far pane, blended towards the fog colour: bluish grey.
            far = [p for p in start.points if start.shot.pixel(*p)[2] > start.shot.pixel(*p)[0] + 25]
            if len(far) < 100:
                raise GuiError(f"the far pane: {len(far)} samples")
            before = mean_at(start, far)
            if not differ(before, FAR, 40) or not differ(before, START_GREY, 20):
                raise GuiError(f"the far pane should be half fog: {before}")

        for vk, presses in ((ord("B"), 1), (VK_MULTIPLY, 22)):
            # B gives entry 1; numeric * runs the other 21 presets and black back to it.
            for _ in range(presses):
                viewer.key(vk)
            seen = viewer.wait_for(f"preset 1 by 0x{vk:02x}",
                                   lambda s: None if s.count(PRESET_1, 4) > len(s.points) // 4 else "clear colour")
            if seen.count(START_GREY, 4) > 50:
                raise GuiError("the start grey is still on screen after B")
            if far:
                # The fog share of the far pane darkens with the fog colour.
                after = mean_at(seen, far)
                if not all(15 <= b - a <= 60 for a, b in zip(after, before)):
                    raise GuiError(f"the fog colour did not follow B: far pane {before} then {after}")

        # Lit, layers on, hour 0: the layered pane goes dark; noon lights it.
        viewer.key(ord("L"))
        unlit = viewer.screen("lit").mean(pane)
        modes = []
        if args.layers != "none":
            viewer.key(ord("R"))
            night = viewer.screen("hour0-layers").mean(pane)
            if max(night) > 40:
                raise GuiError(f"hour 0 with the layers on should be dark: {night} (unlit {unlit})")
            viewer.key(ord("0"))
            modes.append(viewer.screen("noon-layers").mean(pane))
            if modes[-1][0] < 60 or modes[-1][0] < night[0] + 40:
                raise GuiError(f"noon did not light the layered pane: {night} then {modes[-1]}")
            # R through the other modes and back to the first.
            for n in range(2 if args.layers in ("full", "bump") else 1):
                viewer.key(ord("R"))
                modes.append(viewer.screen(f"mode-{n}").mean(pane))
            viewer.key(ord("R"))
            back = viewer.screen("mode-back").mean(pane)
            for a, b in zip(modes, modes[1:]):
                if not differ(a, b, 8):
                    raise GuiError(f"two layer modes draw alike: {modes}")
            if differ(back, modes[0], 4):
                raise GuiError(f"R did not come back to the first mode: {modes} then {back}")
        else:
            viewer.key(ord("0"))
            noon = viewer.screen("noon").mean(pane)
            viewer.key(ord("R"))
            if differ(viewer.screen("R").mean(pane), noon, 4):
                raise GuiError("R changed the picture without layers")

        if args.grid:
            # G greys the ambient and hides the grid and axes; a second G brings them back.
            if axis_pixels(viewer.screen("axes")) < 20:
                raise GuiError("no y axis on screen")
            for press, shown in ((1, False), (2, True)):
                viewer.key(ord("G"))
                viewer.wait_for(f"G {press}", lambda s: None if (axis_pixels(s) >= 20) == shown
                                else f"{axis_pixels(s)} green axis pixels")
        viewer.close()


def browse_keys(args, shots):
    """The browse keys in the listing's order (grid) or not at all (culling), the
    keys the configuration lacks, key 4, a browse to nothing and every key after it."""
    with GuiSession(args.winprobe, name="fixed-keys-browse") as gui:
        viewer = Viewer(gui, args, shots)
        candidates = listing_order(gui, gui.workdir / "models")
        readable = {f"{name}.ogf" for name in MODEL_COLOURS}
        viewer.start("models\\red.ogf")
        if args.grid:
            # The axes share the models' colours: G hides them.
            viewer.key(ord("G"))
        start = viewer.expect_model("red", "start")
        size = start.count(MODEL_COLOURS["red"])

        if args.grid:
            for vk in (ord("T"), VK_F11, VK_F12):
                viewer.key(vk)
            seen = viewer.expect_model("red", "T, F11, F12")
            if abs(seen.count(MODEL_COLOURS["red"]) - size) > size // 20:
                raise GuiError(f"T, F11 or F12 moved the view: {size} then {seen.count(MODEL_COLOURS['red'])} samples")
            shown, index = "red.ogf", 0
            for vk in "CVZC":
                index = {"C": index + 1, "V": -1, "Z": 0}[vk]
                shown, index = walk(candidates, readable, index)
                viewer.key(ord(vk))
                if shown is None:
                    shown, index = walk(candidates, readable, 0)
                    viewer.key(ord("Z"))
                viewer.expect_model(shown[:-4], f"{vk} to {shown}")
        else:
            for vk in "ZXCV":
                viewer.key(ord(vk))
            viewer.expect_no_box()
            viewer.expect_model("red", "Z, X, C and V do nothing")

        viewer.key(ord("4"))
        if args.layers == "none":
            viewer.expect_no_box()
        else:
            viewer.expect_box(f"DXGetErrorDescription{args.api}()")
        # F7 is handed over at once (or not) here; the picture stays either way.
        viewer.key(VK_F7)

        if not args.grid:
            viewer.close()
            return
        # A browse that loads nothing: only the unreadable candidate is left.
        for name in MODEL_COLOURS:
            (gui.workdir / "models" / f"{name}.ogf").unlink()
        viewer.key(ord("V"))
        viewer.expect_model(None, "V to nothing")
        viewer.key(ord("I"))
        viewer.expect_overlay(True, "the overlay without a model")
        for vk in (ord("L"), ord("G"), ord("Y"), ord("0"), VK_ADD, ord("B"), VK_MULTIPLY, ord("R"), ord("1"),
                   ord("3"), ord("2"), VK_F9, VK_F1, VK_F3, VK_F6, VK_F5, ord("6"), ord("C"), ord("Z"), ord("X"),
                   ord("4") if args.layers == "none" else 0, ord("G"), ord("L")):
            if vk:
                viewer.key(vk)
        viewer.expect_no_box()
        viewer.expect_overlay(True, "frames after the keys without a model")
        viewer.expect_model(None, "no model after the keys")
        viewer.close()


def run(args):
    shots = Path(args.shots) if args.shots else None
    if shots:
        shots.mkdir(parents=True, exist_ok=True)
    light_keys(args, shots)
    browse_keys(args, shots)
    gamma(args, shots)


def main():
    parser = test_arguments("--config", "--shots")
    parser.add_argument("--api", type=int, required=True, choices=[8, 9])
    parser.add_argument("--layers", required=True, choices=["full", "bump", "gloss", "none"])
    parser.add_argument("--grid", type=int, required=True)
    args = parser.parse_args()
    args.fog = args.layers != "none" and not args.grid
    return run_test(run, args)


if __name__ == "__main__":
    sys.exit(main())

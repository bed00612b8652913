"""dx9-effect and its effect file "tarvex_dx.fx" under Wine, one case per run,
in a fresh folder with the built effect file, without it, or with a damaged
one: the start on the bundled sample scene, and the keys R (effect path), Tab
(technique), T (torch), F1 and F6 (rebuilds) and the browse keys on a scene of
plain colours, judged by the colours and the brightness of the ground in
screenshots.

  effect_test.py --exe Tarvex_DX9.exe --winprobe winprobe.exe --effect tarvex_dx.fx --case with-file
"""

import os
import random
import shutil
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parents[1] / "tools" / "samplegen"))
from tarvex_gui import GuiError, GuiSession, MESSAGE_BOX_CLASS, run_test, test_arguments, windows_path  # noqa: E402
import make_sample  # noqa: E402

CAPTION = "r_dx9::Plexor 1.0.5@.201312xx"
NO_EFFECT = ("!", "reset to FFP!")
NO_TECHNIQUE = ("!!", "reset to FFP!!")


def renamed(data: bytes, old: bytes, new: bytes) -> bytes:
    """The file with the first occurrence of a name (in the names before the
    shaders) changed to another of the same length."""
    assert len(old) == len(new) and old in data
    return data.replace(old, new, 1)


def damaged(data: bytes, seed: int) -> bytes:
    """The file with a run of random bytes written over its header words."""
    rng = random.Random(seed)
    header = 8 + int.from_bytes(data[4:8], "little")
    out = bytearray(data)
    for i in range(header, header + 64):
        out[i] = rng.randrange(256)
    return bytes(out)


def sample_scene():
    return make_sample.sample_files(), "demo.ogf"


def solid(size, rgb, alpha=255):
    return make_sample.pattern(size, size, rgb, rgb, 1, alpha)


def colour_scene():
    """Three materials of plain, distinct colours under a grey sky: an opaque red
    box, a blended yellow box and a green ground with a height map of stripes."""
    ms = make_sample
    visuals = [
        ("t\\red", "models\\model", *ms.box(-1.6, 1.0, 1.0, 1.0)),
        ("t\\yellow", "effects\\window", *ms.box(1.6, 1.0, 1.0, 1.0)),
        ("t\\green", "default", *ms.ground(30.0, 0.0, 12.0)),
    ]
    children = b"".join(ms.chunk(i, ms.ogf_visual(*v)) for i, v in enumerate(visuals))
    model = ms.chunk(1, ms.ogf_header((-30.0, 0.0, -30.0), (30.0, 2.0, 30.0))) + ms.chunk(9, children)
    grey = solid(32, (128, 128, 128))
    stripes = [bytes(b for x in range(64) for b in ((0, 0, 0, 0) if (x // 8) % 2 else (255, 255, 255, 255)))] * 64
    # A green checker, and stripes of height in the alpha channel that the viewer spreads to every channel.
    checker = ms.pattern(64, 64, (40, 190, 40), (20, 120, 20), 8)
    files = {
        "scene.ogf": model,
        "Corvex.cfg": b"textures\\\0",
        "textures/t/red.dds": ms.dds(16, 16, [solid(16, (220, 40, 40))]),
        "textures/t/yellow.tga": ms.tga(16, 16, solid(16, (230, 220, 40), 128)),
        "textures/t/green.dds": ms.dds(64, 64, [checker]),
        "textures/t/green_bump#.dds": ms.dds(64, 64, [stripes]),
        "textures/sky/sky_hdr_test_cube.dds": ms.dds(32, 32, [grey] * 6),
    }
    return files, "scene.ogf"


def write_scene(folder: Path, scene, effect):
    files, model = scene
    for name, data in files.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    if effect is not None:
        (folder / "tarvex_dx.fx").write_bytes(effect)
    return model


def answer_box(gui, expected):
    box = gui.message_box()
    if (box.caption, box.text) != expected:
        raise GuiError(f"box {box.caption!r} / {box.text!r}, expected {expected!r}")
    if [b.text for b in box.buttons] != ["OK"]:
        raise GuiError(f"buttons {[b.text for b in box.buttons]}, expected only OK")
    gui.press(box, "OK")


def main_window(gui, timeout=45):
    """The viewer's window once it is up; any message box before it fails the case."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        shown = gui.program_windows()
        boxes = [w for w in shown if w.cls == MESSAGE_BOX_CLASS]
        if boxes:
            box = gui.message_box()
            raise GuiError(f"unexpected box {box.caption!r} / {box.text!r}")
        main = [w for w in shown if w.title == CAPTION]
        if main:
            return main[0]
        if not gui.running():
            raise GuiError("the viewer ended before its window showed")
        time.sleep(0.05)
    raise GuiError("no viewer window")


VK_TAB, VK_F1, VK_R, VK_T = 0x09, 0x70, 0x52, 0x54
VK_F6, VK_V, VK_Z = 0x75, 0x56, 0x5A
WM_SYSCOMMAND, SC_MAXIMIZE = 0x0112, 0xF030


class View:
    """The viewer's client area in a screenshot: the window is the only thing
    on the black desktop, its client area the bottom of it inside the border."""

    def __init__(self, shot):
        w = shot.width
        xs, ys = [], []
        for y in range(0, shot.height, 2):
            row = shot.pixels[y * w * 3:(y + 1) * w * 3]
            lit = [x for x in range(0, w, 2) if row[3 * x] or row[3 * x + 1] or row[3 * x + 2]]
            if lit:
                xs += [lit[0], lit[-1]]
                ys.append(y)
        if not ys:
            raise GuiError("nothing on the screen")
        # A maximised window has its border off the screen; the caption and menu bar take 38 rows.
        border = 0 if max(xs) + 2 >= w else 4
        self.shot = shot
        self.x0, self.x1 = min(xs) + border, max(xs) + 1 - border
        self.y0, self.y1 = min(ys) + border + 38, max(ys) + 1 - border
        self.width, self.height = self.x1 - self.x0, self.y1 - self.y0

    def pixel(self, fx, fy):
        """The pixel at a fraction of the client area."""
        return self.shot.pixel(self.x0 + int(fx * (self.width - 1)), self.y0 + int(fy * (self.height - 1)))

    def region(self, fx0, fy0, fx1, fy1, step=3):
        return [self.pixel(fx0 + (fx1 - fx0) * i / 40, fy0 + (fy1 - fy0) * j / 40)
                for i in range(0, 41, step) for j in range(0, 41, step)]

    def colours(self):
        """How many sampled pixels are plainly red, yellow and green."""
        counts = {"red": 0, "yellow": 0, "green": 0}
        for r, g, b in self.region(0, 0, 1, 1, step=1):
            if r >= 25 and r > 2 * g and r > 2 * b:
                counts["red"] += 1
            elif r >= 25 and g >= 25 and r > 2 * b and g > 2 * b:
                counts["yellow"] += 1
            elif g >= 25 and g > 2 * r and g > 2 * b:
                counts["green"] += 1
        return counts


def brightness(pixels):
    return sum(sum(p) for p in pixels) / (3 * len(pixels))


def near_and_far_ground(view):
    """Mean brightness of the ground at the bottom of the view and far off, just below the horizon."""
    return brightness(view.region(0.05, 0.9, 0.95, 0.98)), brightness(view.region(0.05, 0.52, 0.95, 0.56))


def falloff(view, reference):
    """How much darker the far ground is than the near, against a view of the
    same colour maps under the even directional light: 0 for even light."""
    near, far = near_and_far_ground(view)
    ref_near, ref_far = near_and_far_ground(reference)
    return near / ref_near - far / ref_far


def flat_falloff(view):
    """The same for the flat colour map, which is even in itself."""
    near, far = near_and_far_ground(view)
    return near / far - 1


class Viewer:
    """Keys to the viewer's window, and the picture once frames after them are
    drawn: the shell logs every frame to the hook log (TARVEX_HOOK_LOG)."""

    def __init__(self, gui, window, hook_log: Path):
        self.gui, self.window, self.hook_log = gui, window, hook_log

    def frames(self):
        try:
            return self.hook_log.read_bytes().count(b"OnRender\n")
        except FileNotFoundError:
            return 0

    def after_frames(self, count=3, timeout=60):
        """A screenshot once count more frames are drawn; a key posted before is
        handled before the next frame, as the message loop drains its queue first."""
        target = self.frames() + count
        deadline = time.monotonic() + timeout
        while self.frames() < target:
            if time.monotonic() > deadline or not self.gui.running():
                raise GuiError(f"no new frames (at {self.frames()}, waiting for {target})")
            time.sleep(0.05)
        return View(self.gui.screenshot())

    def press(self, vk, times=1):
        for _ in range(times):
            self.gui.key(self.window.hwnd, vk)
            self.after_frames(1)
        return self.after_frames()

    def view(self):
        return self.after_frames()


def lit_level(view):
    """The green ground's brightest channel: the fixed-function path shows the
    texture unlit, the effect path under the midnight light (about 0.7 of it)."""
    greens = [g for r, g, b in view.region(0.05, 0.75, 0.95, 0.98) if g > 2 * r and g > 2 * b]
    if not greens:
        raise GuiError("no green ground in view")
    return sum(greens) / len(greens)


def expect(condition, message):
    if not condition:
        raise GuiError(message)


def effect_path_on(view):
    return lit_level(view) < 140  # unlit checker: 190 and 120 alternating, mean about 155


def check_techniques(viewer):
    """R switches the effect path on; Tab runs through all twelve selectors."""
    fixed = viewer.view()
    expect(not effect_path_on(fixed), f"the start is not the fixed-function path (green {lit_level(fixed):.0f})")
    on = viewer.press(VK_R)
    expect(effect_path_on(on), f"R did not switch the effect path on (green {lit_level(on):.0f})")
    counts = on.colours()
    expect(all(n > 3 for n in counts.values()), f"not every colour map shows on the effect path: {counts}")
    expect(abs(falloff(on, fixed)) < 0.12, f"the directional light is not even: {falloff(on, fixed):.2f}")
    seen = {0: on}
    for selector in list(range(1, 12)) + [0]:
        view = viewer.press(VK_TAB)
        counts = view.colours()
        if selector & 2:
            expect(sum(counts.values()) <= 3, f"selector {selector}: colours through the flat colour map {counts}")
        elif selector & 12 != 8:  # the spot, off the camera's axis without the torch, lights little
            expect(all(n > 3 for n in counts.values()), f"selector {selector}: colour maps missing {counts}")
        if selector:
            seen[selector] = view
    expect(effect_path_on(view) and abs(falloff(view, on)) < 0.12, "twelve presses do not return to the start")
    for selector in (4, 5):
        expect(falloff(seen[selector], on) > 0.3, f"selector {selector}: the point light does not fall off "
               f"({falloff(seen[selector], on):.2f})")
    expect(abs(flat_falloff(seen[2])) < 0.15, f"selector 2 is not even: {flat_falloff(seen[2]):.2f}")
    expect(flat_falloff(seen[6]) > 0.6, f"selector 6 does not fall off: {flat_falloff(seen[6]):.2f}")
    # Parallax moves the ground's checker against the non-parallax twin (the ground has a height map).
    differing = sum(1 for a, b in zip(seen[1].region(0, 0.6, 1, 1, 1), on.region(0, 0.6, 1, 1, 1))
                    if sum(abs(x - y) for x, y in zip(a, b)) > 60)
    expect(differing > 40, f"parallax moves nothing: {differing} differing samples")


def check_spot(viewer):
    """With the torch on, the spot lies along the view: its cone lights the middle, not the corners."""
    directional = viewer.press(VK_R)
    viewer.press(VK_T)
    spot = viewer.press(VK_TAB, times=8)  # selector 8

    def middle_and_corner(view):
        return brightness(view.region(0.4, 0.55, 0.6, 0.62)), brightness(view.region(0.0, 0.9, 0.08, 1.0))
    middle, corner = middle_and_corner(spot)
    ref_middle, ref_corner = middle_and_corner(directional)
    edge = middle / ref_middle - corner / ref_corner
    expect(edge > 0.4, f"no cone edge: middle {middle:.0f} of {ref_middle:.0f}, corner {corner:.0f} of {ref_corner:.0f}")


def check_rebuild_and_resize(viewer):
    """A rebuild (F1) returns to the directional technique while the selector
    stays; a resize keeps the effect drawing."""
    on = viewer.press(VK_R)
    point = viewer.press(VK_TAB, times=5)  # selector 5: parallax point light
    expect(falloff(point, on) > 0.3, f"selector 5 is not the point light ({falloff(point, on):.2f})")
    rebuilt = viewer.press(VK_F1)
    expect(effect_path_on(rebuilt) and abs(falloff(rebuilt, on)) < 0.12,
           f"after the rebuild not the directional technique ({falloff(rebuilt, on):.2f})")
    flat_point = viewer.press(VK_TAB)  # selector 6: point light, flat colour map
    expect(sum(flat_point.colours().values()) <= 3 and flat_falloff(flat_point) > 0.6,
           f"selector 6 after the rebuild: {flat_point.colours()}, falloff {flat_falloff(flat_point):.2f}")
    viewer.gui.post(viewer.window.hwnd, WM_SYSCOMMAND, SC_MAXIMIZE)
    viewer.after_frames(3)
    resized = viewer.after_frames()
    expect(resized.width > flat_point.width + 50, f"the window did not grow: {flat_point.width} -> {resized.width}")
    expect(sum(resized.colours().values()) <= 3 and flat_falloff(resized) > 0.6,
           f"after the resize the effect does not draw as before: {resized.colours()}, "
           f"falloff {flat_falloff(resized):.2f}")


def check_path_stays_off(viewer):
    fixed = viewer.view()
    after = viewer.press(VK_R)
    expect(not effect_path_on(after), f"R switched an effect path on without an effect (green {lit_level(after):.0f})")
    expect(not effect_path_on(fixed), "the start is not the fixed-function path")


def check_missing_technique(viewer):
    """Tab to a technique the file lacks switches the path off; R brings it back with the technique in force."""
    on = viewer.press(VK_R)
    expect(effect_path_on(on), "R did not switch the effect path on")
    off = viewer.press(VK_TAB, times=4)  # selector 4: the point technique, not in the file
    expect(not effect_path_on(off), "the path stayed on with a missing technique")
    again = viewer.press(VK_R)
    expect(effect_path_on(again), "R did not switch the path on again")


def check_missing_parameter(viewer):
    on = viewer.press(VK_R)
    expect(effect_path_on(on), "the effect path does not draw without the parameter cameraPos")
    viewer.press(VK_TAB, times=12)


def check_browse_through_nothing(viewer):
    """A browse step that loads nothing, and a rebuild without a model, keep the
    effect path on: the next model is drawn through the effect again."""
    on = viewer.press(VK_R)
    expect(effect_path_on(on), "R did not switch the effect path on")
    folder = viewer.gui.workdir
    (folder / "scene.ogf").rename(folder / "scene.kept")
    (folder / "broken.ogf").write_bytes(b"\x07\0\0\0\x04\0\0\0junk")  # the only candidate, unreadable
    empty = viewer.press(VK_V)
    expect(sum(empty.colours().values()) <= 3, f"a model shows after a step that loaded nothing: {empty.colours()}")
    viewer.press(VK_F6)
    (folder / "scene.kept").rename(folder / "scene.ogf")
    back = viewer.press(VK_Z)  # whichever candidate the listing gives first, the scene is the one that loads
    counts = back.colours()
    expect(all(n > 3 for n in counts.values()), f"the scene is not back: {counts}")
    expect(effect_path_on(back), f"the scene is back on the fixed-function path (green {lit_level(back):.0f})")


def built(fx):
    return fx


def no_point_technique(fx):
    return renamed(fx, b"NormalMappingPointLighting\0", b"NormalMappingPointLightinX\0")


def no_camera_parameter(fx):
    return renamed(fx, b"cameraPos\0", b"cameraPoX\0")


# case -> (scene, effect file from the built one or None for no file, box expected at start or None, key checks)
CASES = {
    "with-file": (sample_scene, built, None, None),
    "missing-file": (sample_scene, None, NO_EFFECT, None),
    "empty-file": (sample_scene, lambda fx: b"", NO_EFFECT, None),
    "truncated-file": (sample_scene, lambda fx: fx[:len(fx) // 2], NO_EFFECT, None),
    "damaged-header": (sample_scene, lambda fx: damaged(fx, 1), NO_EFFECT, None),
    "random-bytes": (sample_scene, lambda fx: fx[:8] + random.Random(2).randbytes(len(fx) - 8), NO_EFFECT, None),
    "not-an-effect": (sample_scene, lambda fx: random.Random(3).randbytes(4096), NO_EFFECT, None),
    # Loads, but the technique the viewer starts with is not there.
    "no-directional-technique": (sample_scene, lambda fx: renamed(fx, b"NormalMappingDirectionalLighting",
                                                                  b"NormalMappingDirectionalLightinX"),
                                 NO_TECHNIQUE, None),
    # With the keys: the techniques drawn, and the faults of a file that lacks something.
    "techniques": (colour_scene, built, None, check_techniques),
    "spot-cone": (colour_scene, built, None, check_spot),
    "rebuild-and-resize": (colour_scene, built, None, check_rebuild_and_resize),
    "keys-without-file": (colour_scene, None, NO_EFFECT, check_path_stays_off),
    "keys-with-damaged-file": (colour_scene, lambda fx: damaged(fx, 4), NO_EFFECT, check_path_stays_off),
    "missing-technique": (colour_scene, no_point_technique, None, check_missing_technique),
    "browse-through-nothing": (colour_scene, built, None, check_browse_through_nothing),
    # Loads without a parameter the viewer sets: it is simply not set.
    "missing-parameter": (colour_scene, no_camera_parameter, None, check_missing_parameter),
}



def run_case(args):
    scene, make, expected_box, keys = CASES[args.case]
    fx = Path(args.effect).read_bytes()
    log_folder = Path(tempfile.mkdtemp(prefix="tarvex-effect-"))
    hook_log = log_folder / "hooks.log"
    os.environ["TARVEX_HOOK_LOG"] = windows_path(hook_log)  # inherited through the window probe
    try:
        with GuiSession(args.winprobe, name=args.case) as gui:
            model = write_scene(gui.workdir, scene(), make(fx) if make else None)
            gui.start(args.exe, model, cwd=gui.workdir)
            if expected_box:
                answer_box(gui, expected_box)
            window = main_window(gui)
            viewer = Viewer(gui, window, hook_log)
            shot = viewer.view().shot
            if len(set(shot.pixels[i:i + 3] for i in range(0, len(shot.pixels), 3 * 97))) < 4:
                raise GuiError("the window shows no scene")
            if keys:
                keys(viewer)
                if any(w.cls == MESSAGE_BOX_CLASS for w in gui.program_windows()):
                    box = gui.message_box()
                    raise GuiError(f"unexpected box {box.caption!r} / {box.text!r}")
            gui.close_window(window.hwnd)
            code = gui.wait_exit(timeout=30)
    finally:
        shutil.rmtree(log_folder, ignore_errors=True)
    if code != 0:
        raise GuiError(f"exit code {code}, expected 0")


def main():
    parser = test_arguments("--effect")
    parser.add_argument("--case", choices=sorted(CASES), required=True)
    args = parser.parse_args()
    return run_test(run_case, args, args.case)


if __name__ == "__main__":
    sys.exit(main())

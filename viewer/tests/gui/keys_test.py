"""The viewer's keys in one sky configuration under Wine, checked by the
colours on screen: folder browsing through generated models of distinct
colours and an unreadable one in the order of the platform's listing, a
browse that leaves no model and the keys after it, the overlay, the field of
view and aspect keys measured on a quad, the rebuild keys, the validation
box, lighting, torch, and the display gamma ramp restored at exit.

  keys_test.py --exe Tarvex_DX9.exe --winprobe winprobe.exe --config dx9-effect [--shots DIR]
"""

import math
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(ROOT / "tests" / "gui"))
sys.path.insert(0, str(ROOT / "tools" / "samplegen"))
from tarvex_gui import GuiError, GuiSession, MESSAGE_BOX_CLASS, run_test, test_arguments, windows_path  # noqa: E402
from make_sample import chunk, dds, ogf_header, ogf_visual  # noqa: E402

MAIN_CLASS = "D3D Window"
VK_TAB, VK_F1, VK_F3, VK_F5, VK_F6, VK_F12 = 0x09, 0x70, 0x72, 0x74, 0x75, 0x7B
VK_ADD, VK_OEM_2 = 0x6B, 0xBF
WM_KEYDOWN = 0x100

# Colours that survive the 5-bit channels of F1's texture format unchanged.
MODEL_COLOURS = {"red": (255, 0, 0), "green": (0, 255, 0), "blue": (0, 0, 255)}
OVERLAY = (0, 255, 255)
MODEL_EXTENSIONS = (".ogf", ".object", ".msh", ".dds", ".model", ".mesh", ".ds2md")


def solid(width, height, colour):
    r, g, b = colour
    return [bytes((b, g, r, 255)) * width for _ in range(height)]


def quad_model(texture, half):
    """One square facing the start view (eye 0,3,-10 towards 0,2,0), centred on 0,2,0."""
    n = (0.0, 0.0, -1.0)
    vertices = []
    for su, sv in ((-1, 1), (1, 1), (-1, -1), (1, -1)):
        vertices.append(((-su * half, 2.0 + sv * half, 0.0), n, ((su + 1) * 0.5, (1 - sv) * 0.5)))
    visual = ogf_visual(texture, "models\\model", vertices, [0, 2, 1, 2, 3, 1])
    return chunk(1, ogf_header((-half, 2.0 - half, 0.0), (half, 2.0 + half, 0.0))) + chunk(9, chunk(0, visual))


def write_models(folder: Path, half=2.5):
    (folder / "Corvex.cfg").write_bytes(b"t\\\0\0")
    models = folder / "models"
    (models / "sub.ogf").mkdir(parents=True)  # a folder with a model name
    (models / "notes.txt").write_bytes(b"not a model")
    (models / "UPPER.OGF").write_bytes(quad_model("k\\red", half))  # upper case: no candidate
    (models / "broken.ogf").write_bytes(b"\x07\0\0\0\x04\0\0\0junk")  # fails to load
    for name, colour in MODEL_COLOURS.items():
        (models / f"{name}.ogf").write_bytes(quad_model(f"k\\{name}", half))
        texture = folder / "t" / "k" / f"{name}.dds"
        texture.parent.mkdir(parents=True, exist_ok=True)
        texture.write_bytes(dds(8, 8, [solid(8, 8, colour)]))


class Screen:
    """One screenshot sampled on a grid."""

    def __init__(self, shot, step=3):
        self.shot = shot
        self.points = [(x, y) for y in range(0, shot.height, step) for x in range(0, shot.width, step)]

    def where(self, colour, tolerance=8):
        return [(x, y) for x, y in self.points
                if all(abs(a - b) <= tolerance for a, b in zip(self.shot.pixel(x, y), colour))]

    def count(self, colour, tolerance=8):
        return len(self.where(colour, tolerance))

    def extent(self, colour):
        """Width and height in pixels of the colour's area, measured on the rows and
        the column through its centre."""
        points = self.where(colour)
        if not points:
            raise GuiError(f"no {colour} on screen")
        cx = sorted(p[0] for p in points)[len(points) // 2]
        cy = sorted(p[1] for p in points)[len(points) // 2]

        def run(x, y, dx, dy):
            n = 0
            while 0 <= x < self.shot.width and 0 <= y < self.shot.height and \
                    all(abs(a - b) <= 8 for a, b in zip(self.shot.pixel(x, y), colour)):
                x, y, n = x + dx, y + dy, n + 1
            return n

        return run(cx, cy, 1, 0) + run(cx, cy, -1, 0) - 1, run(cx, cy, 0, 1) + run(cx, cy, 0, -1) - 1

    def mean(self, box):
        x0, y0, x1, y1 = box
        pixels = [self.shot.pixel(x, y) for y in range(y0, y1, 2) for x in range(x0, x1, 2)]
        return tuple(sum(p[i] for p in pixels) / len(pixels) for i in range(3))


class Viewer:
    """The session's viewer over a folder of generated models."""

    def __init__(self, gui, args, shots):
        self.gui, self.exe, self.config, self.shots, self.shot_number = gui, args.exe, args.config, shots, 0
        self.effect = args.config == "dx9-effect"
        write_models(gui.workdir)

    def start(self, model):
        self.gui.start(self.exe, model, cwd=self.gui.workdir)
        if self.effect:
            self.expect_box("!", "reset to FFP!")
        self.main = self.gui.wait_window(cls=MAIN_CLASS, timeout=45)

    def boxes(self):
        return [w for w in self.gui.program_windows() if w.cls == MESSAGE_BOX_CLASS]

    def expect_box(self, caption, text=None, timeout=45):
        box = self.gui.message_box(timeout=timeout)
        if box.caption != caption or (text is not None and box.text != text):
            raise GuiError(f"expected the box {caption!r} {text!r}, got {box}")
        self.gui.press(box)
        deadline = time.monotonic() + 15
        while any(w.hwnd == box.hwnd for w in self.gui.program_windows()):
            if time.monotonic() > deadline:
                raise GuiError("a message box did not close")
            time.sleep(0.05)
        return box

    def expect_no_box(self, wait=1.5):
        time.sleep(wait)
        if self.boxes():
            raise GuiError(f"unexpected message box: {self.gui.message_box()}")

    def key(self, vk, rebuilds_model=False):
        """A key; in dx9-effect (no effect file here) every rebuild of the device
        objects says "reset to FFP!", with a model or without."""
        self.gui.key(self.main.hwnd, vk)
        if rebuilds_model and self.effect:
            self.expect_box("!", "reset to FFP!")
        if not self.gui.running():
            raise GuiError(f"the viewer ended after key 0x{vk:02x}")

    def screen(self, what, settle=1.2):
        time.sleep(settle)
        self.shot_number += 1
        name = self.shots / f"keys-{self.config}-{self.shot_number:02d}-{what}.png" if self.shots else None
        return Screen(self.gui.screenshot(name))

    def wait_for(self, what, problem, timeout=20):
        """Screenshots until problem(screen) gives None; raises its last answer."""
        deadline = time.monotonic() + timeout
        while True:
            seen = self.screen(what, settle=0.5)
            answer = problem(seen)
            if answer is None:
                return seen
            if time.monotonic() > deadline:
                raise GuiError(f"{what}: {answer}")

    def expect_model(self, colour_name, what):
        """The model of colour_name (None: no model) alone on screen."""
        def problem(seen):
            for name, colour in MODEL_COLOURS.items():
                n = seen.count(colour)
                if name == colour_name and n < 300:
                    return f"{name} model not shown ({n} samples)"
                if name != colour_name and n:
                    return f"{name} on screen ({n} samples), expected {colour_name}"
            return None
        return self.wait_for(what, problem)

    def expect_overlay(self, shown, what):
        def problem(seen):
            n = seen.count(OVERLAY, tolerance=40)
            return None if (n >= 20) == shown else f"{n} overlay samples"
        return self.wait_for(what, problem)

    def close(self):
        self.gui.close_and_expect_exit(self.main.hwnd)


def listing_order(gui, folder):
    """The candidates of the folder in the order the platform lists them."""
    pattern = windows_path(folder) + "\\*.*"
    names = []
    for line in gui._request("files", pattern.encode("latin-1").hex()).splitlines():
        kind, _, name = line.partition(" ")
        if kind == "file" and any(e in name for e in MODEL_EXTENSIONS):
            names.append(name)
    return names


def walk(candidates, readable, index):
    """The candidate a browse step ends on and the browse index after it; None when none loads."""
    if not candidates:
        return "unchanged", index
    if index < 0 or index >= len(candidates):
        index = len(candidates) - 1
    while index < len(candidates):
        if candidates[index] in readable:
            return candidates[index], index
        index += 1
    return None, index


def browsing(args, shots):
    """dx9-effect: browse keys in the listing's order, the overlay, rebuilds, the
    validation box, and a browse that leaves no model."""
    with GuiSession(args.winprobe, name="keys-browse") as gui:
        viewer = Viewer(gui, args, shots)
        candidates = listing_order(gui, gui.workdir / "models")
        if sorted(candidates) != ["blue.ogf", "broken.ogf", "green.ogf", "red.ogf"]:  # UPPER.OGF, sub.ogf: no
            raise GuiError(f"listing: {candidates}")
        readable = {f"{name}.ogf" for name in MODEL_COLOURS}
        start = candidates[-1] if candidates[-1] != "broken.ogf" else candidates[0]
        viewer.start(f"models\\{start}")
        viewer.expect_model(start[:-4], "start")

        # The overlay: three cyan lines with I, gone with I again.
        viewer.key(ord("I"))
        viewer.expect_overlay(True, "I shows the overlay")
        viewer.key(ord("I"))
        viewer.expect_overlay(False, "the second I hides the overlay")

        # C, C, C, C, C (past the end), V, Z, X at 0, C: the model the listing order predicts.
        shown, index = start, 0
        for vk in "CCCCCVZXC":
            if vk == "X" and index == 0:
                viewer.key(ord(vk))
                viewer.expect_no_box(0.5)
                viewer.expect_model(shown[:-4], f"X at 0 keeps {shown}")
                continue
            index = {"C": index + 1, "V": -1, "Z": 0, "X": index - 1}[vk]
            shown, index = walk(candidates, readable, index)
            viewer.key(ord(vk), rebuilds_model=True)
            if shown is None:
                # The unreadable file is last: nothing loads; Z brings a model back.
                viewer.expect_model(None, f"{vk} to nothing")
                shown, index = walk(candidates, readable, 0)
                viewer.key(ord("Z"), rebuilds_model=True)
            viewer.expect_model(shown[:-4], f"{vk} to {shown}")

        # The rebuild keys keep the model on screen; key 4 shows the validation box.
        for vk, name in ((VK_F1, "F1"), (VK_F3, "F3"), (VK_F6, "F6"), (VK_F1, "F1-again")):
            viewer.key(vk, rebuilds_model=True)
            viewer.expect_model(shown[:-4], f"after {name}")
        viewer.key(ord("4"))
        viewer.expect_box("DXGetErrorDescription9()")

        # A browse that loads nothing: only the unreadable candidate is left.
        for name in MODEL_COLOURS:
            (gui.workdir / "models" / f"{name}.ogf").unlink()
        viewer.key(ord("V"), rebuilds_model=True)
        viewer.expect_no_box()
        seen = viewer.screen("no-model")
        for name, colour in MODEL_COLOURS.items():
            if seen.count(colour):
                raise GuiError(f"{name} still on screen after a browse that loaded nothing")
        viewer.key(ord("I"))
        viewer.expect_overlay(True, "the overlay without a model")
        # Every key copes without a model, rebuilds and browse steps included.
        for vk in (VK_F12, ord("1"), ord("2"), ord("3"), VK_F6, ord("C"), ord("T"), ord("L"), VK_ADD, VK_TAB,
                   ord("R"), VK_F5, ord("B")):
            viewer.key(vk, rebuilds_model=vk in (VK_F6, ord("C")))
        viewer.expect_no_box()
        viewer.expect_overlay(True, "frames after the keys without a model")
        viewer.expect_model(None, "no model after the keys")
        viewer.close()


def projection(args, shots):
    """F5 and 6 change the quad's size on screen by the ratios the projection predicts."""
    with GuiSession(args.winprobe, name="keys-fov") as gui:
        viewer = Viewer(gui, args, shots)
        viewer.start("models\\red.ogf")
        red = MODEL_COLOURS["red"]
        w0, h0 = viewer.expect_model("red", "fov-start").extent(red)
        scale = math.tan(math.radians(67.5 / 2)) / math.tan(math.radians(72.5 / 2))
        steps = [(VK_F5, "F5 to 72.5 degrees", scale, scale),
                 (ord("6"), "6 to a 3:2 monitor: narrower, as tall", 1.3333334 / 1.5, 1.0),
                 (ord("5"), "5 back to 4:3", 1.5 / 1.3333334, 1.0)]
        width, height = w0, h0
        for vk, what, width_ratio, height_ratio in steps:
            viewer.key(vk)
            predicted = (width * width_ratio, height * height_ratio)

            def problem(seen):
                got = seen.extent(red)
                if all(abs(g - p) <= 3 for g, p in zip(got, predicted)):
                    return None
                return f"{got[0]}x{got[1]} pixels, predicted {predicted[0]:.1f}x{predicted[1]:.1f} from {width}x{height}"
            width, height = viewer.wait_for(what, problem).extent(red)
        viewer.close()


def read_gamma(gui):
    try:
        return gui._request("gamma").split()
    except GuiError:
        return None


def sky_keys(args, shots):
    """dx9-ffp-sky, dx8-ffp-sky: no validation box, no browsing, and the lit picture."""
    with GuiSession(args.winprobe, name="keys-sky") as gui:
        viewer = Viewer(gui, args, shots)
        viewer.start("models\\red.ogf")
        seen = viewer.expect_model("red", "sky-start")
        xs = [p[0] for p in seen.where(MODEL_COLOURS["red"])]
        ys = [p[1] for p in seen.where(MODEL_COLOURS["red"])]
        inner = (min(xs) + 10, min(ys) + 10, max(xs) - 10, max(ys) - 10)
        for vk in (ord("4"), ord("Z"), ord("V"), ord("C")):
            viewer.key(vk)
        viewer.expect_no_box()
        viewer.expect_model("red", "4, Z, V and C do nothing")

        unlit = viewer.screen("unlit").mean(inner)
        viewer.key(ord("L"))
        lit = viewer.screen("lit").mean(inner)
        viewer.key(ord("T"))
        torch = viewer.screen("torch").mean(inner)
        viewer.key(ord("T"))
        torch_off = viewer.screen("torch-off").mean(inner)
        if abs(lit[0] - unlit[0]) < 20:
            raise GuiError(f"L did not change the picture: {unlit} then {lit}")
        if torch[0] < lit[0] + 20 or abs(torch_off[0] - lit[0]) > 4:
            raise GuiError(f"T did not light the quad and put it back: {lit}, {torch}, {torch_off}")
        viewer.close()


def gamma(args, shots):
    """The display's ramp changes with / and is back as found after the viewer ends."""
    with GuiSession(args.winprobe, name="keys-gamma") as gui:
        before = read_gamma(gui)
        if before is None:
            print("note: the display's gamma ramp cannot be read here; gamma restore not checked")
            return
        viewer = Viewer(gui, args, shots)
        viewer.start("models\\red.ogf")
        for _ in range(3):
            viewer.key(VK_OEM_2)
        time.sleep(1.0)
        during = read_gamma(gui)
        if during == before:
            print("note: the display keeps its gamma ramp here; only the restore is checked")
        viewer.close()
        after = read_gamma(gui)
        if after != before:
            changed = sum(1 for a, b in zip(after or [], before) if a != b)
            raise GuiError(f"the gamma ramp was not restored at exit ({changed} entries differ)")


def run(args):
    shots = Path(args.shots) if args.shots else None
    if shots:
        shots.mkdir(parents=True, exist_ok=True)
    if args.config == "dx9-effect":
        browsing(args, shots)
        projection(args, shots)
    else:
        sky_keys(args, shots)
    gamma(args, shots)


def main():
    args = test_arguments("--config", "--shots").parse_args()
    return run_test(run, args)


if __name__ == "__main__":
    sys.exit(main())

"""dx9-effect and its effect file "tarvex_dx.fx" under Wine, one case per run:
the bundled sample scene written into a fresh folder, with the built effect
file, without it, or with a damaged one.

  effect_test.py --exe Tarvex_DX9.exe --winprobe winprobe.exe --effect tarvex_dx.fx --case with-file
"""

import argparse
import random
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parents[1] / "tools" / "samplegen"))
from tarvex_gui import GuiError, GuiSession, MESSAGE_BOX_CLASS  # noqa: E402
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


# case -> (effect file content from the built one, or None for no file; the box expected at start or None)
CASES = {
    "with-file": (lambda fx: fx, None),
    "missing-file": (None, NO_EFFECT),
    "empty-file": (lambda fx: b"", NO_EFFECT),
    "truncated-file": (lambda fx: fx[:len(fx) // 2], NO_EFFECT),
    "damaged-header": (lambda fx: damaged(fx, 1), NO_EFFECT),
    "random-bytes": (lambda fx: fx[:8] + random.Random(2).randbytes(len(fx) - 8), NO_EFFECT),
    "not-an-effect": (lambda fx: random.Random(3).randbytes(4096), NO_EFFECT),
    # Loads, but the technique the viewer starts with is not there.
    "no-directional-technique": (lambda fx: renamed(fx, b"NormalMappingDirectionalLighting",
                                                    b"NormalMappingDirectionalLightinX"), NO_TECHNIQUE),
    # Loads without a parameter the viewer sets: it is simply not set.
    "no-camera-parameter": (lambda fx: renamed(fx, b"cameraPos\0", b"cameraPoX\0"), None),
}


def write_scene(folder: Path, effect):
    for name, data in make_sample.sample_files().items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    if effect is not None:
        (folder / "tarvex_dx.fx").write_bytes(effect)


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


def settled_screenshot(gui, seconds=1.0):
    time.sleep(seconds)
    return gui.screenshot()


def run_case(args):
    make, expected_box = CASES[args.case]
    built = Path(args.effect).read_bytes()
    with GuiSession(args.winprobe, name=args.case) as gui:
        write_scene(gui.workdir, make(built) if make else None)
        gui.start(args.exe, "demo.ogf", cwd=gui.workdir)
        if expected_box:
            answer_box(gui, expected_box)
        window = main_window(gui)
        shot = settled_screenshot(gui, 2.0)
        if len(set(shot.pixels[i:i + 3] for i in range(0, len(shot.pixels), 3 * 97))) < 4:
            raise GuiError("the window shows no scene")
        gui.close_window(window.hwnd)
        code = gui.wait_exit(timeout=30)
        if code != 0:
            raise GuiError(f"exit code {code}, expected 0")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--winprobe", required=True)
    parser.add_argument("--effect", required=True)
    parser.add_argument("--case", choices=sorted(CASES), required=True)
    args = parser.parse_args()
    try:
        run_case(args)
    except GuiError as error:
        print(f"FAIL {args.case}: {error}", file=sys.stderr)
        return 1
    print(f"ok {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""End-to-end start-up of one viewer configuration under Wine: one case per run.

  startup_test.py --exe Tarvex_DX9.exe --winprobe winprobe.exe --api 9 --culling 1 --case no-argument
"""

import struct
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from tarvex_gui import GuiError, GuiSession, MESSAGE_BOX_CLASS, run_test, test_arguments  # noqa: E402

# (Direct3D generation, MeshCulling) -> caption, usage text, load-failure text.
TEXTS = {
    (9, 1): ("r_dx9::Plexor 1.0.5@.201312xx", "USAGE: Tarvex_DX9.exe <meshfile.ext>", "Tarvex_DX9: Model is BAD."),
    (9, 0): ("r_dx9::Plexor 1.0.5.201312xx", "USAGE: Tarvex_DX9.exe <meshfile.ext>", "Tarvex_DX9: Model is BAD."),
    (8, 1): ("r_dx8::Plexor 1.0.5@.201312xx", "USAGE: Tarvex_DX8.exe <meshfile.ext>", "Tarvex_DX8: Model is BAD."),
    (8, 0): ("r_dx8::Plexor 1.0.5.201312xx", "USAGE: Tarvex_DX8.exe <meshfile.ext>", "Tarvex_DX8: Model is BAD."),
}


def chunk(chunk_id, payload):
    return struct.pack("<II", chunk_id, len(payload)) + payload


def empty_ogf():
    # A first chunk of id 1 whose size is none of the header sizes: a model without meshes.
    return struct.pack("<II", 1, 8) + bytes(8)


def triangle_ogf():
    header = struct.pack("<BBH", 4, 0, 0) + struct.pack("<3f3f3ff", 0, 0, 0, 1, 1, 0, 0.5, 0.5, 0, 0.75)
    assert len(header) == 44
    vertices = [((0, 0, 0), (0, 0, 1), (0, 0)), ((1, 0, 0), (0, 0, 1), (1, 0)), ((0, 1, 0), (0, 0, 1), (0, 1))]
    records = b"".join(struct.pack("<3f3f2f", *p, *n, *uv) for p, n, uv in vertices)
    return (chunk(1, header) + chunk(2, b"tex\0shader\0") + chunk(3, struct.pack("<II", 0x112, 3) + records)
            + chunk(4, struct.pack("<I3H", 3, 0, 1, 2)))


# case -> (files to write in the working folder, command-line tail, expected outcome)
# outcome: "usage" or "bad" (that box, then exit code 0 after OK), "loads" (no box, exit code 0).
CASES = {
    "no-argument": ({}, "", "usage"),
    "missing-file": ({}, "missing.ogf", "bad"),
    # One surrounding pair of quotes, as Windows hands over a path with a space, is not part of the path;
    # the 259 characters are counted inside the quotes. A lone or inner quote stays and the file is not found.
    "quoted-path": ({"model.ogf": empty_ogf()}, '"model.ogf"', "loads"),
    "quoted-path-with-space": ({"my model.ogf": triangle_ogf()}, '"my model.ogf"', "loads"),
    "quoted-longest-path": ({"model.ogf": empty_ogf()}, '"' + ".\\" * 125 + 'model.ogf"', "loads"),
    "lone-quote": ({"model.ogf": empty_ogf()}, '"model.ogf', "bad"),
    "inner-quote": ({"model.ogf": empty_ogf()}, 'mo"del.ogf', "bad"),
    "unrecognised-file": ({"model.ogf": b"NOTAMODEL" + bytes(32)}, "model.ogf", "bad"),
    # Both name an existing model: 259 characters fit the 260-byte path buffer, 269 do not.
    "longest-path": ({"model.ogf": empty_ogf()}, ".\\" * 125 + "model.ogf", "loads"),
    "long-command-line": ({"model.ogf": empty_ogf()}, ".\\" * 130 + "model.ogf", "bad"),
    "empty-ogf": ({"model.ogf": empty_ogf()}, "model.ogf", "loads"),
    "triangle-ogf": ({"model.ogf": triangle_ogf()}, "model.ogf", "loads"),
}


def run_case(args):
    files, command_tail, outcome = CASES[args.case]
    caption, usage, bad = TEXTS[(args.api, args.culling)]
    with GuiSession(args.winprobe, name=args.case) as gui:
        for name, data in files.items():
            (gui.workdir / name).write_bytes(data)
        gui.start(args.exe, command_tail, cwd=gui.workdir)
        if outcome in ("usage", "bad"):
            box = gui.message_box()
            expected = usage if outcome == "usage" else bad
            if (box.caption, box.text) != (caption, expected):
                raise GuiError(f"box {box.caption!r} / {box.text!r}, expected {caption!r} / {expected!r}")
            if [b.text for b in box.buttons] != ["OK"]:
                raise GuiError(f"buttons {[b.text for b in box.buttons]}, expected only OK")
            others = [w for w in gui.program_windows() if w.hwnd != box.hwnd]
            if others:
                raise GuiError(f"windows besides the box: {others}")
            gui.press(box, "OK")
        else:
            # Loading: either the program ends by itself, or its main window
            # comes up with the caption and closes with Alt+F4. A start-up box
            # fails; boxes of later steps (a missing effect file) are answered.
            deadline = time.monotonic() + 45
            while gui.running() and time.monotonic() < deadline:
                shown = gui.program_windows()
                if any(w.cls == MESSAGE_BOX_CLASS for w in shown):
                    box = gui.message_box()
                    if box.text in (usage, bad):
                        raise GuiError(f"start-up box {box.caption!r} / {box.text!r}")
                    gui.press(box, "OK")
                    time.sleep(0.1)
                    continue
                main = [w for w in shown if w.title == caption and w.cls != MESSAGE_BOX_CLASS]
                if main:
                    gui.close_window(main[0].hwnd)
                    break
                time.sleep(0.05)
        code = gui.wait_exit(timeout=30)
        if code != 0:
            raise GuiError(f"exit code {code}, expected 0")


def main():
    parser = test_arguments()
    parser.add_argument("--api", type=int, choices=(8, 9), required=True)
    parser.add_argument("--culling", type=int, choices=(0, 1), required=True)
    parser.add_argument("--case", choices=sorted(CASES), required=True)
    args = parser.parse_args()
    return run_test(run_case, args, args.case)


if __name__ == "__main__":
    sys.exit(main())

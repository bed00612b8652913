"""A level converted by Dravik and opened in a culling configuration under
Wine: turned visuals whose geometry stands away from their own origins are
culled where their geometry stands. One, turned a quarter round, stands in
the start view and is drawn; another, turned half round, stands beyond the
culling reach and is not, though the box of its unturned visual would lie
right at the culling point.

  spawn_level_test.py --exe Tarvex_DX9.exe --winprobe winprobe.exe --dravik Dravik.exe [--shots DIR]
"""

import struct
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "gui"))
sys.path.insert(0, str(ROOT / "tools" / "samplegen"))
sys.path.insert(0, str(ROOT / "viewer" / "tests" / "gui"))
from tarvex_gui import GuiError, GuiSession, MESSAGE_BOX_CLASS, run_test, test_arguments  # noqa: E402
from make_sample import chunk, dds, ogf_visual  # noqa: E402
from scene_test import Colours, solid  # noqa: E402

MAIN_CLASS = "D3D Window"
NEAR = (200, 40, 40)
FAR = (40, 60, 220)


def two_sided_quad(corners, normal):
    """Four corners in the order (-u,+v), (+u,+v), (-u,-v), (+u,-v), seen from either side."""
    uvs = ((0.0, 0.0), (1.0, 0.0), (0.0, 1.0), (1.0, 1.0))
    vertices = [(p, normal, uv) for p, uv in zip(corners, uvs)]
    return vertices, [0, 2, 1, 2, 3, 1, 0, 1, 2, 2, 1, 3]


def spawn_record(name, visual, position, rotation):
    """One object record: section and name, placement, versions, then the visual behind two markers."""
    payload = struct.pack("<H", 1) + b"physic_object\0" + name.encode() + b"\0" + struct.pack("<H", 0)
    payload += struct.pack("<3f3f", *position, *rotation) + bytes(10) + struct.pack("<HH", 128, 6) + bytes(25)
    payload += struct.pack("<III", 0x01020304, 0xFFFFFFFF, 0xFFFFFFFF) + visual.encode() + b"\0"
    return payload + struct.pack("<IB", 0, 7)


def write_level(folder: Path):
    # Start view: eye (0, 3, -10) towards (0, 2, 0); culling tests a point 69.3 ahead, at z 59.3.
    # Turned about y by a quarter, x 150 of the visual becomes z 150: placed at z -150 the
    # quad stands at z 0 before the eye. Moved but not turned, its box would be at x 150, z -150.
    near = two_sided_quad([(150.0, 2.0 + sv * 2.5, su * 2.5) for sv in (1, -1) for su in (-1, 1)], (-1.0, 0.0, 0.0))
    # Turned half round, z -50.35 becomes 50.35: placed at z 109.65 the quad stands at z 160,
    # 100 beyond the culling point, while its box moved but not turned would be on it.
    far = two_sided_quad([(su * 10.0, -14.0 + sv * 10.0, -50.35) for sv in (1, -1) for su in (-1, 1)], (0.0, 0.0, 1.0))
    objects = [
        ("near", "near", (0.0, 0.0, -150.0), (0.0, 1.5707964, 0.0)),
        ("far", "far", (0.0, 0.0, 109.65), (0.0, 3.1415927, 0.0)),
    ]
    files = {
        "near.ogf": ogf_visual("k\\near", "models\\model", *near),
        "far.ogf": ogf_visual("k\\far", "models\\model", *far),
        "level.spawn": b"".join(chunk(i, spawn_record(*o)) for i, o in enumerate(objects)),
        "Corvex.cfg": b"t\\\0\0",
        "t/k/near.dds": dds(8, 8, [solid(8, 8, NEAR)]),
        "t/k/far.dds": dds(8, 8, [solid(8, 8, FAR)]),
    }
    for name, data in files.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


def convert(dravik, folder: Path):
    """Dravik.exe under Wine in the level's folder; its transcript on failure."""
    result = subprocess.run(["bash", str(ROOT / "scripts" / "wine-run"), str(dravik), "level.spawn", "level.ogf"],
                            cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=120)
    if result.returncode != 0 or not (folder / "level.ogf").is_file():
        raise GuiError(f"Dravik ended with {result.returncode}: {result.stdout.decode(errors='replace')}")


def run(args):
    with GuiSession(args.winprobe, name="spawn-level") as gui:
        write_level(gui.workdir)
        convert(args.dravik, gui.workdir)
        gui.start(args.exe, "level.ogf", cwd=gui.workdir)
        main = gui.wait_window(cls=MAIN_CLASS, timeout=45)
        deadline = time.monotonic() + 30
        while True:
            time.sleep(1.0)
            near = Colours(gui.screenshot()).count(NEAR)
            if near >= 300 or time.monotonic() > deadline:
                break
        time.sleep(1.0)
        boxes = [w for w in gui.program_windows() if w.cls == MESSAGE_BOX_CLASS]
        if boxes:
            raise GuiError(f"unexpected message box: {boxes}")
        shot = gui.screenshot(Path(args.shots) / "spawn-level.png" if args.shots else None)
        seen = Colours(shot)
        near, far = seen.count(NEAR), seen.count(FAR)
        gui.close_and_expect_exit(main.hwnd)
        if near < 300 or far:
            raise GuiError(f"samples of the quarter-turned visual before the eye {NEAR}: {near}, expected at least 300; "
                           f"of the half-turned one beyond the culling reach {FAR}: {far}, expected none")


def main():
    parser = test_arguments("--dravik", "--shots")
    args = parser.parse_args()
    if args.shots:
        Path(args.shots).mkdir(parents=True, exist_ok=True)
    return run_test(run, args)


if __name__ == "__main__":
    sys.exit(main())

"""The Windows archive as a person gets it: CPack writes the ZIP, the test
checks what it holds (every configuration's executable in its folder, the
effect file beside dx9-effect, Dravik, the sample scene, the README, and
nothing of the tests or tools), unpacks it and starts dx9-effect from it on the
sample scene under Wine.

  package_test.py --winprobe winprobe.exe --cpack cpack --cpack-config CPackConfig.cmake
                  --configurations dx9-effect:9,dx8-ffp-sky:8,...
"""

import argparse
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from tarvex_gui import GuiError, GuiSession, MESSAGE_BOX_CLASS, run_test  # noqa: E402

CAPTION = "r_dx9::Plexor 1.0.5@.201312xx"
SAMPLE = ("samples/demo/demo.ogf", "samples/demo/Corvex.cfg", "samples/demo/tarvex_dx.fx")


def make_archive(args, folder: Path) -> Path:
    done = subprocess.run([args.cpack, "--config", args.cpack_config, "-B", str(folder)], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    if done.returncode != 0:
        raise GuiError(f"cpack failed ({done.returncode}): {done.stdout.decode(errors='replace')[-2000:]}")
    archives = list(folder.glob("*.zip"))
    if len(archives) != 1:
        raise GuiError(f"cpack wrote {archives}, expected one ZIP")
    return archives[0]


def check_contents(archive: Path, configurations):
    """The files of the archive below its one top folder; what should not ship fails."""
    with zipfile.ZipFile(archive) as z:
        names = [n for n in z.namelist() if not n.endswith("/")]
    tops = {n.split("/", 1)[0] for n in names}
    if len(tops) != 1:
        raise GuiError(f"the archive has {sorted(tops)} at its top, expected one folder")
    top = tops.pop()
    files = {n[len(top) + 1:] for n in names}
    wanted = {f"{cfg}/Tarvex_DX{api}.exe" for cfg, api in configurations}
    wanted |= {"dx9-effect/tarvex_dx.fx", "Dravik.exe", "README.md", *SAMPLE}
    missing = wanted - files
    # Only the sample scene may hold more (its textures); anything else is a test, tool or bench.
    extra = {f for f in files - wanted if not f.startswith("samples/demo/textures/")}
    if missing or extra:
        raise GuiError(f"missing from the archive: {sorted(missing)}; not meant to ship: {sorted(extra)}")
    if not any(f.startswith("samples/demo/textures/") for f in files):
        raise GuiError("the sample scene's textures are missing")
    return top


def start_from_archive(args, root: Path):
    """dx9-effect from the unpacked archive, in the sample's folder: the window
    shows the scene with no box (the effect file and the textures were found),
    and Alt+F4 ends it with exit code 0."""
    sample = root / "samples" / "demo"
    with GuiSession(args.winprobe, name="package") as gui:
        gui.start(root / "dx9-effect" / "Tarvex_DX9.exe", "demo.ogf", cwd=sample)
        deadline = time.monotonic() + 60
        window = None
        while time.monotonic() < deadline:
            shown = gui.program_windows()
            if any(w.cls == MESSAGE_BOX_CLASS for w in shown):
                box = gui.message_box()
                raise GuiError(f"box {box.caption!r} / {box.text!r}")
            main = [w for w in shown if w.title == CAPTION]
            if main:
                window = main[0]
                shot = gui.screenshot()
                # The sample scene has many colours; the black desktop and an empty window few.
                if len(set(shot.pixels[i:i + 3] for i in range(0, len(shot.pixels), 3 * 97))) >= 8:
                    break
            if not gui.running():
                raise GuiError("the viewer ended before it drew the sample")
            time.sleep(0.2)
        else:
            raise GuiError("no window with the sample scene" if window else "no viewer window")
        gui.close_and_expect_exit(window.hwnd)


def run_case(args):
    configurations = [tuple(entry.split(":")) for entry in args.configurations.split(",")]
    work = Path(tempfile.mkdtemp(prefix="tarvex-package-"))
    try:
        archive = make_archive(args, work / "cpack")
        top = check_contents(archive, configurations)
        with zipfile.ZipFile(archive) as z:
            z.extractall(work / "unpacked")
        start_from_archive(args, work / "unpacked" / top)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--winprobe", required=True)
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--cpack-config", required=True)
    parser.add_argument("--configurations", required=True, help="name:api pairs, ',' between them")
    args = parser.parse_args()
    return run_test(run_case, args, "package")


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Opens a viewer on a model. With a DISPLAY it runs there until its window is
closed; without one it runs on a display of its own, saves a screenshot once
the main window is up, closes the window with Alt+F4 and reports the exit code
(other message boxes are reported and answered with OK; the load-failure box
fails the run).
  run_sample.py VIEWER.exe WINPROBE.exe MODEL SCREENSHOT.png"""

import os
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "gui"))
from tarvex_gui import GuiError, GuiSession, MESSAGE_BOX_CLASS  # noqa: E402


def on_display(viewer, model):
    env = dict(os.environ, WINEPREFIX=str(ROOT / "build" / "wineprefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    log = model.parent / "viewer.log"
    with open(log, "wb") as out:
        code = subprocess.run(["wine", str(viewer), model.name], cwd=model.parent, env=env,
                              stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT).returncode
    print(f"viewer exit code {code} (output in {log})")
    return code


def headless(viewer, winprobe, model, screenshot):
    with GuiSession(winprobe, name="sample") as gui:
        gui.start(viewer, model.name, cwd=model.parent)
        deadline = time.monotonic() + 60
        while gui.running() and time.monotonic() < deadline:
            shown = gui.program_windows()
            if any(w.cls == MESSAGE_BOX_CLASS for w in shown):
                box = gui.message_box()
                print(f"message box {box.caption!r}: {box.text!r}")
                gui.press(box)
                if "Model is BAD" in box.text:
                    print(f"viewer exit code {gui.wait_exit(timeout=20)}")
                    return 1
                time.sleep(0.2)
                continue
            if shown:
                # The window shows before its first frame: wait for the picture to change.
                first = gui.screenshot().pixels
                settle = time.monotonic() + 15
                while gui.screenshot().pixels == first and time.monotonic() < settle:
                    time.sleep(0.5)
                time.sleep(1)
                gui.screenshot(save_as=screenshot)
                print(f"screenshot of {shown[0].title!r} in {screenshot}")
                gui.close_window(shown[0].hwnd)
                break
            time.sleep(0.1)
        else:
            if gui.running():
                print("no window appeared")
        code = gui.wait_exit(timeout=30)
    print(f"viewer exit code {code}")
    return code


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    viewer, winprobe, model, screenshot = (Path(a).resolve() for a in sys.argv[1:])
    try:
        return on_display(viewer, model) if os.environ.get("DISPLAY") else headless(viewer, winprobe, model, screenshot)
    except GuiError as error:
        print(f"run-sample: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())

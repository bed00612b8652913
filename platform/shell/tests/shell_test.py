"""The application shell end to end under Wine, through the shell demo program.

  shell_test.py --exe shell_demo_dx9.exe --winprobe winprobe.exe --api 9

The demo leaves every hook to the shell's order; the shell appends each hook it
calls (and the device being created, reset and released) to the file named by
TARVEX_HOOK_LOG. Each check acts on the running program and then reads the new
lines of that trace.
"""

import argparse
import os
import shutil
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(ROOT / "tests" / "gui"))
from tarvex_gui import GuiError, GuiSession, windows_path  # noqa: E402

WINDOW_CLASS = "D3D Window"
SETTINGS_TITLE = "Direct3D Settings"
TITLES = {9: "Shell demo (Direct3D 9)", 8: "Shell demo (Direct3D 8)"}

WM_PAINT = 0x000F
WM_SYSCOMMAND = 0x0112
SC_MAXIMIZE = 0xF030
SC_RESTORE = 0xF120
VK_RETURN = 0x0D
VK_ESCAPE = 0x1B
VK_SPACE = 0x20
VK_F2 = 0x71

FRAME_LINES = ("OnAdvance", "OnRender")
CREATE = ["device created", "OnDeviceCreated", "OnDeviceReset"]
RESET = ["OnDeviceLost", "device reset", "OnDeviceReset"]
REBUILD = ["OnDeviceLost", "OnDeviceDestroyed", "device released"] + CREATE
CLOSE = ["OnDeviceLost", "OnDeviceDestroyed", "device released", "OnShutdown"]


class Trace:
    """The hook trace file, read from a mark onwards."""

    def __init__(self, path: Path):
        self.path = path
        self.mark = 0

    def lines(self):
        if not self.path.exists():
            return []
        return self.path.read_text().splitlines()

    def since_mark(self):
        return self.lines()[self.mark:]

    def set_mark(self):
        self.mark = len(self.lines())

    def wait(self, condition, what, gui, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            new = self.since_mark()
            if condition(new):
                return new
            if not gui.running():
                raise GuiError(f"program ended while waiting for {what}; trace since mark: {events(new)}")
            if time.monotonic() > deadline:
                raise GuiError(f"no {what} within {timeout} s; trace since mark: {events(new)[:40]}")
            time.sleep(0.1)

    def wait_frames(self, gui, count, what="frames"):
        return self.wait(lambda new: new.count("OnRender") >= count, f"{count} {what}", gui)


def events(lines):
    """The trace without the per-frame hooks."""
    return [line for line in lines if line not in FRAME_LINES]


def frames_are_well_formed(lines, moving):
    """Each frame is OnAdvance then OnRender while the scene moves, OnRender alone while it stands."""
    frames = [line for line in lines if line in FRAME_LINES]
    if moving:
        body = frames[frames.index("OnAdvance"):] if "OnAdvance" in frames else frames
        # A trailing OnAdvance belongs to a frame still being drawn.
        if body and body[-1] == "OnAdvance":
            body = body[:-1]
        pairs_ok = all(body[i:i + 2] == ["OnAdvance", "OnRender"] for i in range(0, len(body), 2))
        return pairs_ok and len(body) % 2 == 0
    return "OnAdvance" not in frames


def check_start(gui, trace, api):
    window = gui.wait_window(title=TITLES[api], cls=WINDOW_CLASS)
    lines = trace.wait_frames(gui, 20)
    if events(lines)[:4] != ["OnStartup"] + CREATE:
        raise GuiError(f"start-up order {events(lines)[:4]}")
    if not frames_are_well_formed(lines, moving=True):
        raise GuiError(f"frames while moving are not OnAdvance+OnRender: {lines[:20]}")
    return window


def check_clear_colour_on_screen(gui):
    # The demo clears to R=0x20 G=0x40 B=0x80..0xA0: frames reach the screen.
    shot = gui.screenshot()
    hits = 0
    for y in range(0, shot.height, 8):
        for x in range(0, shot.width, 8):
            r, g, b = shot.pixel(x, y)
            if r == 0x20 and g == 0x40 and 0x80 <= b <= 0xA0:
                hits += 1
    if hits < 100:
        raise GuiError(f"the demo's clear colour covers {hits} sampled pixels")


def check_resize(gui, trace, window, command):
    trace.set_mark()
    gui.post(window.hwnd, WM_SYSCOMMAND, command)
    lines = trace.wait(lambda new: "OnDeviceReset" in new and new.count("OnRender") > new.index("OnDeviceReset")
                       and new[new.index("OnDeviceReset"):].count("OnRender") >= 3, "reset after resize", gui)
    if events(lines) != RESET:
        raise GuiError(f"resize {hex(command)}: {events(lines)}, expected {RESET}")


def check_go_stop_and_step(gui, trace, window):
    # Enter stops the scene: once the key is handled, frames are OnRender alone.
    trace.set_mark()
    gui.key(window.hwnd, VK_RETURN)
    trace.wait(lambda new: len(new) >= 10 and "OnAdvance" not in new[-10:], "the scene to stop", gui)
    trace.set_mark()
    lines = trace.wait_frames(gui, 10, "stopped frames")
    if not frames_are_well_formed(lines, moving=False):
        raise GuiError(f"OnAdvance while stopped: {lines[:20]}")

    # Space: exactly one OnAdvance, followed by its OnRender.
    trace.set_mark()
    gui.key(window.hwnd, VK_SPACE)
    lines = trace.wait(lambda new: "OnAdvance" in new and new[new.index("OnAdvance"):].count("OnRender") >= 10,
                       "a single step", gui)
    if lines.count("OnAdvance") != 1 or lines[lines.index("OnAdvance") + 1] != "OnRender":
        raise GuiError(f"single step gave {lines.count('OnAdvance')} OnAdvance: {lines[:30]}")

    # A reset while stopped is followed by one single step.
    for command in (SC_MAXIMIZE, SC_RESTORE):
        trace.set_mark()
        gui.post(window.hwnd, WM_SYSCOMMAND, command)
        lines = trace.wait(lambda new: "OnDeviceReset" in new
                           and new[new.index("OnDeviceReset"):].count("OnRender") >= 10,
                           "frames after a reset while stopped", gui)
        after = lines[lines.index("OnDeviceReset") + 1:]
        if after.count("OnAdvance") != 1 or after[:2] != ["OnAdvance", "OnRender"]:
            raise GuiError(f"after a reset while stopped ({hex(command)}): {after[:20]}")

    # Enter again: the scene moves.
    trace.set_mark()
    gui.key(window.hwnd, VK_RETURN)
    trace.wait(lambda new: "OnAdvance" in new, "the scene to move again", gui)
    trace.set_mark()
    lines = trace.wait_frames(gui, 10, "moving frames")
    if not frames_are_well_formed(lines, moving=True):
        raise GuiError(f"frames after go are not OnAdvance+OnRender: {lines[:20]}")


def check_settings_dialog(gui, trace, window):
    # F2 opens the dialog; Esc closes it and changes nothing.
    gui.key(window.hwnd, VK_F2)
    dialog = gui.wait_window(title=SETTINGS_TITLE)
    labels = {c.text for c in gui.children(dialog.hwnd)}
    for label in ("&Adapter:", "&Device:", "&Windowed", "&Fullscreen", "Display &mode:", "D&epth format:", "OK",
                  "Cancel"):
        if label not in labels:
            raise GuiError(f"settings dialog lacks {label!r}: {sorted(labels)}")
    # The open dialog pauses the shell: no frames, except those drawn with
    # OnRender alone for paint messages (ours, and any the desktop sends).
    trace.set_mark()
    gui.post(window.hwnd, WM_PAINT, 0)
    trace.wait(lambda new: "OnRender" in new, "a frame for the paint message", gui)
    time.sleep(0.5)
    paused = trace.since_mark()
    if set(paused) != {"OnRender"} or len(paused) > 3:
        raise GuiError(f"while paused: {paused[:20]}, expected OnRender for the paint message alone")
    gui.key(dialog.hwnd, VK_ESCAPE)
    deadline = time.monotonic() + 10
    while any(w.title == SETTINGS_TITLE for w in gui.program_windows()):
        if time.monotonic() > deadline:
            raise GuiError("Esc did not close the settings dialog")
        time.sleep(0.1)
    lines = trace.wait_frames(gui, 6, "frames after the dialog")
    if events(lines):
        raise GuiError(f"cancelled dialog changed the device: {events(lines)}")

    # OK rebuilds the device in the hook order.
    trace.set_mark()
    gui.key(window.hwnd, VK_F2)
    dialog = gui.wait_window(title=SETTINGS_TITLE)
    gui.key(dialog.hwnd, VK_RETURN)
    lines = trace.wait(lambda new: "OnDeviceReset" in new and new[new.index("OnDeviceReset"):].count("OnRender") >= 3,
                       "device rebuilt by OK", gui)
    if events(lines) != REBUILD:
        raise GuiError(f"OK in the dialog: {events(lines)}, expected {REBUILD}")


def check_close(gui, trace, window):
    trace.set_mark()
    gui.close_window(window.hwnd)
    code = gui.wait_exit(timeout=20)
    if code != 0:
        raise GuiError(f"exit code {code}, expected 0")
    lines = trace.since_mark()
    if events(lines) != CLOSE:
        raise GuiError(f"close order {events(lines)}, expected {CLOSE}")
    if lines[-len(CLOSE):] != CLOSE:
        raise GuiError(f"hooks after the close: {lines[-8:]}")


def run(args):
    # The harness's probe starts the program and hands it the probe's own
    # environment, so the trace file is named before the harness starts.
    folder = Path(tempfile.mkdtemp(prefix="tarvex-shell-"))
    trace = Trace(folder / "hooks.log")
    os.environ["TARVEX_HOOK_LOG"] = windows_path(trace.path)
    try:
        run_program(args, trace)
    finally:
        if not os.environ.get("TARVEX_KEEP_GUI_FILES"):
            shutil.rmtree(folder, ignore_errors=True)


def run_program(args, trace):
    with GuiSession(args.winprobe, name=f"shell{args.api}") as gui:
        gui.start(args.exe, cwd=gui.workdir)
        window = check_start(gui, trace, args.api)
        print("ok start")
        steps = [
            ("screen", lambda: check_clear_colour_on_screen(gui)),
            ("maximize", lambda: check_resize(gui, trace, window, SC_MAXIMIZE)),
            ("restore", lambda: check_resize(gui, trace, window, SC_RESTORE)),
            ("go/stop and step", lambda: check_go_stop_and_step(gui, trace, window)),
            ("settings dialog", lambda: check_settings_dialog(gui, trace, window)),
            ("close", lambda: check_close(gui, trace, window)),
        ]
        for name, step in steps:
            try:
                step()
            except GuiError as error:
                raise GuiError(f"{name}: {error}") from None
            print(f"ok {name}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--winprobe", required=True)
    parser.add_argument("--api", type=int, choices=(8, 9), required=True)
    args = parser.parse_args()
    try:
        run(args)
    except GuiError as error:
        print(f"FAIL: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

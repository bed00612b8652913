"""The application object of one viewer configuration under Wine, end to end:
window and caption, frames, the settings dialog, a resize, minimising, and
closing with Alt+F4, checked against the shell's hook log.

  viewer_app_test.py --exe Tarvex_DX9.exe --winprobe winprobe.exe --api 9 --culling 1
"""

import os
import struct
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "tests" / "gui"))
from tarvex_gui import GuiError, GuiSession, MESSAGE_BOX_CLASS, run_test, test_arguments, windows_path  # noqa: E402

VK_F2 = 0x71
WM_SYSCOMMAND = 0x0112
SC_MINIMIZE = 0xF020
SC_MAXIMIZE = 0xF030
SC_RESTORE = 0xF120
SKY_GREY = (127, 127, 127)  # the sky colour before any sky is loaded
UNTEXTURED = (255, 255, 255)  # the sky box of the sky configurations when no sky file exists
MAIN_CLASS = "D3D Window"


def caption(api, culling):
    return f"r_dx{api}::Plexor 1.0.5{'@' if culling else ''}.201312xx"


def chunk(chunk_id, payload):
    return struct.pack("<II", chunk_id, len(payload)) + payload


def small_ogf():
    """Header (chunk 1, 44 bytes), texture and shader names (chunk 2), four
    vertices of format 0x112 in 32-byte records (chunk 3), two triangles (chunk 4)."""
    header = struct.pack("<BBH", 4, 0, 0) + struct.pack("<3f3f3ff", -1, -1, 0, 1, 1, 0, 0, 0, 0, 1.5)
    assert len(header) == 44
    corners = [(-1, -1), (1, -1), (1, 1), (-1, 1)]
    records = b"".join(struct.pack("<3f3f2f", x, y, 0, 0, 0, -1, (x + 1) / 2, (1 - y) / 2) for x, y in corners)
    assert len(records) == 4 * 32
    indices = struct.pack("<I6H", 6, 0, 1, 2, 0, 2, 3)
    return (chunk(1, header) + chunk(2, b"wall\0default\0") + chunk(3, struct.pack("<II", 0x112, 4) + records)
            + chunk(4, indices))


class HookLog:
    """The shell's trace of hook calls, one name per line."""

    def __init__(self, path: Path):
        self.path = path

    def lines(self):
        return self.path.read_text().splitlines() if self.path.exists() else []

    def wait_for(self, predicate, what, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            lines = self.lines()
            if predicate(lines):
                return lines
            if time.monotonic() > deadline:
                raise GuiError(f"hook log never showed {what}; last lines: {lines[-12:]}")
            time.sleep(0.05)


def in_order(lines, names):
    """Whether names occur in lines in this order (others may come between)."""
    at = 0
    for line in lines:
        if at < len(names) and line == names[at]:
            at += 1
    return at == len(names)


def frames_after(lines, start, count):
    return lines[start:].count("OnRender") >= count


def run(args):
    title = caption(args.api, args.culling)
    logdir = Path(tempfile.mkdtemp(prefix="tarvex-hooks-"))
    log = HookLog(logdir / "hooks.log")
    os.environ["TARVEX_HOOK_LOG"] = windows_path(log.path)  # inherited through winprobe
    try:
        with GuiSession(args.winprobe, name="viewerapp") as gui:
            (gui.workdir / "model.ogf").write_bytes(small_ogf())
            gui.start(args.exe, "model.ogf", cwd=gui.workdir)

            if args.effect:
                # No effect file is delivered: one box, then the fixed-function path.
                box = gui.message_box(timeout=45)
                if (box.caption, box.text) != ("!", "reset to FFP!"):
                    raise GuiError(f"expected the box 'reset to FFP!', got {box}")
                gui.press(box)
            main = gui.wait_window(cls=MAIN_CLASS, timeout=45)
            if main.title != title:
                raise GuiError(f"caption {main.title!r}, expected {title!r}")
            boxes = [w for w in gui.program_windows() if w.cls == MESSAGE_BOX_CLASS]
            if boxes:
                raise GuiError(f"unexpected message box: {boxes}")

            # Creation order, then frames.
            lines = log.wait_for(lambda l: frames_after(l, 0, 5), "five frames")
            if not in_order(lines, ["OnStartup", "device created", "OnDeviceCreated", "OnDeviceReset", "OnRender"]):
                raise GuiError(f"creation order: {lines[:8]}")
            shot = gui.screenshot(logdir / "frame.png")
            background = UNTEXTURED if args.sky else SKY_GREY
            grey = sum(1 for y in range(0, shot.height, 8) for x in range(0, shot.width, 8)
                       if shot.pixel(x, y) == background)
            if grey < 2000:  # a 640x480 client sampled every 8 pixels gives about 4800
                raise GuiError(f"the client area does not show {background} ({grey} samples)")

            # F2 opens the settings dialog; Cancel returns to the running viewer.
            gui.key(main.hwnd, VK_F2)
            dialog = gui.wait_window(title="Direct3D Settings", timeout=20)
            cancel = [c for c in gui.children(dialog.hwnd) if c.cls.lower() == "button" and c.text == "Cancel"]
            if not cancel:
                raise GuiError("the settings dialog has no Cancel button")
            gui._request("command", hex(dialog.hwnd), str(cancel[0].id))
            deadline = time.monotonic() + 15
            while any(w.hwnd == dialog.hwnd for w in gui.program_windows()):
                if time.monotonic() > deadline:
                    raise GuiError("the settings dialog did not close")
                time.sleep(0.05)

            # A resize resets the device through the lost and reset hooks; frames go on.
            mark = len(log.lines())
            gui.post(main.hwnd, WM_SYSCOMMAND, SC_MAXIMIZE)
            log.wait_for(lambda l: in_order(l[mark:], ["OnDeviceLost", "device reset", "OnDeviceReset", "OnRender"]),
                         "lost, reset and a frame after maximising")
            # Minimised (a client area of height 0) and restored: still running.
            gui.post(main.hwnd, WM_SYSCOMMAND, SC_MINIMIZE)
            time.sleep(1.0)
            gui.post(main.hwnd, WM_SYSCOMMAND, SC_RESTORE)
            mark = len(log.lines())
            log.wait_for(lambda l: frames_after(l, mark, 3), "frames after restoring")
            if not gui.running():
                raise GuiError("the viewer ended after minimising")

            # Alt+F4: release order, then exit code 0.
            gui.close_and_expect_exit(main.hwnd)
            tail = log.lines()
            closing = ["OnDeviceLost", "OnDeviceDestroyed", "device released", "OnShutdown"]
            last = len(tail) - 1 - tail[::-1].index("OnShutdown") if "OnShutdown" in tail else -1
            if last != len(tail) - 1 or not in_order(tail[-8:], closing):
                raise GuiError(f"closing order: {tail[-8:]}")
    finally:
        if not os.environ.get("TARVEX_KEEP_GUI_FILES"):
            for f in logdir.iterdir():
                f.unlink()
            logdir.rmdir()


def main():
    parser = test_arguments()
    parser.add_argument("--api", type=int, choices=(8, 9), required=True)
    parser.add_argument("--culling", type=int, choices=(0, 1), required=True)
    parser.add_argument("--effect", type=int, choices=(0, 1), default=0)
    parser.add_argument("--sky", type=int, choices=(0, 1), default=0)
    args = parser.parse_args()
    return run_test(run, args)


if __name__ == "__main__":
    sys.exit(main())

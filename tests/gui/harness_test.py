"""The harness itself, on winprobe's plain test window: finding a window by its
exact title, reading its pixels, closing it with Alt+F4 (posted to the window,
or typed on the X display) and passing a 32-bit exit code through."""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from tarvex_gui import GuiError, GuiSession  # noqa: E402

TITLE = "Harness window"
EXIT_CODE = 0x12345  # wider than a Unix exit status


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--winprobe", required=True)
    parser.add_argument("--close", choices=("posted", "typed"), required=True)
    args = parser.parse_args()
    try:
        with GuiSession(args.winprobe, name="harness") as gui:
            gui.start(args.winprobe, f'window "{TITLE}" {EXIT_CODE}')
            window = gui.wait_window(TITLE)
            if gui.program_windows() != [window]:
                raise GuiError(f"expected one window, got {gui.program_windows()}")
            # The window sits at the origin, 320x240, with a red client area.
            shot = gui.screenshot()
            if (shot.width, shot.height) != (1024, 768):
                raise GuiError(f"display is {shot.width}x{shot.height}")
            if shot.pixel(160, 150) != (255, 0, 0) or shot.pixel(600, 500) == (255, 0, 0):
                raise GuiError(f"pixels {shot.pixel(160, 150)} inside, {shot.pixel(600, 500)} outside")
            if args.close == "posted":
                gui.close_window(window.hwnd)
            else:
                gui.x_keys("alt+F4")
            code = gui.wait_exit(timeout=10)
            if code != EXIT_CODE:
                raise GuiError(f"exit code {code:#x}, expected {EXIT_CODE:#x}")
    except GuiError as error:
        print(f"FAIL: {error}", file=sys.stderr)
        return 1
    print("ok harness")
    return 0


if __name__ == "__main__":
    sys.exit(main())

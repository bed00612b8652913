"""The cameras of one configuration under Wine, on the fixed-function test
scene, checked by the pictures on screen: F7 and F8 pressed far past any
useful speed leave the picture as it was and F7 brings movement back; a
movement key held while the focus goes to another window and released there
stops the camera; and in the grid configurations a right-button drag, in a
viewer started while a window of another size was in front, turns the view
as the arc-ball's formulas predict for the viewer's own client area.

  camera_test.py --exe Tarvex_DX9.exe --winprobe winprobe.exe --config dx9-ffp-full --grid 0|1 [--shots DIR]
"""

import math
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from fixed_scene_test import GREY, MAIN_CLASS, RED, Region, client_position, write_scene  # noqa: E402
from scene_test import Colours  # noqa: E402
from tarvex_gui import GuiError, GuiSession, run_test, test_arguments, windows_path  # noqa: E402

VK_F7, VK_F8 = 0x76, 0x77
WM_CLOSE, WM_KEYDOWN, WM_KEYUP = 0x10, 0x100, 0x101
WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP = 0x200, 0x204, 0x205
MK_RBUTTON = 2
W_DOWN = 1 | (0x11 << 16)  # repeat count 1, the scan code of W
W_UP = W_DOWN | (1 << 30) | (1 << 31)
# The viewer's client area at start, and the helper window's outer size (tools/winprobe).
CLIENT_WIDTH, CLIENT_HEIGHT = 640, 480
ORBIT_RADIUS, BALL_SCALE = 20.0, 0.9
# The red pane of the scene: x from -4 to -1 at z = 0.
RED_PANE_X = (-4.0, -1.0)


def changed(a, b):
    """Samples whose colour differs between two screenshots."""
    return sum(1 for y in range(0, a.height, 3) for x in range(0, a.width, 3)
               if max(abs(p - q) for p, q in zip(a.pixel(x, y), b.pixel(x, y))) > 24)


class Session:
    """The viewer on the scene, and the probe's helper windows beside it."""

    def __init__(self, args, name):
        self.args, self.name, self.shot_number = args, name, 0
        self.gui = GuiSession(args.winprobe, name=f"camera-{name}")
        write_scene(self.gui.workdir)
        self.helpers = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        try:
            self.end_helpers()
            if exc[0] is None:
                self.gui.close_and_expect_exit(self.main.hwnd)
        finally:
            self.gui.close()

    def helper_window(self, title):
        """A plain window of the probe's own, started on the session's desktop:
        it takes the focus from whatever window had it."""
        line = f'"{windows_path(self.args.winprobe)}" window {title} 0'
        body = self.gui._request("start", windows_path(self.gui.workdir), line.encode("latin-1").hex())
        pid = int(body.split()[1])
        self.helpers.append(pid)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            for w in self.gui.windows():
                if w.pid == pid and w.visible and w.title == title:
                    return w
            time.sleep(0.05)
        raise GuiError(f"the helper window {title!r} did not show")

    def end_helpers(self):
        for pid in self.helpers:
            self.gui._request("kill", str(pid), check=False)
        self.helpers = []

    def start(self):
        self.gui.start(self.args.exe, "scene.ogf", cwd=self.gui.workdir)
        self.main = self.gui.wait_window(cls=MAIN_CLASS, timeout=45)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            shot = self.gui.screenshot()
            if Colours(shot).count(GREY) > 500 and len(Region(shot, RED).points) > 100:
                break
            time.sleep(0.5)
        time.sleep(1.5)

    def keys(self, vk, presses):
        for _ in range(presses):
            self.gui.key(self.main.hwnd, vk)

    def shot(self, label, settle=1.5):
        time.sleep(settle)
        self.shot_number += 1
        name = None
        if self.args.shots:
            name = self.args.shots / f"camera-{self.args.config}-{self.name}-{self.shot_number:02d}-{label}.png"
        return self.gui.screenshot(name)

    def expect_still(self, what, before):
        """The picture stays what it was (the scene does not move by itself)."""
        after = self.shot(what)
        n = changed(before, after)
        if n > 20:
            raise GuiError(f"{what}: the picture changed ({n} samples)")
        return after

    def hold_w(self, seconds):
        self.gui.post(self.main.hwnd, WM_KEYDOWN, ord("W"), W_DOWN)
        time.sleep(seconds)
        self.gui.post(self.main.hwnd, WM_KEYUP, ord("W"), W_UP)


def speed_keys(args):
    """F7 80 times and F8 160 times from the start speed: the picture stays; 64
    more F7 give a speed at which W moves the view again."""
    with Session(args, "speed") as s:
        s.start()
        start = s.shot("start")
        s.keys(VK_F7, 80)
        s.expect_still("F7 80 times", start)
        s.keys(VK_F8, 160)
        slowest = s.expect_still("F8 160 times", start)
        s.hold_w(0.5)
        s.expect_still("W at the slowest speed", slowest)
        s.keys(VK_F7, 64)
        s.hold_w(0.5)
        moved = s.shot("W after F7 64 times")
        if changed(slowest, moved) < 200:
            raise GuiError("W did not move the view after F7 brought the speed back")
        s.expect_still("W released", moved)


def focus_change(args):
    """W held, the focus taken by another window and W released there: once the
    viewer has the focus again the picture no longer changes."""
    with Session(args, "focus") as s:
        s.start()
        if not args.grid:
            s.keys(VK_F8, 2)  # 0.625 units a second: the scene stays in view
        s.gui.post(s.main.hwnd, WM_KEYDOWN, ord("W"), W_DOWN)
        time.sleep(0.5)
        other = s.helper_window("elsewhere")
        time.sleep(0.5)
        s.gui.post(other.hwnd, WM_KEYUP, ord("W"), W_UP)
        s.gui.post(other.hwnd, WM_CLOSE)
        deadline = time.monotonic() + 15
        while any(w.hwnd == other.hwnd for w in s.gui.windows()):
            if time.monotonic() > deadline:
                raise GuiError("the helper window did not close")
            time.sleep(0.05)
        back = s.shot("back")
        if len(Region(back, RED).points) < 100:
            raise GuiError("the scene left the view while W was held")
        time.sleep(1.0)
        s.expect_still("two seconds after the focus came back", back)


def sphere_point(x, y, width, height):
    """The arc-ball's sphere point of a client position."""
    hw, hh = width // 2, height // 2
    sx = -(x - hw) / (BALL_SCALE * width * 0.5)
    sy = (y - hh) / (BALL_SCALE * height * 0.5)
    m = sx * sx + sy * sy
    if m > 1.0:
        return (sx / math.sqrt(m), sy / math.sqrt(m), 0.0)
    return (sx, sy, math.sqrt(1.0 - m))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(p * q for p, q in zip(a, b))


def normalised(v):
    n = math.sqrt(dot(v, v))
    return tuple(c / n for c in v)


def red_pane_slopes(press, to, width, height):
    """The least and greatest x/z of the red pane's corners in camera space after
    a first drag from press to to, the look-at point at the origin."""
    a, b = sphere_point(*press, width, height), sphere_point(*to, width, height)
    x, y, z = cross(a, b)
    w = dot(a, b)
    # The inverse rotation's rows 1 and 2 are columns 1 and 2 of the quaternion's matrix.
    up = (2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w))
    ahead = (2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y))
    eye = tuple(-c * ORBIT_RADIUS for c in ahead)
    zaxis = normalised(ahead)
    xaxis = normalised(cross(up, zaxis))
    slopes = []
    for px in RED_PANE_X:
        for py in (0.1, 3.1):
            d = (px - eye[0], py - eye[1], -eye[2])
            slopes.append(dot(d, xaxis) / dot(d, zaxis))
    return min(slopes), max(slopes)


def arcball_drag(args):
    """The viewer starts while a smaller window is in front; a right-button drag
    from the centre of the viewer's client area moves the red pane where the
    formulas put it for a 640 x 480 area."""
    with Session(args, "arcball") as s:
        s.helper_window("in-front")
        s.start()
        s.end_helpers()  # out of the picture; the viewer is built by now
        start = Region(s.shot("start"), RED)
        if len(start.points) < 100:
            raise GuiError(f"the red pane at start: {len(start.points)} samples")
        # Pixels per unit of x/z and the centre column, from the pane at rest.
        left, right = RED_PANE_X[0] / ORBIT_RADIUS, RED_PANE_X[1] / ORBIT_RADIUS
        scale = (start.box[2] - start.box[0]) / (right - left)
        centre = start.box[0] - left * scale

        press, to = (CLIENT_WIDTH // 2, CLIENT_HEIGHT // 2), (CLIENT_WIDTH // 2 + 140, CLIENT_HEIGHT // 2)
        s.gui.post(s.main.hwnd, WM_RBUTTONDOWN, MK_RBUTTON, client_position(*press))
        s.gui.post(s.main.hwnd, WM_MOUSEMOVE, MK_RBUTTON, client_position(*to))
        s.gui.post(s.main.hwnd, WM_RBUTTONUP, 0, client_position(*to))
        turned = Region(s.shot("turned"), RED)
        low, high = red_pane_slopes(press, to, CLIENT_WIDTH, CLIENT_HEIGHT)
        expected = (centre + low * scale, centre + high * scale)
        seen = (turned.box[0], turned.box[2])
        if len(turned.points) < 100 or any(abs(p - q) > 5 for p, q in zip(seen, expected)):
            raise GuiError(f"the turned pane spans x {seen}, the viewer's area predicts "
                           f"{tuple(round(e) for e in expected)} (at rest {start.box})")


def run(args):
    if args.shots:
        args.shots.mkdir(parents=True, exist_ok=True)
    speed_keys(args)
    focus_change(args)
    if args.grid:
        arcball_drag(args)


def main():
    parser = test_arguments("--config", "--shots")
    parser.add_argument("--grid", type=int, required=True)
    args = parser.parse_args()
    args.shots = Path(args.shots) if args.shots else None
    return run_test(run, args)


if __name__ == "__main__":
    sys.exit(main())

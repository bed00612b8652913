"""Drives a Windows program under Wine for the end-to-end tests.

One GuiSession owns one Xvfb display and one named Wine desktop. The desktop
keeps the session's windows apart from those of tests running in parallel in
the same Wine prefix, and its desktop process draws on the session's own
display. The session ends only what it started: its Xvfb, its winprobe
processes, and (when it is still running at the end) the program it started.

Windows are found and driven through winprobe.exe (tools/winprobe): one probe
process per session runs on the session's desktop, starts the program, lists
top-level windows (handle, process id, visibility, class, title), reads child
controls, posts keys and commands, and reports the program's exit code. It
answers requests through files in the session's folder.

Keys: key() and close_window() post the key messages to a window (reliable,
no focus needed); x_keys() types real X key events to the focused window.
Set TARVEX_KEEP_GUI_FILES=1 to keep a session's folder (logs, probe files).
"""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# Virtual-key codes the tests use.
VK_RETURN = 0x0D
VK_ESCAPE = 0x1B
VK_F4 = 0x73

MESSAGE_BOX_CLASS = "#32770"
IDOK = 1


def wine_heap_tunables() -> str:
    """The glibc heap settings of scripts/wine-heap.sh, which says why Wine
    processes get them."""
    for line in (ROOT / "scripts" / "wine-heap.sh").read_text().splitlines():
        if line.startswith("wine_heap_tunables="):
            return line.partition("=")[2]
    raise GuiError("scripts/wine-heap.sh names no wine_heap_tunables")


class GuiError(AssertionError):
    pass


@dataclass
class Window:
    hwnd: int
    pid: int
    visible: bool
    cls: str
    title: str


@dataclass
class Control:
    hwnd: int
    id: int
    visible: bool
    cls: str
    text: str


@dataclass
class MessageBox:
    hwnd: int
    caption: str
    text: str
    buttons: list = field(default_factory=list)  # Control of class Button


class Screenshot:
    """The root window of the display as RGB rows (read from a binary PPM)."""

    def __init__(self, ppm: bytes):
        fields, pos = [], 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            if ppm[pos:pos + 1] == b"#":
                pos = ppm.index(b"\n", pos) + 1
                continue
            end = pos
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[pos:end])
            pos = end
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise GuiError("screenshot is not an 8-bit PPM")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = ppm[pos + 1:pos + 1 + self.width * self.height * 3]

    def pixel(self, x: int, y: int):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])


def windows_path(path) -> str:
    """Wine's drive Z: is the Unix root."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def _free_display_xvfb(log):
    """Starts Xvfb on a display number it picks itself (-displayfd), so parallel
    tests never race for the same number."""
    read_end, write_end = os.pipe()
    try:
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "+extension", "GLX", "-nolisten", "tcp", "-noreset"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(write_end,))
    finally:
        os.close(write_end)
    text, deadline = b"", time.monotonic() + 20
    try:
        while not text.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
                proc.kill()
                proc.wait()
                raise GuiError("Xvfb did not report its display")
            chunk = os.read(read_end, 64)
            if not chunk:
                proc.wait()
                raise GuiError("Xvfb ended at start")
            text += chunk
    finally:
        os.close(read_end)
    return proc, int(text)


class GuiSession:
    def __init__(self, winprobe, prefix=None, name="test"):
        self.winprobe = str(winprobe)
        self.workdir = Path(tempfile.mkdtemp(prefix="tarvex-gui-"))
        self.desktop = f"tarvex-{name}-{os.getpid()}-{int(time.time() * 1000) % 100000}"
        self.pid = None  # Windows process id of the started program
        self._exit_code = None
        self._serial = 0
        self._probe_proc = None
        self.xvfb = None
        self._log = open(self.workdir / "xvfb.log", "wb")
        try:
            self.xvfb, self.display = _free_display_xvfb(self._log)
            self.env = dict(os.environ)
            self.env.update({
                "DISPLAY": f":{self.display}",
                "WINEPREFIX": str(prefix or os.environ.get("WINEPREFIX") or ROOT / "build" / "wineprefix"),
                "WINEDEBUG": os.environ.get("TARVEX_WINEDEBUG", "-all"),
                "WINEDLLOVERRIDES": "mscoree,mshtml=",
            })
            self.env.pop("WAYLAND_DISPLAY", None)
            self.env.setdefault("GLIBC_TUNABLES", wine_heap_tunables())
            # A server that outlives this session a little spares the next one Wine's
            # start-up; refused at once when one already runs.
            subprocess.run(["wineserver", "-p30"], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self._start_probe()
        except BaseException:
            self.close()
            raise

    # --- lifecycle ---------------------------------------------------------------

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self._probe_proc is not None:
            if self._probe_proc.poll() is None:
                try:
                    if self.pid is not None and self.running():
                        self._request("kill", str(self.pid), timeout=10)
                    self._send("quit")
                    self._probe_proc.wait(timeout=10)
                except (GuiError, subprocess.TimeoutExpired):
                    self._probe_proc.kill()
                    self._probe_proc.wait()
            self._probe_log.close()
        if self.xvfb is not None and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        self._log.close()
        if not os.environ.get("TARVEX_KEEP_GUI_FILES"):
            shutil.rmtree(self.workdir, ignore_errors=True)

    # --- winprobe ------------------------------------------------------------------

    def _start_probe(self):
        # One probe per session answers every request: starting a Wine process
        # per question would cost most of a second each.
        self._probe_dir = self.workdir / "probe"
        self._probe_dir.mkdir()
        self._probe_log = open(self.workdir / "winprobe.log", "wb")
        # Wine's helper processes inherit pipes: its output goes to a file.
        self._probe_proc = subprocess.Popen(
            ["wine", self.winprobe, "serve", self.desktop, windows_path(self._probe_dir)],
            stdin=subprocess.DEVNULL, stdout=self._probe_log, stderr=subprocess.STDOUT, env=self.env)

    def _send(self, *words):
        serial = self._serial
        self._serial += 1
        part = self._probe_dir / f"{serial}.part"
        part.write_text("\t".join(words) + "\n", encoding="latin-1")
        os.rename(part, self._probe_dir / f"{serial}.req")
        return serial

    def _request(self, *words, check=True, timeout=60):
        """Sends one request to the probe; its status and output lines."""
        serial = self._send(*words)
        answer = self._probe_dir / f"{serial}.out"
        deadline = time.monotonic() + timeout
        while not answer.exists():
            if self._probe_proc.poll() is not None:
                raise GuiError(f"winprobe ended ({self._probe_proc.returncode}): "
                               f"{(self.workdir / 'winprobe.log').read_text(errors='replace')}")
            if time.monotonic() > deadline:
                raise GuiError(f"winprobe did not answer {words}")
            time.sleep(0.005)
        status_line, _, body = answer.read_text(encoding="latin-1").partition("\n")
        answer.unlink()
        (self._probe_dir / f"{serial}.req").unlink(missing_ok=True)
        status = int(status_line.split()[1])
        if check and status != 0:
            raise GuiError(f"winprobe {' '.join(words)}: status {status}: {body.strip()}")
        return body

    # --- the program under test -----------------------------------------------------

    def start(self, exe, args="", cwd=None):
        """Starts exe with the raw command-line tail args in folder cwd."""
        if self.pid is not None:
            raise GuiError("one program per session")
        cwd = Path(cwd or self.workdir)
        command_line = f'"{windows_path(exe)}"' + (f" {args}" if args else "")
        body = self._request("start", windows_path(cwd), command_line.encode("latin-1").hex())
        self.pid = int(body.split()[1])
        self._exit_code = None
        return self.pid

    def _poll(self):
        if self._exit_code is None:
            state = self._request("status", str(self.pid)).split()
            if state[0] == "exit":
                self._exit_code = int(state[1])
        return self._exit_code

    def running(self):
        return self.pid is not None and self._poll() is None

    def wait_exit(self, timeout=30):
        """The program's 32-bit exit code; a program still running after timeout
        is ended and GuiError is raised."""
        deadline = time.monotonic() + timeout
        while self._poll() is None:
            if time.monotonic() > deadline:
                self._request("kill", str(self.pid), check=False)
                raise GuiError(f"program did not exit within {timeout} s")
            time.sleep(0.02)
        return self._exit_code

    # --- windows --------------------------------------------------------------------

    def windows(self):
        result = []
        for line in self._request("list").splitlines():
            parts = line.split("\t", 4)
            if len(parts) == 5:
                result.append(Window(int(parts[0], 16), int(parts[1]), parts[2] == "1", parts[3], parts[4]))
        return result

    def program_windows(self, visible_only=True):
        return [w for w in self.windows() if w.pid == self.pid and (w.visible or not visible_only)]

    def children(self, hwnd):
        result = []
        for line in self._request("children", hex(hwnd)).splitlines():
            parts = line.split("\t", 4)
            if len(parts) == 5:
                result.append(Control(int(parts[0], 16), int(parts[1]), parts[2] == "1", parts[3], parts[4]))
        return result

    def wait_window(self, title=None, cls=None, timeout=30):
        """The first visible top-level window of the program with exactly this
        title (and class, when given). Raises GuiError when the program ends
        first or the time runs out."""
        deadline = time.monotonic() + timeout
        while True:
            for w in self.program_windows():
                if (title is None or w.title == title) and (cls is None or w.cls == cls):
                    return w
            if not self.running():
                raise GuiError(f"program ended without a window {title!r} (class {cls!r})")
            if time.monotonic() > deadline:
                raise GuiError(f"no window {title!r} (class {cls!r}) within {timeout} s; "
                               f"windows: {self.program_windows(False)}")
            time.sleep(0.05)

    def message_box(self, timeout=30):
        box = self.wait_window(cls=MESSAGE_BOX_CLASS, timeout=timeout)
        # A box can show before its controls have their texts: read until two
        # reads agree and every button is labelled.
        deadline = time.monotonic() + timeout
        controls, previous = self.children(box.hwnd), None
        while controls != previous or not all(c.text for c in controls if c.cls.lower() == "button"):
            if time.monotonic() > deadline:
                break
            time.sleep(0.05)
            previous, controls = controls, self.children(box.hwnd)
        texts = [c.text for c in controls if c.cls.lower() == "static" and c.text]
        buttons = [c for c in controls if c.cls.lower() == "button"]
        return MessageBox(box.hwnd, box.title, "\n".join(texts), buttons)

    def press(self, box: MessageBox, button_text="OK"):
        """Presses a message-box button as a click would (WM_COMMAND with its id)."""
        for b in box.buttons:
            if b.text.replace("&", "") == button_text:
                self._request("command", hex(box.hwnd), str(b.id))
                return
        raise GuiError(f"no button {button_text!r} in {box.buttons}")

    def key(self, hwnd, vk, alt=False):
        """Posts key down and up to the window, as typed on its keyboard focus."""
        self._request("key", hex(hwnd), str(vk), *(["alt"] if alt else []))

    def post(self, hwnd, message, wparam=0, lparam=0):
        """Posts one window message, as the system would queue it."""
        self._request("post", hex(hwnd), str(message), str(wparam), str(lparam))

    def close_window(self, hwnd):
        """Alt+F4: the window procedure sees the key and the close follows from it."""
        self.key(hwnd, VK_F4, alt=True)

    def close_and_expect_exit(self, hwnd, timeout=30):
        """Alt+F4, then the program must end with exit code 0."""
        self.close_window(hwnd)
        code = self.wait_exit(timeout=timeout)
        if code != 0:
            raise GuiError(f"exit code {code}")

    def x_keys(self, *keys):
        """Real X key events (XTEST) to whatever window has the X input focus."""
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], env=self.env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)

    # --- pixels -----------------------------------------------------------------------

    def screenshot(self, save_as=None) -> Screenshot:
        """The whole display; also written to save_as (any format ImageMagick
        knows by the file extension) when given."""
        ppm = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"], env=self.env, check=True,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             timeout=30).stdout
        if save_as:
            subprocess.run(["convert", "ppm:-", str(save_as)], input=ppm, check=True, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return Screenshot(ppm)


def _on_sigterm(signum, frame):
    # Unwind on SIGTERM as on Ctrl+C, so every session closes what it started.
    raise KeyboardInterrupt


signal.signal(signal.SIGTERM, _on_sigterm)


def test_arguments(*options):
    """The parser every end-to-end test starts from: the program, the window
    probe and each option named here (`--config`, `--shots`, ...) as text."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--winprobe", required=True)
    for option in options:
        parser.add_argument(option, required=option != "--shots")
    return parser


def run_test(run, args, name=""):
    """Runs one test and reports it; the exit code: 0 passed, 1 failed."""
    label = f" {name}" if name else ""
    try:
        run(args)
    except GuiError as error:
        print(f"FAIL{label}: {error}", file=sys.stderr if name else sys.stdout)
        return 1
    print(f"ok{label}")
    return 0

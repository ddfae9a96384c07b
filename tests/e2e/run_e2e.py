#!/usr/bin/env python3
"""End-to-end tests of tavo.exe under Wine with real X keystrokes.

A private Xvfb display carries one Wine virtual desktop. In it run the test
editor (tavo_e2e_editor.exe: an EDIT control that writes its text to a file on
every change and takes commands through files) and tavo.exe with a fresh
configuration folder. xdotool types on the X server, so the keystrokes reach
tavo.exe's low-level hook as physical input, exactly as a user's would; the
driver then reads back the editor's text, tavo.log, exceptions.json and
config.yaml.

The scenarios share one prefix, one desktop, one editor and one tavo.exe, in
an order where the lasting effects (a learned exception, an excluded
application, the exit) come last. Every wait polls against a deadline. The
prefix is the tests' own (its first creation takes about 20 s): the driver
makes the virtual desktop its default and ends all of its Wine processes when
it starts and stops.

  run_e2e.py --tavo build/windows/tavo.exe \\
             --editor build/windows/tests/e2e/tavo_e2e_editor.exe
  run_e2e.py ... --only ghbdtn,undo      # a subset (names: --list)
  run_e2e.py ... --demo                  # type a few wrong words, print the outcomes

Exit status: 0 when every scenario passed or failed as expected, 1 otherwise
(also when the display, the prefix or the editor cannot be started), 2 for a
usage error or a missing tool.
"""

from __future__ import annotations

import argparse
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from contextlib import contextmanager
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

EDITOR_APP_ID = "tavo_e2e_editor"
DESKTOP = "tavo-e2e"
DESKTOP_SIZE = "1024x768"
TRAY_CLASS = "TavoHiddenWindow"
MENU_CLASS = "#32768"  # the system class of popup menus
WM_CLOSE = 0x0010
TRAY_CALLBACK = 0x0401  # the tray icon's callback message
WM_RBUTTONUP = 0x0205
# Where the editor window lies inside the desktop (it creates itself at 40,40,
# 640x360); a click here lands in its text.
EDITOR_CLICK = (360, 220)

# Longer than Windows' double-click time (500 ms unless changed).
DOUBLE_CLICK_SECONDS = 0.6

# How long a text must stay as expected after it first matches: longer than
# a correction plus the replay of the keys it held back takes here, so a key
# replayed late or typed twice shows up before the next scenario clears it.
SETTLE_SECONDS = 0.5

# With the editor's slow erase, each Backspace tavo.exe types waits this long
# in the chain of keyboard hooks: a correction of a six-letter word then takes
# about 300 ms, far more than the keys typed behind it need to arrive, and
# well under the second after which held-back keys are given up on.
SLOW_ERASE_MS = 50

# With the editor's slow copy, a copy waits at most this long for the user's
# Ctrl and Shift to come up: less than the 300 ms tavo.exe waits for a copy.
SLOW_COPY_MS = 250

# The verbose line tavo.exe logs after replaying the input it held back.
HELD_REPLAY = re.compile(r"Held input replayed: (\d+) key\(s\), (\d+) mouse event\(s\)")

# Scenarios whose feature tavo.exe does not have yet: name -> reason. They
# still run; a failure is reported as XFAIL, a pass as XPASS.
EXPECTED_FAILURES: dict[str, str] = {}

# The last start-up line of tavo.exe: "Tavo ready" when the keyboard hook
# runs; "Tavo ready (no keyboard hook)" or "Tavo waiting for the keyboard
# hook" otherwise.
STARTUP_END = ("Tavo ready", "Tavo waiting for")
HOOK_READY = "Tavo ready"

REQUIRED_TOOLS = ["Xvfb", "xdotool", "setxkbmap", "wine", "wineboot", "wineserver"]


class ScenarioFailure(Exception):
    pass


class EnvironmentFailure(Exception):
    pass


def log(message: str) -> None:
    print(f"[e2e {time.strftime('%H:%M:%S')}] {message}", flush=True)


def poll(condition: Callable[[], object], timeout: float, interval: float = 0.05):
    """Calls condition until it returns something true or the time is up;
    returns its last result."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(interval)


def windows_path(path: Path) -> str:
    # Wine maps the drive Z: to the Unix root in every new prefix.
    return "Z:" + str(path.resolve()).replace("/", "\\")


def read_text(path: Path) -> str | None:
    try:
        return path.read_text(encoding="utf-8")
    except (FileNotFoundError, UnicodeDecodeError):
        return None


def expect_steady(read: Callable[[], str], expected: str, what: str, timeout: float,
                  settle: float) -> None:
    """Waits for read() to give expected, then watches it for settle seconds."""
    if not poll(lambda: read() == expected, timeout):
        raise ScenarioFailure(f"{what} shows {read()!r}, expected {expected!r}")
    deadline = time.monotonic() + settle
    while time.monotonic() < deadline:
        shown = read()
        if shown != expected:
            raise ScenarioFailure(
                f"{what} showed {expected!r} as expected, then changed to {shown!r}")
        time.sleep(0.02)


@dataclass
class Session:
    """Everything one run started; stop() ends all of it."""

    tavo_exe: Path
    editor_exe: Path
    prefix: Path
    late_renderer_exe: Path | None
    work: Path
    keep_work: bool = False
    xvfb: subprocess.Popen | None = None
    display: str = ""
    started: list[subprocess.Popen] = field(default_factory=list)
    command_id: int = 0
    desktop_window: str = ""
    tavo: subprocess.Popen | None = None
    layout: str = "us"
    last_click: float = -DOUBLE_CLICK_SECONDS

    # ---- paths ---------------------------------------------------------
    @property
    def config_dir(self) -> Path:
        return self.work / "config"

    @property
    def editor_file(self) -> Path:
        return self.work / "editor.txt"

    @property
    def tavo_log(self) -> Path:
        return self.config_dir / "tavo.log"

    # ---- environment ---------------------------------------------------
    def env(self) -> dict[str, str]:
        env = dict(os.environ)
        env.update(
            WINEPREFIX=str(self.prefix),
            WINEDEBUG="-all",
            WINEARCH="win64",
            WINEDLLOVERRIDES="mscoree,mshtml=",
            DISPLAY=self.display,
            TAVO_CONFIG_DIR=windows_path(self.config_dir),
        )
        env.pop("VERREL_CONFIG_DIR", None)
        return env

    def start_display(self) -> None:
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=open(self.work / "xvfb.log", "wb"))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            raise EnvironmentFailure(f"Xvfb did not start; see {self.work / 'xvfb.log'}")
        self.display = ":" + number.decode().strip()
        log(f"Xvfb on {self.display}")
        self.set_layout("us", force=True)

    def prepare_prefix(self) -> None:
        # Wine processes left over from an interrupted run of this prefix
        # would belong to a display that no longer exists.
        self.run(["wineserver", "-k"], check=False)
        if not (self.prefix / "system.reg").exists():
            log(f"creating the Wine prefix {self.prefix} (first run only)")
            self.prefix.parent.mkdir(parents=True, exist_ok=True)
            self.run(["wineboot", "--init"], timeout=180)
        # Every program of the prefix runs in one virtual desktop: there, X
        # keystrokes reach Wine's windows without a window manager, and a
        # program started with plain "wine" still reports its exit status.
        desktop_setting = f'"Desktop"="{DESKTOP}"'
        if desktop_setting not in (read_text(self.prefix / "user.reg") or ""):
            self.run(["wine", "reg", "add", r"HKCU\Software\Wine\Explorer", "/v", "Desktop",
                      "/d", DESKTOP, "/f"], timeout=120)
            self.run(["wine", "reg", "add", r"HKCU\Software\Wine\Explorer\Desktops", "/v",
                      DESKTOP, "/d", DESKTOP_SIZE, "/f"], timeout=60)
        self.run(["wineserver", "--wait"], check=False, timeout=60)

    def run(self, argv: list[str], check: bool = True, timeout: float = 30,
            **kwargs) -> subprocess.CompletedProcess:
        result = subprocess.run(argv, env=self.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=timeout, **kwargs)
        if check and result.returncode != 0:
            raise EnvironmentFailure(
                f"{' '.join(argv)} failed with status {result.returncode}: "
                f"{result.stderr.decode(errors='replace').strip()}")
        return result

    def start(self, exe: Path, *arguments: str, log_name: str) -> subprocess.Popen:
        process = subprocess.Popen(
            ["wine", windows_path(exe), *arguments], env=self.env(),
            stdout=subprocess.DEVNULL, stderr=open(self.work / log_name, "wb"))
        self.started.append(process)
        return process

    def stop(self) -> None:
        if self.display:
            try:
                self.run(["wineserver", "-k"], check=False, timeout=20)
            except subprocess.TimeoutExpired:
                log("wineserver -k did not finish")
        for process in self.started:
            if process.poll() is None:
                process.kill()
            process.wait()
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        if self.keep_work:
            log(f"work folder kept: {self.work}")
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    # ---- X input -------------------------------------------------------
    def xdotool(self, *arguments: str) -> str:
        return self.run(["xdotool", *arguments]).stdout.decode().strip()

    def set_layout(self, layout: str, force: bool = False) -> None:
        if layout != self.layout or force:
            self.run(["setxkbmap", layout])
            self.layout = layout
            # Each Wine process reads the new key map from its own X
            # connection, while keys reach the editor through the Wine
            # server; a busy editor could turn the next keys into
            # characters with the old map.
            if self.desktop_window:
                self.command("sync")

    def type_text(self, text: str, delay_ms: int = 30) -> None:
        """Types text with real key events. Cyrillic letters are typed with
        the X server's layout switched to Russian, so each is the key of the
        ЙЦУКЕН keyboard, not a keysym that xdotool maps on a spare key."""
        for layout, run in split_by_layout(text):
            self.set_layout(layout)
            self.xdotool("type", "--delay", str(delay_ms), run)
        self.set_layout("us")

    def key(self, *keys: str, delay_ms: int = 60) -> None:
        self.xdotool("key", "--delay", str(delay_ms), *keys)

    def click_editor(self) -> None:
        self.click_at(*EDITOR_CLICK)

    def click_at(self, x: int, y: int) -> None:
        # A second click on the same spot within the double-click time would
        # select the last word, and the next keystroke would replace it.
        wait = self.last_click + DOUBLE_CLICK_SECONDS - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        self.xdotool("mousemove", "--window", self.desktop_window, str(x), str(y), "click", "1")
        self.last_click = time.monotonic()

    def click_field(self, field: str) -> None:
        """Puts the focus into one of the editor's fields ("text" or "secret")
        with a click, as a user would."""
        x, y = (int(n) for n in self.command(f"centre {field}").split())
        self.click_at(x, y)
        self.xdotool("windowfocus", "--sync", self.desktop_window)

    # ---- editor --------------------------------------------------------
    def start_editor(self) -> None:
        self.editor_file.unlink(missing_ok=True)
        self.start(self.editor_exe, windows_path(self.editor_file), log_name="editor.log")
        if not poll(lambda: self.editor_file.exists(), 30):
            raise EnvironmentFailure("the editor did not start (no output file after 30 s)")
        desktop_windows = poll(
            lambda: self.run(["xdotool", "search", "--name", f"^{DESKTOP} - Wine desktop$"],
                             check=False).stdout.split(), 10)
        if not desktop_windows:
            raise EnvironmentFailure("the Wine desktop window did not appear")
        self.desktop_window = desktop_windows[0].decode()
        self.focus_editor()

    def command(self, line: str, timeout: float = 10) -> str:
        """Runs one editor command and returns its payload."""
        self.command_id += 1
        request = f"{self.command_id}\n{line}\n"
        ack_path = Path(str(self.editor_file) + ".ack")
        temporary = Path(str(self.editor_file) + ".cmd.tmp")
        temporary.write_text(request, encoding="utf-8")
        temporary.rename(str(self.editor_file) + ".cmd")

        def answer():
            content = read_text(ack_path)
            if content is None:
                return None
            parts = content.split("\n", 2)
            if len(parts) == 3 and parts[0] == str(self.command_id):
                return parts
            return None

        parts = poll(answer, timeout, 0.02)
        if not parts:
            raise ScenarioFailure(f"the editor did not answer the command {line!r}")
        if parts[1] != "ok":
            raise ScenarioFailure(f"editor command {line!r} failed: {parts[2]}")
        return parts[2]

    def focus_editor(self, clear: bool = True) -> None:
        """Makes the editor the foreground window, its text empty unless
        clear is false (the click then leaves the caret at the end)."""
        if self.command(f"exists {MENU_CLASS}") == "1":
            self.key("Escape")
        self.click_editor()
        # Wine may hand the X focus to the clicked window's own X window; keys
        # must arrive at the desktop window, which passes them on to whatever
        # is in front inside it (also a menu).
        self.xdotool("windowfocus", "--sync", self.desktop_window)
        self.command("focus")
        if clear:
            self.command("clear")

    def editor_text(self) -> str:
        return read_text(self.editor_file) or ""

    def secret_text(self) -> str:
        return read_text(Path(str(self.editor_file) + ".secret")) or ""

    def expect_secret(self, expected: str, timeout: float = 10,
                      settle: float = SETTLE_SECONDS) -> None:
        expect_steady(self.secret_text, expected, "the password field", timeout, settle)

    def expect_text(self, expected: str, timeout: float = 10,
                    settle: float = SETTLE_SECONDS) -> None:
        """Waits for the editor to show expected, then requires it to stay
        exactly so for the settle time."""
        expect_steady(self.editor_text, expected, "the editor", timeout, settle)

    @contextmanager
    def slow_erase(self, milliseconds: int = SLOW_ERASE_MS):
        """Makes every correction's erase slow while the block runs; yields a
        function answering how many Backspace presses were slowed so far."""
        self.command(f"slowerase {milliseconds}")
        try:
            yield lambda: int(self.command(f"slowerase {milliseconds}"))
        finally:
            self.command("slowerase 0")

    def wait_held_replays(self, since: int, keys: int) -> tuple[int, int]:
        """held_replays once it counts at least keys (or after a while);
        the replay's lines reach tavo.log through a queue."""
        poll(lambda: self.held_replays(since)[0] >= keys, 3)
        return self.held_replays(since)

    def held_replays(self, since: int) -> tuple[int, int]:
        """The keys and mouse events tavo.exe replayed after holding them back
        during a correction, summed over the log lines after since."""
        keys = mouse = 0
        for message in self.log_messages()[since:]:
            found = HELD_REPLAY.fullmatch(message)
            if found:
                keys += int(found.group(1))
                mouse += int(found.group(2))
        return keys, mouse

    # ---- tavo.exe ------------------------------------------------------
    def log_messages(self) -> list[str]:
        content = read_text(self.tavo_log) or ""
        # "YYYY/MM/DD HH:MM:SS message"
        return [line[20:] for line in content.splitlines() if len(line) > 20]

    def recent_history(self, lines: int = 25) -> str:
        """The last lines of tavo.log and of the editor's trace of its text."""
        parts = []
        for title, path in (("tavo.log", self.tavo_log), ("editor", self.work / "editor.log")):
            tail = (read_text(path) or "").splitlines()[-lines:]
            parts.append(f"last lines of {title}:\n  " + "\n  ".join(tail or ["(empty)"]))
        return "\n".join(parts)

    def log_mark(self) -> int:
        """The number of log lines so far, to wait for lines after it."""
        return len(self.log_messages())

    def wait_for_log(self, predicate: Callable[[str], bool], what: str, since: int = 0,
                     timeout: float = 10) -> str:
        found = poll(
            lambda: next((m for m in self.log_messages()[since:] if predicate(m)), None), timeout)
        if not found:
            tail = "\n    ".join(self.log_messages()[-8:]) or "(empty)"
            raise ScenarioFailure(f"tavo.log has no line {what}; its last lines:\n    {tail}")
        return found

    def start_tavo(self) -> str:
        """Starts tavo.exe and returns the last line of its start-up."""
        self.config_dir.mkdir(parents=True, exist_ok=True)
        # The per-keystroke log explains a failed scenario.
        self.tavo = self.start(self.tavo_exe, "-verbose", log_name="tavo.stderr")
        ready = self.wait_for_log(lambda m: m.startswith(STARTUP_END), "ending the start-up",
                                  timeout=40)
        # Starting a program can move the foreground; typing goes to the editor.
        self.focus_editor()
        return ready

    def tavo_running(self) -> bool:
        return self.command(f"exists {TRAY_CLASS}") == "1"

    def tray_menu_command(self, keys: list[str]) -> None:
        """Opens the tray menu as a right click on the icon does, chooses an
        item with the keyboard, then gives the editor the foreground back."""
        self.command(f"post {TRAY_CLASS} {TRAY_CALLBACK} 1 {WM_RBUTTONUP}")
        # Keys sent before the menu's loop runs would go to the window behind
        # it, and the item chosen would not be the one meant.
        if not poll(lambda: self.command("menu") == "1", 10):
            raise ScenarioFailure("the tray menu did not open (or does not take keys)")
        self.key(*keys)
        if not poll(lambda: self.command(f"exists {MENU_CLASS}") == "0", 10):
            raise ScenarioFailure("the tray menu did not close")
        self.focus_editor(clear=False)


def split_by_layout(text: str) -> list[tuple[str, str]]:
    """Splits text into runs typed with one X layout; characters that both
    layouts have (blanks, digits) stay in the run before them."""
    runs: list[tuple[str, str]] = []
    for char in text:
        cyrillic = "\u0400" <= char <= "\u04ff"
        latin = char.isascii() and char.isalpha()
        layout = "ru" if cyrillic else "us" if latin else (runs[-1][0] if runs else "us")
        if runs and runs[-1][0] == layout:
            runs[-1] = (layout, runs[-1][1] + char)
        else:
            runs.append((layout, char))
    return runs


# ---- scenarios --------------------------------------------------------------

@dataclass
class Context:
    session: Session
    corrections: int = 0  # conversions tavo.exe performed, for the metrics line
    all_passed: bool = True


def scenario_typing_reaches_editor(ctx: Context) -> None:
    """Without tavo.exe: X keystrokes in both layouts reach the editor."""
    s = ctx.session
    s.type_text("abc где")
    s.expect_text("abc где")


# A bound on a second instance that waits or runs instead of ending at once.
# Starting any program under Wine takes a second or two here, and over ten
# seconds on a machine busy with builds; the time taken is logged.
SECOND_INSTANCE_SECONDS = 30


def scenario_second_instance(ctx: Context) -> None:
    """A second tavo.exe started as a user would (no options) ends at once
    with status 0 after telling the running one, and the first one goes on
    correcting."""
    s = ctx.session
    # The first instance may log meanwhile (its hook watchdog, say); a
    # second one that went past the guard would log its own start-up.
    mark = s.log_mark()
    started = time.monotonic()
    try:
        result = s.run(["wine", windows_path(s.tavo_exe)], check=False,
                       timeout=SECOND_INSTANCE_SECONDS)
    except subprocess.TimeoutExpired:
        raise ScenarioFailure(
            f"a second tavo.exe still ran after {SECOND_INSTANCE_SECONDS} s") from None
    if result.returncode != 0:
        raise ScenarioFailure(f"a second tavo.exe ended with status {result.returncode}")
    # The second one writes nothing of its own; the running one notes that it
    # was started again (and shows a notification).
    s.wait_for_log(lambda m: m == "Started again while running",
                   "of the running tavo.exe noting the second start", since=mark)
    started_again = [m for m in s.log_messages()[mark:] if m.startswith("Tavo starting")]
    if started_again:
        raise ScenarioFailure(f"a second tavo.exe started up: {started_again!r}")
    if result.stdout:
        raise ScenarioFailure(f"a second tavo.exe printed {result.stdout!r}")
    if s.tavo.poll() is not None or not s.tavo_running():
        raise ScenarioFailure("the first tavo.exe ended too")
    log(f"  second instance ended with 0 after {time.monotonic() - started:.1f} s")
    s.focus_editor()
    s.type_text("ghbdtn ")
    s.expect_text("привет ")
    ctx.corrections += 1


# Words typed in the wrong layout, each ended by a blank and corrected:
# scenario name -> (typed, shown).
WRONG_LAYOUT_WORDS = {
    "ghbdtn": ("ghbdtn ", "привет "),  # Russian typed with the English layout
    "ruddsch": ("руддщ ", "hello "),  # English typed with the Russian layout
    # The Russian full stop, comma and question mark typed on their keys with
    # the English layout: converted by those keys.
    "punct_keys": ("ghbdtn/ vbh? nfr& ", "привет. мир, так? "),
}


def scenario_wrong_layout_word(name: str) -> Callable[[Context], None]:
    typed, shown = WRONG_LAYOUT_WORDS[name]

    def run(ctx: Context) -> None:
        ctx.session.type_text(typed)
        ctx.session.expect_text(shown)
        ctx.corrections += len(typed.split())

    return run


def scenario_fast_letters(ctx: Context) -> None:
    """Keys typed while the correction is being typed are held back and
    replayed after it, none lost and in order.

    On a heavily loaded machine the last keys now and then arrive only after
    a correction has ended; they must land right then too, but the run does
    not show them held back, so the scenario tries again."""
    s = ctx.session
    behind = "vbh zxcvbnm"
    for attempt in range(1, 4):
        if attempt > 1:
            s.focus_editor()
        mark = s.log_mark()
        # The erase of привет takes some 300 ms, so every key after the first
        # blank arrives while it runs; the second word is corrected in its
        # turn from the replay, and the letters after it wait for that
        # correction.
        with s.slow_erase() as slowed:
            s.type_text("ghbdtn " + behind, delay_ms=2)
            s.expect_text("привет мир zxcvbnm")
            if slowed() < len("ghbdtn") + len("vbh"):
                raise ScenarioFailure(
                    f"only {slowed()} Backspace presses went through the slow erase")
        ctx.corrections += 2
        keys, _ = s.wait_held_replays(mark, len(behind))
        if keys == len(behind):
            return
        log(f"  tavo.exe replayed {keys} of the {len(behind)} keys typed behind the first word "
            f"(attempt {attempt}); the rest came after a correction had ended; again")
    raise ScenarioFailure(
        f"tavo.exe never replayed all {len(behind)} keys typed behind the first word; every key "
        f"typed while a correction was being typed should have been held back")


def scenario_enter_ends_word(ctx: Context) -> None:
    """Enter ends a wrong word like a blank: the word is corrected and the
    line broken once, at its end, and the next line's word is corrected too."""
    s = ctx.session
    s.type_text("ghbdtn")
    s.key("Return")
    s.expect_text("привет\n")  # one CR LF, read back as one line break
    s.type_text("vbh ")
    s.expect_text("привет\nмир ")
    ctx.corrections += 2


def scenario_click_during_correction(ctx: Context) -> None:
    """A click into the text while a correction is being typed waits for it:
    the correction lands where the word was, and the keys typed after the
    click go where the click put the caret, none lost.

    Wine now and then hands the click on only once the correction is done
    (the keys behind it wait with it); the outcome must be right then too,
    but it proves nothing about a click held back, so the scenario tries
    again."""
    s = ctx.session
    for attempt in range(1, 4):
        if attempt > 1:
            s.focus_editor()
        s.command("settext end ")
        x, y = (int(n) for n in s.command("charpos 0").split())
        mark = s.log_mark()
        with s.slow_erase():
            # One xdotool run: the click and the keys after it follow the
            # blank within milliseconds, while the erase takes some 300 ms.
            # ("type" would take the rest of the command line as text; "key"
            # stops at the next command.)
            s.xdotool("key", "--delay", "30", *"ghbdtn", "space",
                      "mousemove", "--window", s.desktop_window, str(x), str(y), "click", "1",
                      "key", "--delay", "30", *"abc")
            s.last_click = time.monotonic()
            s.expect_text("abcend привет ")
        ctx.corrections += 1
        keys, mouse = s.wait_held_replays(mark, 3)
        if mouse > 0 and keys == 3:
            return
        log(f"  tavo.exe replayed {keys} keys and {mouse} mouse events (attempt {attempt}); "
            f"the click came after the correction; again")
    raise ScenarioFailure(
        "the click never reached tavo.exe while the correction was being typed; the click "
        "and the 3 keys after it should have been held back and replayed")


def scenario_double_shift(ctx: Context) -> None:
    s = ctx.session
    s.type_text("cjkywt")
    s.expect_text("cjkywt")
    s.key("Shift_L", "Shift_L", delay_ms=120)
    s.expect_text("солнце")
    ctx.corrections += 1


def scenario_inline_completion(ctx: Context) -> None:
    """A field that completes the word inline, as an address bar does: the
    suggested rest is selected after the caret. Double Shift converts the
    word typed, and the suggestion goes, instead of the first letter staying
    before the conversion ("gпривет")."""
    s = ctx.session
    s.command("complete ghbdtn.example.com")
    try:
        s.type_text("ghbdtn")
        # Each letter shows the completion again: it must hold for a while
        # after the last one.
        completed = "ghbdtn.example.com"
        steady_since = [None]

        def completion_steady() -> bool:
            if s.editor_text() != completed:
                steady_since[0] = None
                return False
            steady_since[0] = steady_since[0] or time.monotonic()
            return time.monotonic() - steady_since[0] >= 0.5
        if not poll(completion_steady, 10):
            raise ScenarioFailure(f"the editor never settled on {completed!r}: "
                                  f"{s.editor_text()!r}")
        s.key("Shift_L", "Shift_L", delay_ms=120)
        s.expect_text("привет")
        ctx.corrections += 1
    finally:
        s.command("complete")


def scenario_password(ctx: Context) -> None:
    """A password field of the editor: what is typed there stays as typed,
    whatever the ending, double Shift or Ctrl+Z, and is neither logged nor
    learned; the text field of the same window is still corrected."""
    s = ctx.session
    exceptions_path = s.config_dir / "exceptions.json"
    s.click_field("secret")
    # gfhjkm is пароль typed on the English layout.
    s.type_text("gfhjkm ")
    s.expect_secret("gfhjkm ")
    s.type_text("gfhjkm")
    s.key("Return")  # a single-line field types nothing for it
    s.type_text(" gfhjkm")
    s.key("Shift_L", "Shift_L", delay_ms=120)
    s.expect_secret("gfhjkm gfhjkm gfhjkm")

    # The text field beside it: corrected. Corrections run in order, so one
    # of the password field's would have come before this one.
    s.click_field("text")
    s.type_text("ghbdtn ")
    s.expect_text("привет ")
    ctx.corrections += 1
    s.expect_secret("gfhjkm gfhjkm gfhjkm", timeout=0)

    # Ctrl+Z right after the word would take a correction back and learn
    # the word; here it reaches the field (whose own undo may change it).
    s.click_field("secret")
    s.type_text(" gfhjkm ")
    s.key("ctrl+z")
    s.click_field("text")
    s.type_text("vbh ")
    s.expect_text("привет мир ")
    ctx.corrections += 1

    if "gfhjkm" in (read_text(exceptions_path) or ""):
        raise ScenarioFailure(f"exceptions.json holds the password: {read_text(exceptions_path)!r}")
    leaked = [m for m in s.log_messages() if "gfhjkm" in m or "пароль" in m]
    if leaked:
        raise ScenarioFailure("tavo.log holds the password:\n    " + "\n    ".join(leaked))
    if not any("ghbdtn" in m for m in s.log_messages()):
        raise ScenarioFailure("tavo.log has no verbose line of the text field's correction")


def scenario_selection(ctx: Context) -> None:
    s = ctx.session
    s.command("clipset clipboard before")
    s.command("settext ghbdtn vbh")
    s.command("selectall")
    # Ctrl and Shift stay down until the conversion is done. Wine inserts a
    # batch of synthetic input one event at a time, so a release that X
    # delivers late could fall between tavo.exe's Ctrl and V and type "v";
    # Windows inserts the batch as one.
    s.xdotool("keydown", "ctrl+shift")
    try:
        s.key("x")
        s.expect_text("привет мир")
    finally:
        s.xdotool("keyup", "ctrl+shift")
    s.expect_text("привет мир", timeout=0)
    restored = poll(lambda: s.command("clipget") == "clipboard before", 5)
    if not restored:
        raise ScenarioFailure(
            f"the clipboard holds {s.command('clipget')!r}, not its earlier content")


def scenario_selection_release(ctx: Context) -> None:
    """Ctrl and Shift let go while the selection is being converted, as a
    quick user does: the text is converted, and neither key is left pressed
    (the letters typed next are plain letters, not shortcuts or capitals).

    The editor holds its copy until the release has passed, so the release
    lands between tavo.exe's Ctrl+C and its Ctrl+V. Wine cannot show a
    release inside one of those: it inserts the events of one SendInput
    call one at a time, so a key-up from X can fall between tavo.exe's Ctrl
    and V there, which Windows, inserting the call's events as one, never
    does."""
    s = ctx.session
    copying = Path(str(s.editor_file) + ".copying")
    for attempt in range(1, 4):
        s.focus_editor()
        s.command("clipset clipboard before")
        s.command("settext ghbdtn vbh")
        s.command("selectall")
        copying.unlink(missing_ok=True)
        released_before = int(s.command(f"slowcopy {SLOW_COPY_MS}"))
        try:
            s.xdotool("keydown", "ctrl+shift")
            try:
                s.key("x")
                announced = poll(copying.exists, 5, 0.005)
            finally:
                s.xdotool("keyup", "ctrl+shift")
            if not announced:
                raise ScenarioFailure("tavo.exe never copied the selection")
            s.expect_text("привет мир")
            released_during_copy = int(s.command("slowcopy 0")) > released_before
        finally:
            s.command("slowcopy 0")
        if released_during_copy:
            break
        # The driver itself was too slow to let go within the copy.
        log(f"  the release came after the copy (attempt {attempt}); again")
    else:
        raise ScenarioFailure("the release of Ctrl and Shift never came during the copy")
    s.type_text(" abc")
    s.expect_text("привет мир abc")
    restored = poll(lambda: s.command("clipget") == "clipboard before", 5)
    if not restored:
        raise ScenarioFailure(
            f"the clipboard holds {s.command('clipget')!r}, not its earlier content")


def scenario_stuck_clipboard(ctx: Context) -> None:
    """A clipboard owner that never renders its promised text does not
    freeze typing: Ctrl+Shift+X gives up on the clipboard, and the keys
    typed meanwhile all reach the editor, in order."""
    s = ctx.session
    if s.late_renderer_exe is None:
        raise EnvironmentFailure("no --late-renderer given")
    ready = s.work / "late-renderer.ready"
    asked = Path(str(ready) + ".asked")
    stop = s.work / "late-renderer.stop"
    for path in (ready, asked, stop):
        path.unlink(missing_ok=True)
    renderer = s.start(s.late_renderer_exe, windows_path(ready), windows_path(stop),
                       log_name="late-renderer.log")
    try:
        if not poll(ready.exists, 30):
            raise EnvironmentFailure("the late renderer did not take the clipboard")
        s.focus_editor()
        mark = s.log_mark()
        s.key("ctrl+shift+x")
        s.type_text("hello world")
        # A bound on a hang, not a measure of speed.
        s.expect_text("hello world", timeout=2.5)
        if not asked.exists():
            raise ScenarioFailure("tavo.exe never asked the late renderer for its text")
        s.wait_for_log(lambda line: "does not render" in line,
                       "the conversion giving up on the clipboard", since=mark)
    finally:
        stop.touch()
        try:
            renderer.wait(timeout=10)
        except subprocess.TimeoutExpired:
            renderer.kill()


def learned_words(exceptions_path: Path) -> set:
    """The words exceptions.json holds for the test editor; none while the
    file is missing or half written."""
    try:
        entries = json.loads(read_text(exceptions_path) or "null")["entries"]
    except (ValueError, TypeError, KeyError):
        return set()
    return {e.get("word") for e in entries if e.get("app") == EDITOR_APP_ID}


def scenario_undo(ctx: Context) -> None:
    s = ctx.session
    exceptions_path = s.config_dir / "exceptions.json"
    s.type_text("lheu ")
    s.expect_text("друг ")
    ctx.corrections += 1
    s.key("ctrl+z")
    s.expect_text("lheu ")

    if not poll(lambda: "lheu" in learned_words(exceptions_path), 5):
        raise ScenarioFailure(
            f"exceptions.json does not hold (tavo_e2e_editor, lheu): "
            f"{read_text(exceptions_path)!r}")
    # The learned exception keeps the word as typed from now on; the second
    # word proves that tavo.exe still corrects after it.
    s.type_text("lheu ghbdtn ")
    s.expect_text("lheu lheu привет ")
    ctx.corrections += 1


def scenario_undo_punctuation(ctx: Context) -> None:
    """Undo learns the word without the punctuation the correction carried,
    so the same word is left alone whatever ends it next."""
    s = ctx.session
    exceptions_path = s.config_dir / "exceptions.json"
    s.type_text("ljv, ")
    s.expect_text("дом, ")
    ctx.corrections += 1
    s.key("ctrl+z")
    s.expect_text("ljv, ")

    if not poll(lambda: "ljv" in learned_words(exceptions_path), 5):
        raise ScenarioFailure(
            f"exceptions.json does not hold (tavo_e2e_editor, ljv): "
            f"{read_text(exceptions_path)!r}")
    if "ljv," in learned_words(exceptions_path):
        raise ScenarioFailure("the word was learned with its comma")
    s.type_text("ljv ghbdtn ")
    s.expect_text("ljv, ljv привет ")
    ctx.corrections += 1


def scenario_pause_resume(ctx: Context) -> None:
    s = ctx.session
    mark = s.log_mark()
    s.tray_menu_command(["Down", "Return"])  # "Приостановить"
    s.wait_for_log(lambda m: m == "Tavo paused", '"Tavo paused"', since=mark)
    s.type_text("ghbdtn ")
    s.expect_text("ghbdtn ", settle=1.0)
    mark = s.log_mark()
    s.tray_menu_command(["Down", "Return"])  # "Возобновить"
    s.wait_for_log(lambda m: m == "Tavo resumed", '"Tavo resumed"', since=mark)
    # A correction of the word typed while paused would show up here as a
    # second привет; the word typed after resuming must be corrected.
    s.type_text("ghbdtn ")
    s.expect_text("ghbdtn привет ")
    ctx.corrections += 1


def scenario_exclude(ctx: Context) -> None:
    s = ctx.session
    config_path = s.config_dir / "config.yaml"
    s.tray_menu_command(["Down", "Down", "Return"])  # "Не исправлять в текущей программе"

    def excluded():
        content = read_text(config_path) or ""
        return any(line.strip() in (f"- {EDITOR_APP_ID}", f'- "{EDITOR_APP_ID}"')
                   for line in content.splitlines())

    if not poll(excluded, 5):
        raise ScenarioFailure(
            f"config.yaml does not list {EDITOR_APP_ID}: {read_text(config_path)!r}")
    mark = s.log_mark()
    s.type_text("ghbdtn ")
    # The hook saw the word and left it alone for this reason; a dead hook
    # would leave it alone too, but silently.
    s.wait_for_log(lambda m: m == "skip_reason: excluded-app", '"skip_reason: excluded-app"',
                   since=mark)
    s.expect_text("ghbdtn ", settle=1.0)


def exclude_editor(s: Session) -> None:
    """Makes the editor a program where correction is off, unless it is
    already (as the exclude scenario leaves it): words typed on the wrong
    layout stay there until converted on demand."""
    config_path = s.config_dir / "config.yaml"
    listed = (f"- {EDITOR_APP_ID}", f'- "{EDITOR_APP_ID}"')
    if not any(line.strip() in listed for line in (read_text(config_path) or "").splitlines()):
        s.tray_menu_command(["Down", "Down", "Return"])  # "Не исправлять в текущей программе"
        if not poll(lambda: any(line.strip() in listed
                                for line in (read_text(config_path) or "").splitlines()), 5):
            raise ScenarioFailure(f"config.yaml does not list {EDITOR_APP_ID}")


def scenario_shift_after_word(ctx: Context) -> None:
    """Double Shift right after a word ended converts that word and keeps
    the space that ended it; once more, the word before too; Ctrl+Z puts
    back both. The punctuation keys come with the word by the Windows
    Russian layout (Wine has none installed: its standard table)."""
    s = ctx.session
    exclude_editor(s)
    s.type_text("ghbdtn vbh ")
    s.expect_text("ghbdtn vbh ")
    for shown in ("ghbdtn мир ", "привет мир "):
        s.key("Shift_L", "Shift_L", delay_ms=120)
        s.expect_text(shown)
        ctx.corrections += 1
    s.key("ctrl+z")
    s.expect_text("ghbdtn vbh ")

    s.focus_editor()
    s.type_text("nfr& ")
    s.expect_text("nfr& ")
    s.key("Shift_L", "Shift_L", delay_ms=120)
    s.expect_text("так? ")
    ctx.corrections += 1


def scenario_last_words(ctx: Context) -> None:
    """In a program where correction is off (the editor excluded, as the
    exclude scenario leaves it, or excluded here), a phrase typed on the
    wrong layout stays; each double Shift converts one more word of it, back
    to its start, and Ctrl+Z puts back the whole phrase."""
    s = ctx.session
    exclude_editor(s)
    s.type_text("vfvf vskf hfve")
    s.expect_text("vfvf vskf hfve")
    for shown in ("vfvf vskf раму", "vfvf мыла раму", "мама мыла раму"):
        s.key("Shift_L", "Shift_L", delay_ms=120)
        s.expect_text(shown)
        ctx.corrections += 1
    s.key("ctrl+z")
    s.expect_text("vfvf vskf hfve")


def scenario_quit(ctx: Context) -> None:
    """The menu's last item, "Выход", ends tavo.exe cleanly."""
    s = ctx.session
    mark = s.log_mark()
    s.tray_menu_command(["Down"] * 5 + ["Return"])  # "Выход"
    s.wait_for_log(lambda m: m == "Quit from tray", '"Quit from tray"', since=mark)
    line = s.wait_for_log(lambda m: m.startswith("metrics: "), '"metrics: ..."', since=mark)
    # After a failed scenario the number of corrections is not known.
    conversions = str(ctx.corrections) if ctx.all_passed else r"\d+"
    if not re.fullmatch(f"metrics: conversions={conversions} queue_drops=0 tap_timeouts=0", line):
        raise ScenarioFailure(
            f"tavo.log has {line!r}, expected the metrics line with conversions={conversions}")
    try:
        status = s.tavo.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise ScenarioFailure("tavo.exe still runs 10 s after the exit command") from None
    if status != 0:
        raise ScenarioFailure(f"tavo.exe ended with status {status}")


@dataclass
class Scenario:
    name: str
    run: Callable[[Context], None]
    needs_tavo: bool = True
    needs_hook: bool = True


SCENARIOS = [
    Scenario("typing", scenario_typing_reaches_editor, needs_tavo=False, needs_hook=False),
    Scenario("second_instance", scenario_second_instance),
    *(Scenario(name, scenario_wrong_layout_word(name)) for name in WRONG_LAYOUT_WORDS),
    Scenario("enter_ends_word", scenario_enter_ends_word),
    Scenario("fast_letters", scenario_fast_letters),
    Scenario("click_in_correction", scenario_click_during_correction),
    Scenario("double_shift", scenario_double_shift),
    Scenario("inline_completion", scenario_inline_completion),
    Scenario("password", scenario_password),
    Scenario("selection", scenario_selection),
    Scenario("selection_release", scenario_selection_release),
    Scenario("stuck_clipboard", scenario_stuck_clipboard),
    Scenario("undo", scenario_undo),
    Scenario("undo_punctuation", scenario_undo_punctuation),
    Scenario("pause_resume", scenario_pause_resume),
    Scenario("exclude", scenario_exclude),
    Scenario("shift_after_word", scenario_shift_after_word),
    Scenario("last_words", scenario_last_words),
    Scenario("quit", scenario_quit, needs_hook=False),
]


def run_scenarios(session: Session, names: list[str]) -> bool:
    ctx = Context(session)
    results: list[tuple[str, str, float, str]] = []
    startup = ""  # tavo.exe's last start-up line once started, "failed" if it did not
    for scenario in SCENARIOS:
        if scenario.name not in names:
            continue
        started = time.monotonic()
        outcome, detail = "PASS", ""
        try:
            if scenario.needs_tavo and not startup:
                startup = "failed"
                startup = session.start_tavo()
                log(f"tavo.exe started: {startup!r}")
            if scenario.needs_tavo and startup == "failed":
                raise ScenarioFailure("tavo.exe did not start")
            if scenario.needs_hook and startup != HOOK_READY:
                raise ScenarioFailure(f"tavo.exe runs without its keyboard hook: {startup!r}")
            log(f"{scenario.name} ...")
            session.focus_editor()
            scenario.run(ctx)
        except (ScenarioFailure, EnvironmentFailure, subprocess.TimeoutExpired) as failure:
            outcome, detail = "FAIL", str(failure) + "\n" + session.recent_history()
            ctx.all_passed = False
        reason = EXPECTED_FAILURES.get(scenario.name)
        if reason:
            outcome = {"FAIL": "XFAIL", "PASS": "XPASS"}[outcome]
            detail = (detail + "\n" if detail else "") + f"expected to fail: {reason}"
        results.append((scenario.name, outcome, time.monotonic() - started, detail))
        log(f"{scenario.name}: {outcome} ({results[-1][2]:.1f} s)")
        if detail:
            print("    " + detail.replace("\n", "\n    "), flush=True)

    print("\nend-to-end results:")
    for name, outcome, seconds, _ in results:
        print(f"  {outcome:6} {name:16} {seconds:5.1f} s")
    return all(outcome in ("PASS", "XFAIL", "XPASS") for _, outcome, _, _ in results)


def run_demo(session: Session) -> bool:
    """Types a few words in the wrong layout and prints what the editor shows."""
    startup = session.start_tavo()
    if startup != HOOK_READY:
        print(f"tavo.exe runs without its keyboard hook: {startup!r}", flush=True)
    all_corrected = True
    for typed, wanted in WRONG_LAYOUT_WORDS.values():
        session.focus_editor()
        session.type_text(typed)
        poll(lambda: session.editor_text() == wanted, 10)
        shown = session.editor_text()
        print(f"typed: {typed.strip()} → shown: {shown.strip()}", flush=True)
        all_corrected = all_corrected and shown == wanted
    session.command(f"post {TRAY_CLASS} {WM_CLOSE} 0 0")
    poll(lambda: not session.tavo_running(), 10)
    return all_corrected


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tavo", type=Path, required=True, help="tavo.exe")
    parser.add_argument("--editor", type=Path, required=True, help="tavo_e2e_editor.exe")
    parser.add_argument("--late-renderer", type=Path,
                        help="tavo_e2e_late_renderer.exe (the stuck_clipboard scenario)")
    # A prefix of its own: the driver ends every Wine process of its prefix
    # when it starts and stops, which must not hit the unit tests' programs.
    parser.add_argument("--wineprefix", type=Path,
                        default=os.environ.get("TAVO_E2E_WINEPREFIX"),
                        help="Wine prefix of these tests alone, created on first use (default: "
                             "$TAVO_E2E_WINEPREFIX, else e2e-wineprefix beside tavo.exe)")
    parser.add_argument("--only", help="comma-separated scenario names")
    parser.add_argument("--list", action="store_true", help="list the scenarios and exit")
    parser.add_argument("--demo", action="store_true",
                        help="type one wrong word with tavo.exe running and print the outcome")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()

    if args.list:
        for scenario in SCENARIOS:
            print(scenario.name)
        return 0
    names = [s.name for s in SCENARIOS]
    if args.only:
        wanted = args.only.split(",")
        unknown = [n for n in wanted if n not in names]
        if unknown:
            print(f"unknown scenarios: {', '.join(unknown)}", file=sys.stderr)
            return 2
        names = wanted
    missing = [tool for tool in REQUIRED_TOOLS if not shutil.which(tool)]
    missing += [str(p) for p in (args.tavo, args.editor) if not p.is_file()]
    if missing:
        print(f"missing: {', '.join(missing)}", file=sys.stderr)
        return 2

    prefix = (args.wineprefix or args.tavo.resolve().parent / "e2e-wineprefix").resolve()
    late_renderer = args.late_renderer.resolve() if args.late_renderer else None
    session = Session(tavo_exe=args.tavo.resolve(), editor_exe=args.editor.resolve(),
                      late_renderer_exe=late_renderer, prefix=prefix, work=Path(tempfile.mkdtemp(prefix="tavo-e2e-")),
                      keep_work=args.keep)

    def on_signal(number, _frame):
        raise KeyboardInterrupt(f"signal {number}")

    signal.signal(signal.SIGTERM, on_signal)
    started = time.monotonic()
    try:
        session.start_display()
        session.prepare_prefix()
        session.start_editor()
        ok = run_demo(session) if args.demo else run_scenarios(session, names)
    except EnvironmentFailure as failure:
        print(f"error: {failure}", file=sys.stderr)
        ok = False
    except KeyboardInterrupt:
        print("interrupted", file=sys.stderr)
        ok = False
    finally:
        session.stop()
    if not args.demo:
        print(f"total {time.monotonic() - started:.1f} s")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

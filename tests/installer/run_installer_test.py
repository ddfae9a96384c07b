#!/usr/bin/env python3
"""The installer tavo-setup.exe under Wine, used as an administrator or a
script would: silently.

One run on a private Xvfb display and a Wine prefix of its own, in order:
  1. a silent install: the programs in %LOCALAPPDATA%\\Programs\\Tavo, the
     Start menu shortcut, the Apps list entry with the version of tavo.exe
     and the start-with-Windows entry;
  2. the installed tavo.exe starts and corrects a word typed with real
     keystrokes in the test editor;
  3. a silent install over the running Tavo ends it through its Quit,
     starts the new one, and keeps the user's data in %APPDATA%\\Tavo;
  4. a silent uninstall while Tavo does not end (its process stopped)
     gives up after 15 s and removes nothing: the program, its uninstaller
     and the Apps list entry stay (Tavo, let go, then ends and is started
     again);
  5. a silent uninstall ends Tavo and removes the program, the shortcut and
     both registry entries, and keeps the user's data;
  6. an uninstall asked to (/REMOVEDATA) removes the data too.
The driver and the editor are those of the end-to-end tests (run_e2e.py).

  run_installer_test.py --installer build/windows/tavo-setup.exe \\
      --tavo build/windows/tavo.exe --editor build/windows/tests/e2e/tavo_e2e_editor.exe \\
      --version 0.1.0
"""
from __future__ import annotations

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
import run_e2e as e2e  # noqa: E402

RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavo"
USER_WORD = "tavoinstallercheck\n"


class Failure(Exception):
    pass


class InstallSession(e2e.Session):
    """A session whose tavo.exe is the installed one and whose
    configuration folder is the default, %APPDATA%\\Tavo."""

    @property
    def user_dir(self) -> Path:
        users = self.prefix / "drive_c" / "users"
        if not users.is_dir():  # before the prefix is made
            return users / os.environ.get("USER", "root")
        mine = [p for p in users.iterdir() if p.is_dir() and p.name != "Public"]
        if len(mine) != 1:
            raise e2e.EnvironmentFailure(f"cannot tell the prefix's user among {mine}")
        return mine[0]

    @property
    def user_windows(self) -> str:
        return "C:\\users\\" + self.user_dir.name

    @property
    def config_dir(self) -> Path:
        return self.user_dir / "AppData" / "Roaming" / "Tavo"

    @property
    def install_dir(self) -> Path:
        return self.user_dir / "AppData" / "Local" / "Programs" / "Tavo"

    @property
    def installed_exe(self) -> str:
        return self.user_windows + "\\AppData\\Local\\Programs\\Tavo\\tavo.exe"

    @property
    def shortcut(self) -> Path:
        return (self.user_dir / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" /
                "Programs" / "Tavo.lnk")

    def env(self) -> dict[str, str]:
        env = super().env()
        env.pop("TAVO_CONFIG_DIR", None)
        return env

    def reg_value(self, key: str, name: str) -> str | None:
        result = self.run(["wine", "reg", "query", key, "/v", name], check=False, timeout=60)
        if result.returncode != 0:
            return None
        for line in result.stdout.decode(errors="replace").splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[0].lower() == name.lower() and parts[1].startswith("REG_"):
                return parts[2] if len(parts) == 3 else ""
        return None

    def wine_program(self, *argv: str, timeout: float = 120) -> None:
        # No pipes: a Tavo the installer starts inherits them and would
        # keep them open after the installer ended.
        with open(self.work / "installer.log", "ab") as output:
            result = subprocess.run(["wine", *argv], env=self.env(), stdout=output,
                                    stderr=output, timeout=timeout)
        if result.returncode != 0:
            raise Failure(f"{' '.join(argv)} ended with status {result.returncode}")

    def start_installed(self, since: int = 0) -> str:
        self.tavo = subprocess.Popen(["wine", self.installed_exe, "-verbose"], env=self.env(),
                                     stdout=subprocess.DEVNULL,
                                     stderr=open(self.work / "tavo.stderr", "ab"))
        self.started.append(self.tavo)
        return self.wait_for_startup(since)

    def wait_for_startup(self, since: int) -> str:
        self.wait_for_log(lambda m: m == "Tavo starting...", "of a start", since=since, timeout=40)
        return self.wait_for_log(lambda m: m.startswith(e2e.STARTUP_END), "ending the start-up",
                                 since=since, timeout=40)


def check(condition: bool, what: str) -> None:
    if not condition:
        raise Failure(what)


def clean_prefix(s: InstallSession) -> None:
    """What an earlier run of this prefix left."""
    shutil.rmtree(s.install_dir, ignore_errors=True)
    shutil.rmtree(s.config_dir, ignore_errors=True)
    s.shortcut.unlink(missing_ok=True)
    for key, value in ((UNINSTALL_KEY, None), (RUN_KEY, "Tavo")):
        argv = ["wine", "reg", "delete", key, "/f"] + (["/v", value] if value else [])
        s.run(argv, check=False, timeout=60)


def silent_install(s: InstallSession, installer: Path, tavo: Path, version: str) -> None:
    e2e.log("silent install")
    s.wine_program(e2e.windows_path(installer), "/S")
    for name in ("tavo.exe", "tavo-fix.exe", "uninstall.exe"):
        check((s.install_dir / name).is_file(), f"{name} is not in {s.install_dir}")
    check((s.install_dir / "tavo.exe").read_bytes() == tavo.read_bytes(),
          "the installed tavo.exe is not the one built")
    check(s.shortcut.is_file(), f"no Start menu shortcut {s.shortcut}")
    quoted = f'"{s.installed_exe}"'
    check((s.reg_value(RUN_KEY, "Tavo") or "").lower() == quoted.lower(),
          f"the Run entry is {s.reg_value(RUN_KEY, 'Tavo')!r}, not {quoted!r}")
    check(s.reg_value(UNINSTALL_KEY, "DisplayVersion") == version,
          f"the Apps list shows version {s.reg_value(UNINSTALL_KEY, 'DisplayVersion')!r}")
    uninstall = s.reg_value(UNINSTALL_KEY, "UninstallString") or ""
    check(uninstall.lower() == f'"{s.installed_exe[:-len("tavo.exe")]}uninstall.exe"'.lower(),
          f"the uninstaller is registered as {uninstall!r}")


def installed_tavo_corrects(s: InstallSession) -> None:
    e2e.log("the installed tavo.exe starts and corrects")
    s.config_dir.mkdir(parents=True, exist_ok=True)
    (s.config_dir / "custom_dict.txt").write_text(USER_WORD, encoding="utf-8")
    ready = s.start_installed()
    check(ready == e2e.HOOK_READY, f"the installed tavo.exe started without its hook: {ready!r}")
    s.focus_editor()
    s.type_text("ghbdtn ")
    s.expect_text("привет ")


def upgrade_over_running(s: InstallSession, installer: Path) -> None:
    e2e.log("silent upgrade over the running tavo.exe")
    old = s.tavo
    mark = s.log_mark()
    s.wine_program(e2e.windows_path(installer), "/S")
    s.wait_for_log(lambda m: m == "Quit from tray", "of the old tavo.exe quitting", since=mark)
    check(e2e.poll(lambda: old.poll() is not None, 15), "the old tavo.exe still runs")
    ready = s.wait_for_startup(mark)
    check(ready == e2e.HOOK_READY, f"the new tavo.exe started without its hook: {ready!r}")
    check(s.tavo_running(), "no tavo.exe runs after the upgrade")
    check((s.config_dir / "custom_dict.txt").read_text(encoding="utf-8") == USER_WORD,
          "the upgrade changed the user's dictionary")
    s.focus_editor()
    s.type_text("ghbdtn ")
    s.expect_text("привет ")


def uninstall(s: InstallSession, *options: str, running: bool) -> None:
    mark = s.log_mark()
    # The uninstaller runs a copy of itself from the temporary folder and
    # returns at once: the outcome is waited for.
    s.wine_program(s.installed_exe[:-len("tavo.exe")] + "uninstall.exe", "/S", *options)
    check(e2e.poll(lambda: not s.install_dir.exists(), 30),
          f"{s.install_dir} still exists 30 s after the uninstall: "
          f"{sorted(p.name for p in s.install_dir.iterdir()) if s.install_dir.exists() else ''}")
    if running:
        s.wait_for_log(lambda m: m == "Quit from tray", "of tavo.exe quitting", since=mark)
    check(e2e.poll(lambda: not s.tavo_running(), 15), "tavo.exe still runs after the uninstall")
    check(not s.shortcut.exists(), "the Start menu shortcut is still there")
    check(s.reg_value(UNINSTALL_KEY, "DisplayName") is None, "the Apps list entry is still there")
    check(s.reg_value(RUN_KEY, "Tavo") is None, "the Run entry is still there")


def tavo_pids() -> list[int]:
    """The Linux processes of the installed tavo.exe running under Wine (not
    this script, whose arguments name the built one)."""
    found = subprocess.run(["pgrep", "-f", r"Programs.Tavo.tavo\.exe"], capture_output=True,
                           text=True)
    return [int(pid) for pid in found.stdout.split() if int(pid) != os.getpid()]


def uninstaller_running() -> bool:
    # The uninstaller runs as a copy of itself from the temporary folder.
    found = subprocess.run(["pgrep", "-f", r"~nsu|Un_[A-Z]?\.exe|uninstall\.exe"],
                           capture_output=True, text=True)
    return bool(found.stdout.split())


def uninstall_while_tavo_hangs(s: InstallSession) -> None:
    e2e.log("silent uninstall while tavo.exe does not end")
    pids = tavo_pids()
    check(bool(pids), "no tavo.exe process to stop")
    for pid in pids:
        os.kill(pid, signal.SIGSTOP)
    try:
        s.wine_program(s.installed_exe[:-len("tavo.exe")] + "uninstall.exe", "/S")
        # It waits 15 s for Tavo to end, then gives up.
        check(e2e.poll(lambda: not uninstaller_running(), 60),
              "the uninstaller still runs a minute later")
    finally:
        for pid in pids:
            os.kill(pid, signal.SIGCONT)
    check((s.install_dir / "tavo.exe").exists(), "the uninstaller removed tavo.exe")
    check((s.install_dir / "uninstall.exe").exists(), "the uninstaller removed itself")
    check(s.reg_value(UNINSTALL_KEY, "DisplayName") == "Tavo",
          "the Apps list entry went while the program stayed")
    # Let go, it takes the request to quit it was sent and ends; the next
    # uninstall finds it running again.
    check(e2e.poll(lambda: not s.tavo_running(), 15), "tavo.exe did not end once let go")
    ready = s.start_installed(s.log_mark())
    check(ready == e2e.HOOK_READY, f"tavo.exe started again without its hook: {ready!r}")


def uninstall_keeps_data(s: InstallSession) -> None:
    e2e.log("silent uninstall")
    uninstall(s, running=True)
    check((s.config_dir / "custom_dict.txt").read_text(encoding="utf-8") == USER_WORD,
          "the uninstall did not keep the user's dictionary")
    kept = sorted(p.name for p in s.config_dir.iterdir())
    e2e.log(f"  kept in %APPDATA%\\Tavo: {', '.join(kept)}")


def uninstall_removes_data(s: InstallSession, installer: Path) -> None:
    e2e.log("silent install, then uninstall with /REMOVEDATA")
    s.wine_program(e2e.windows_path(installer), "/S")
    uninstall(s, "/REMOVEDATA", running=False)
    check(not s.config_dir.exists(), "/REMOVEDATA left %APPDATA%\\Tavo")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--installer", type=Path, required=True)
    parser.add_argument("--tavo", type=Path, required=True, help="the tavo.exe it installs")
    parser.add_argument("--editor", type=Path, required=True, help="tavo_e2e_editor.exe")
    parser.add_argument("--version", required=True, help="the version tavo.exe carries")
    parser.add_argument("--wineprefix", type=Path,
                        help="Wine prefix of this test alone (default: installer-wineprefix "
                             "beside the installer)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    missing = [tool for tool in e2e.REQUIRED_TOOLS if not shutil.which(tool)]
    missing += [str(p) for p in (args.installer, args.tavo, args.editor) if not p.is_file()]
    if missing:
        print(f"missing: {', '.join(missing)}", file=sys.stderr)
        return 2

    prefix = (args.wineprefix or args.installer.resolve().parent / "installer-wineprefix").resolve()
    session = InstallSession(tavo_exe=args.tavo.resolve(), editor_exe=args.editor.resolve(),
                             late_renderer_exe=None, prefix=prefix,
                             work=Path(tempfile.mkdtemp(prefix="tavo-installer-")),
                             keep_work=args.keep)
    installer = args.installer.resolve()
    started = time.monotonic()
    step = "start"
    try:
        session.start_display()
        session.prepare_prefix()
        clean_prefix(session)
        session.start_editor()
        for step, run in (
                ("install", lambda: silent_install(session, installer, args.tavo, args.version)),
                ("correct", lambda: installed_tavo_corrects(session)),
                ("upgrade", lambda: upgrade_over_running(session, installer)),
                ("uninstall while tavo.exe hangs", lambda: uninstall_while_tavo_hangs(session)),
                ("uninstall", lambda: uninstall_keeps_data(session)),
                ("remove data", lambda: uninstall_removes_data(session, installer))):
            run()
            e2e.log(f"{step}: PASS")
        ok = True
    except (Failure, e2e.ScenarioFailure, e2e.EnvironmentFailure,
            subprocess.TimeoutExpired) as failure:
        print(f"FAIL at {step}: {failure}\n{session.recent_history()}", flush=True)
        ok = False
    finally:
        session.stop()
    print(f"installer test {'passed' if ok else 'failed'} in {time.monotonic() - started:.1f} s "
          f"(installer {installer.stat().st_size / 1024:.0f} KiB)")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

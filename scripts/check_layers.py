#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own, or
when a file that is not a Windows file (name ending in _windows) includes a
Windows system header.

The layers, lowest first; a folder may include its own headers and those of
lower layers, never a sibling's of the same layer:

    unicode <- base <- layout <- settings / detect / learn <- engine <- win / tray <- app

Tests, benchmarks and tools sit above all of them and are not checked.
"""
import pathlib
import re
import sys

LAYERS = {
    "unicode": 0,
    "base": 1,
    "layout": 2,
    "settings": 3,
    "detect": 3,
    "learn": 3,
    "engine": 4,
    "win": 5,
    "tray": 5,
    "app": 6,
}
SOURCE_SUFFIXES = {".h", ".cpp", ".in"}
PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.MULTILINE)
# Headers of the Windows SDK as mingw-w64 spells them.
WINDOWS_HEADERS = re.compile(
    r"^(windows|winuser|winbase|shellapi|shlobj|shlwapi|commctrl|objbase|oleauto|"
    r"uiautomation|uiautomationclient|psapi|tlhelp32|dbghelp|winternl|winreg|wincon|"
    r"processthreadsapi|synchapi|fileapi|handleapi|errhandlingapi|libloaderapi)\.h$",
    re.IGNORECASE)

def check(root: pathlib.Path) -> list[str]:
    problems = []
    for folder in LAYERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root)
            text = path.read_text(encoding="utf-8", errors="replace")
            own = relative.parts[0]
            if own in LAYERS:
                for included in PROJECT_INCLUDE.findall(text):
                    target = included.split("/", 1)[0]
                    if target not in LAYERS or target == own:
                        continue
                    if LAYERS[target] >= LAYERS[own]:
                        problems.append(
                            f"{relative}: includes {included} "
                            f"({target} is not below {own})")
            if not path.stem.endswith("_windows"):
                for included in SYSTEM_INCLUDE.findall(text):
                    if WINDOWS_HEADERS.match(included):
                        problems.append(
                            f"{relative}: includes <{included}> but is not a _windows file")
    return problems

def main() -> int:
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check_layers: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print("check_layers: every include runs downward")
    return 0

if __name__ == "__main__":
    sys.exit(main())

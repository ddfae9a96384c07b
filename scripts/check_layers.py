#!/usr/bin/env python3
"""The structure check. Fails when

- a source file includes a header of a layer above its own, or of a sibling
  layer of the same rank;
- a file that is not a Windows file (name ending in _windows) includes a
  Windows system header;
- a file of a layer that must not start threads on its own (detect, layout,
  engine) starts one (std::thread, std::jthread, std::async, CreateThread,
  _beginthreadex, startDetachedThread) and is not named in the "where
  started" column of the README's table of threads;
- the README's table of threads names a file that does not exist.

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
# Layers whose threads are all listed in the README's table.
THREAD_LISTED_LAYERS = ("detect", "layout", "engine")
SOURCE_SUFFIXES = {".h", ".cpp", ".in"}
PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.MULTILINE)
# Headers of the Windows SDK as mingw-w64 spells them.
WINDOWS_HEADERS = re.compile(
    r"^(windows|winuser|winbase|shellapi|shlobj|shlwapi|commctrl|objbase|oleauto|"
    r"uiautomation|uiautomationclient|psapi|tlhelp32|dbghelp|winternl|winreg|wincon|"
    r"processthreadsapi|synchapi|fileapi|handleapi|errhandlingapi|libloaderapi)\.h$",
    re.IGNORECASE)

# What starts a thread, read from the text with comments and literals taken
# out: a call of a starting function, a thread object made with a function
# (std::thread(f), std::thread t(f), std::thread{f}), or a thread member or
# variable declared empty and given a function later in its initialiser.
THREAD_TYPE = r"std\s*::\s*j?thread"
THREAD_START = re.compile(
    r"\b(?:std\s*::\s*async|CreateThread|_beginthreadex|_beginthread|startDetachedThread)\s*\("
    rf"|\b{THREAD_TYPE}\s*[({{]\s*[^)}}\s]"
    rf"|\b{THREAD_TYPE}\s+\w+\s*[({{]\s*[^)}}\s]")
THREAD_DECLARED_EMPTY = re.compile(rf"\b{THREAD_TYPE}\s+(\w+)\s*;")
COMMENT_OR_LITERAL = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                                re.DOTALL)
THREADS_HEADING = re.compile(r"^##\s+Threads\s*$", re.MULTILINE)
WHERE_STARTED = "where started"
PATH_IN_CELL = re.compile(r"`([a-z0-9_]+(?:/[a-z0-9_]+)*\.(?:cpp|h))`")


def code_only(text: str) -> str:
    return COMMENT_OR_LITERAL.sub(" ", text)


def starts_thread(text: str) -> bool:
    code = code_only(text)
    if THREAD_START.search(code):
        return True
    for name in THREAD_DECLARED_EMPTY.findall(code):
        # A member initialiser or a later construction in place: name(f).
        if re.search(rf"[:,]\s*{re.escape(name)}\s*[({{]\s*[^)}}\s]", code):
            return True
    return False


def thread_table_files(readme: str) -> list[str] | None:
    """The files named in the "where started" column of the README's table
    of threads, or None when there is no such table."""
    heading = THREADS_HEADING.search(readme)
    if not heading:
        return None
    rows = []
    for line in readme[heading.end():].splitlines():
        if line.startswith("## "):
            break
        if line.lstrip().startswith("|"):
            rows.append([cell.strip() for cell in line.strip().strip("|").split("|")])
        elif rows:
            break
    if not rows:
        return None
    header = [cell.lower() for cell in rows[0]]
    if WHERE_STARTED not in header:
        return None
    column = header.index(WHERE_STARTED)
    files = []
    for row in rows[2:]:
        if column < len(row):
            files += PATH_IN_CELL.findall(row[column])
    return files


def check(root: pathlib.Path) -> list[str]:
    problems = []
    readme_path = root / "README.md"
    listed = thread_table_files(readme_path.read_text(encoding="utf-8")) \
        if readme_path.is_file() else None
    if listed is None:
        problems.append("README.md: no table of threads with a 'where started' column "
                        "under a '## Threads' heading")
        listed = []
    for name in sorted(set(listed)):
        if not (root / name).is_file():
            problems.append(f"README.md: the table of threads names {name}, which does not exist")
    listed_set = set(listed)

    for folder in LAYERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root)
            text = path.read_text(encoding="utf-8", errors="replace")
            own = relative.parts[0]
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
            if own in THREAD_LISTED_LAYERS and relative.as_posix() not in listed_set \
                    and starts_thread(text):
                problems.append(
                    f"{relative}: starts a thread but is not named where threads start "
                    f"in the README's table of threads")
    return problems


def main() -> int:
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check_layers: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print("check_layers: every include runs downward, and threads start only where the README says")
    return 0


if __name__ == "__main__":
    sys.exit(main())

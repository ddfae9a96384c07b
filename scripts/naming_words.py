#!/usr/bin/env python3
"""The parts of the naming rule that clang-tidy's readability-identifier-naming
cannot say: acronyms are words, and an enumerator does not repeat its type.

- Acronyms are words: a name of ours has no two capital letters in a row
  (`isModVk`, `foregroundHkl`, `kTrayIconId`). Names in UPPER_CASE are macros
  and keep their form; a name that the outside world fixes (it appears in a
  header of the system, the compilers or a library, e.g. `HWND`,
  `IUIAutomation`, `GetWindowTextW`) is not ours.
- An enumerator does not start with a word of its enum's name
  (`ReplacementJobKind::replace`, not `ReplacementJobKind::jobReplace`).

Both read the sources as tokens (comments and literals taken out), which is
enough: a name of ours is spelled the same wherever it stands, so each one is
reported once, at its first appearance. Run alone it prints every finding
and, with --renames, the list of renames that fixes them (old new, a line
each); scripts/check_naming.py runs it next to clang-tidy.
"""

import argparse
import os
import re
import subprocess
import sys

REPO = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
# The folders of C++ code, as .clang-tidy's HeaderFilterRegex names them.
CODE_FOLDERS = ("app", "base", "bench", "detect", "engine", "layout", "learn", "settings",
                "tests", "tools", "tray", "unicode", "win")
CODE_SUFFIXES = (".h", ".cpp", ".h.in", ".cpp.in")
# Names the outside world fixes although no header declares them.
OUTSIDE_NAMES = re.compile(r"^(BM_[A-Za-z0-9_]+|LLVMFuzzerTestOneInput|LLVMFuzzerInitialize)$")

IDENTIFIER = re.compile(r"(?<![\w.'])[A-Za-z_][A-Za-z0-9_]*")
TWO_CAPITALS = re.compile(r"[A-Z]{2}")
MACRO_STYLE = re.compile(r"^[A-Z][A-Z0-9_]*$")
ENUM = re.compile(
    r"\benum\s+(?:class\s+|struct\s+)?([A-Za-z_]\w*)\s*(?::\s*[\w:\s]+?)?\s*\{([^{}]*)\}")


SKIPPED = re.compile(
    r"//[^\n]*"
    r"|/\*.*?\*/"
    r'|(?<![\w])(?:u8|u|U|L)?R"(?P<delimiter>[^()\\\s]{0,16})\(.*?\)(?P=delimiter)"'
    r'|"(?:\\.|[^"\\\n])*"'
    r"|(?<![\w'])'(?:\\.|[^'\\\n])*'"
    r"|^[ \t]*#[ \t]*include[^\n]*",
    re.DOTALL | re.MULTILINE)


def strip_code(text):
    """The text with comments, string and character literals and #include
    lines blanked out (newlines kept, so line numbers stay)."""
    return SKIPPED.sub(lambda m: " " + "\n" * m.group(0).count("\n"), text)


def words(name):
    """The words of a name: `isModVK` -> is, Mod, VK; `HKLFromId` -> HKL,
    From, Id; `kTrayIconID` -> k, Tray, Icon, ID."""
    return re.findall(r"[A-Z]+(?![a-z])|[A-Z]?[a-z]+|[0-9]+", name)


def acronyms_as_words(name):
    """The name with each run of capitals written as a word: `isModVK` ->
    `isModVk`, `HKLFromId` -> `HklFromId`, `kTrayIconID` -> `kTrayIconId`;
    the article `A` before a word is left out (`IsAFlag` -> `IsFlag`). A
    one-letter word before another (`kLButton`, `CtrlZAlone`) stays: it
    needs a new wording, which the finding asks for."""
    name = re.sub(r"(?:^|(?<=[a-z0-9]))A(?=[A-Z][a-z])", "", name) or name

    def fold(match):
        run = match.group(0)
        # The last capital of a run followed by a lower-case letter starts
        # the next word (`HKLFrom` -> `Hkl` + `From`).
        follows = name[match.end():match.end() + 1]
        if follows.islower() and len(run) > 1:
            return run[0] + run[1:-1].lower() + run[-1]
        return run[0] + run[1:].lower()

    return re.sub(r"[A-Z]{2,}", fold, name)


def lower_first(name):
    return name[:1].lower() + name[1:]


def enumerator_without_type_words(enum_name, enumerator):
    """The enumerator with the leading words it shares with its type taken
    off (`ReplacementJobKind`, `jobReplace` -> `replace`), or None when it
    starts with none of them or would be left empty."""
    type_words = {w.lower() for w in words(enum_name)}
    parts = words(enumerator)
    dropped = 0
    while dropped < len(parts) and parts[dropped].lower() in type_words:
        dropped += 1
    if dropped == 0 or dropped == len(parts) or parts[dropped].isdigit():
        return None
    rest = enumerator[enumerator.index(parts[dropped], len("".join(parts[:dropped]))):]
    return lower_first(rest)


def code_files(root):
    found = []
    for folder in CODE_FOLDERS:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if name.endswith(CODE_SUFFIXES):
                    found.append(os.path.join(directory, name))
    return sorted(found)


def outside_names(candidates, header_dirs):
    """Those of the candidate names that some header outside the project
    spells (grep over the header folders: a few seconds)."""
    if not candidates:
        return set()
    dirs = [d for d in header_dirs if os.path.isdir(d)]
    if not dirs:
        return set()
    result = subprocess.run(["grep", "-rIhowF", "-f", "/dev/stdin"] + dirs,
                            input="\n".join(sorted(candidates)) + "\n", capture_output=True,
                            text=True)
    if result.returncode > 1:
        raise RuntimeError("grep over the system headers failed: " + result.stderr)
    return set(result.stdout.split()) & set(candidates)


def default_header_dirs(root):
    dirs = ["/usr/include", "/usr/share/mingw-w64/include", "/usr/x86_64-w64-mingw32/include"]
    for base in ("/usr/lib/gcc/x86_64-linux-gnu", "/usr/lib/gcc/x86_64-w64-mingw32",
                 "/usr/lib/llvm-14/lib/clang"):
        if os.path.isdir(base):
            dirs += [os.path.join(base, v) for v in sorted(os.listdir(base))]
    dirs = [os.path.join(d, "include") if "/lib/" in d else d for d in dirs]
    dirs.append(os.path.join(root, ".deps"))
    return dirs


def find_problems(root, header_dirs):
    """Returns (findings, renames): findings as 'path:line: text', renames
    as {old: new}."""
    first_seen = {}
    enums = []
    for path in code_files(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = strip_code(f.read())
        relative = os.path.relpath(path, root)
        for match in IDENTIFIER.finditer(text):
            name = match.group(0)
            if name not in first_seen:
                line = text.count("\n", 0, match.start()) + 1
                first_seen[name] = f"{relative}:{line}"
        for match in ENUM.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            enumerators = [e.split("=")[0].strip() for e in match.group(2).split(",")]
            enums.append((f"{relative}:{line}", match.group(1),
                          [e for e in enumerators if IDENTIFIER.fullmatch(e)]))

    candidates = {
        name
        for name in first_seen
        if TWO_CAPITALS.search(name) and not MACRO_STYLE.match(name) and
        not OUTSIDE_NAMES.match(name)
    }
    ours = candidates - outside_names(candidates, header_dirs)

    findings = []
    renames = {}
    for name in sorted(ours, key=lambda n: (first_seen[n], n)):
        new = acronyms_as_words(name)
        renames[name] = new
        advice = f"'{new}'" if not TWO_CAPITALS.search(new) else "a one-letter word needs a new wording"
        findings.append(f"{first_seen[name]}: '{name}' has two capitals in a row "
                        f"(acronyms are words: {advice})")
    for where, enum_name, enumerators in enums:
        if MACRO_STYLE.match(enum_name):
            continue
        for enumerator in enumerators:
            new = enumerator_without_type_words(acronyms_as_words(enum_name),
                                                renames.get(enumerator, enumerator))
            if new is None:
                continue
            if new in enumerators or new in (renames.get(e) for e in enumerators):
                findings.append(f"{where}: enumerator '{enum_name}::{enumerator}' repeats "
                                f"its type's name, and '{new}' is taken")
                continue
            findings.append(f"{where}: enumerator '{enum_name}::{enumerator}' repeats its "
                            f"type's name ('{enum_name}::{new}')")
            renames[enumerator] = f"{enum_name}::{new}"
    return findings, renames


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=REPO)
    parser.add_argument("--renames", metavar="FILE",
                        help="write the renames that fix the findings to FILE")
    args = parser.parse_args()
    findings, renames = find_problems(args.root, default_header_dirs(args.root))
    for line in findings:
        print(line)
    if args.renames:
        with open(args.renames, "w", encoding="utf-8") as f:
            for old, new in renames.items():
                f.write(f"{old} {new}\n")
    print(f"naming words: {len(findings)} problems")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())

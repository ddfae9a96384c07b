#!/usr/bin/env python3
"""How well tavo-fix repairs text typed in the wrong keyboard layout.

Takes real Russian text (Debian's fortunes-ru) and real English text (the
English fortunes of Debian's fortunes package), produces the same text as it
would have been typed in the wrong layout (Russian on the English QWERTY
layout, English on the Russian ЙЦУКЕН layout), runs both the original and the
mistyped text through tavo-fix and counts, per language:

- restored: words of the mistyped text that tavo-fix turned back into exactly
  the original;
- false corrections: words of the correctly typed text that tavo-fix changed;

overall, by word length, and with the most frequent misses and false
corrections. Two models of the mistyping:

- letters: only letters go through the other layout, as when the text's
  punctuation was typed right;
- keys: every character goes through the key that typed it, punctuation
  included (Windows Russian layout), as when the whole text was typed on the
  wrong layout. Punctuation that sits on a different key in the two layouts
  then cannot come back (a Russian comma typed on QWERTY is ?), so besides
  the exact figure the share of words whose letters came back is given.

Every conversion keeps the number of code points, so the words of the four
texts line up by position.

The tool installs what it reads (apt-get install fortunes fortunes-ru) and
builds tavo-fix with a CMake preset unless --tavo-fix names a program.
Only the Python 3 standard library is used.

    tools/accuracy/accuracy.py [--build-dir DIR] [--tavo-fix PROGRAM] [--json FILE]
"""

from __future__ import annotations

import argparse
import collections
import json
import os
import shutil
import subprocess
import sys
import unicodedata
from dataclasses import dataclass, field
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
FORTUNES = Path(os.environ.get("TAVO_FORTUNES_DIR", "/usr/share/games/fortunes"))
PACKAGES = ("fortunes", "fortunes-ru")

# The keys of the US keyboard: what they type on the English layout and on
# the Russian (Windows ЙЦУКЕН) layout, unshifted and shifted.
KEYS = [
    # English, English shifted, Russian, Russian shifted
    ("`", "~", "ё", "Ё"),
    ("1", "!", "1", "!"), ("2", "@", "2", '"'), ("3", "#", "3", "№"),
    ("4", "$", "4", ";"), ("5", "%", "5", "%"), ("6", "^", "6", ":"),
    ("7", "&", "7", "?"), ("8", "*", "8", "*"), ("9", "(", "9", "("),
    ("0", ")", "0", ")"), ("-", "_", "-", "_"), ("=", "+", "=", "+"),
    ("q", "Q", "й", "Й"), ("w", "W", "ц", "Ц"), ("e", "E", "у", "У"),
    ("r", "R", "к", "К"), ("t", "T", "е", "Е"), ("y", "Y", "н", "Н"),
    ("u", "U", "г", "Г"), ("i", "I", "ш", "Ш"), ("o", "O", "щ", "Щ"),
    ("p", "P", "з", "З"), ("[", "{", "х", "Х"), ("]", "}", "ъ", "Ъ"),
    ("\\", "|", "\\", "/"),
    ("a", "A", "ф", "Ф"), ("s", "S", "ы", "Ы"), ("d", "D", "в", "В"),
    ("f", "F", "а", "А"), ("g", "G", "п", "П"), ("h", "H", "р", "Р"),
    ("j", "J", "о", "О"), ("k", "K", "л", "Л"), ("l", "L", "д", "Д"),
    (";", ":", "ж", "Ж"), ("'", '"', "э", "Э"),
    ("z", "Z", "я", "Я"), ("x", "X", "ч", "Ч"), ("c", "C", "с", "С"),
    ("v", "V", "м", "М"), ("b", "B", "и", "И"), ("n", "N", "т", "Т"),
    ("m", "M", "ь", "Ь"), (",", "<", "б", "Б"), (".", ">", "ю", "Ю"),
    ("/", "?", ".", ","),
]


def key_tables() -> dict[str, dict[str, str]]:
    """For each language and model, what a character of a text in that
    language becomes when typed on the other layout."""
    ru_keys: dict[str, str] = {}  # Russian character -> English-layout character
    en_keys: dict[str, str] = {}  # English character -> Russian-layout character
    for en, en_shift, ru, ru_shift in KEYS:
        for e, r in ((en, ru), (en_shift, ru_shift)):
            ru_keys.setdefault(r, e)
            en_keys.setdefault(e, r)
    ru_letters = {r: e for r, e in ru_keys.items() if is_russian_letter(r)}
    en_letters = {e: r for e, r in en_keys.items() if is_latin_letter(e)}
    return {
        "ru/letters": ru_letters,
        "ru/keys": {r: e for r, e in ru_keys.items() if r != e},
        "en/letters": en_letters,
        "en/keys": {e: r for e, r in en_keys.items() if r != e},
    }


def is_russian_letter(c: str) -> bool:
    return "А" <= c <= "я" or c in "Ёё"


def is_latin_letter(c: str) -> bool:
    return ("a" <= c <= "z") or ("A" <= c <= "Z")


# The word buffer's rules (engine/buffer.cpp): letters, decimal digits and
# the punctuation keys that carry Russian letters or shifted digit-row
# symbols belong to a word; ! and ? end a word and stay attached to it.
WORD_PUNCT = set(",.;'[]`\\@#$%^&*")
KEPT_PUNCT = set("!?")


def is_word_char(c: str) -> bool:
    if c.isspace():
        return False
    category = unicodedata.category(c)
    if category.startswith("L") or category == "Nd":
        return True
    return c in WORD_PUNCT


def word_spans(line: str) -> list[tuple[int, int]]:
    """The words of a line as the buffer finishes them, as (start, end)."""
    spans = []
    start = None
    for i, c in enumerate(line):
        if is_word_char(c):
            if start is None:
                start = i
            continue
        if start is not None:
            spans.append((start, i + 1 if c in KEPT_PUNCT else i))
            start = None
    if start is not None:
        spans.append((start, len(line)))
    return spans


def has_letter(text: str) -> bool:
    return any(unicodedata.category(c).startswith("L") for c in text)


def letters_match(original: str, fixed: str) -> bool:
    """Every letter of the original is back, and no letter stands where the
    original had punctuation."""
    return all(o == f for o, f in zip(original, fixed)
               if unicodedata.category(o).startswith("L")
               or unicodedata.category(f).startswith("L"))


# ---------------------------------------------------------------------------
# Inputs


def run(command: list[str], **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run(command, check=True, **kwargs)


def ensure_packages(install: bool) -> dict[str, str]:
    """Installs the fortune packages when missing; their versions."""
    def versions() -> dict[str, str]:
        found = {}
        for package in PACKAGES:
            result = subprocess.run(["dpkg-query", "-W", "-f=${Status}\t${Version}", package],
                                    capture_output=True, text=True)
            status, _, version = result.stdout.partition("\t")
            if result.returncode == 0 and status.endswith(" installed"):
                found[package] = version
        return found

    found = versions()
    missing = [p for p in PACKAGES if p not in found]
    if missing and install:
        as_root = [] if os.geteuid() == 0 else ["sudo"]
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        print(f"installing {' '.join(missing)} with apt-get", file=sys.stderr)
        if subprocess.run(as_root + ["apt-get", "install", "-y", "--no-install-recommends"]
                          + missing, env=env).returncode != 0:
            run(as_root + ["apt-get", "update"], env=env)
            run(as_root + ["apt-get", "install", "-y", "--no-install-recommends"] + missing,
                env=env)
        found = versions()
    if not (FORTUNES / "ru").is_dir() or not (FORTUNES / "fortunes").is_file():
        sys.exit(f"no fortunes in {FORTUNES}: install the packages {' '.join(PACKAGES)}")
    return found


def fortune_files(folder: Path) -> list[Path]:
    """The fortune texts of a folder: no index files, aliases or subfolders."""
    return sorted(p for p in folder.iterdir()
                  if p.is_file() and not p.is_symlink() and p.suffix != ".dat")


def read_corpus(folder: Path) -> tuple[str, int]:
    """The fortunes of a folder as one text, each fortune's % line replaced by
    an empty line; and the number of files."""
    parts = []
    files = fortune_files(folder)
    for path in files:
        text = path.read_bytes().decode("utf-8", errors="surrogateescape")
        lines = ["" if line == "%" else line for line in text.split("\n")]
        parts.append("\n".join(lines).rstrip("\n") + "\n")
    return "".join(parts), len(files)


def build_tavo_fix(preset: str, build_dir: Path | None) -> Path:
    folder = build_dir or REPO / "build" / preset
    if shutil.which("cmake") is None:
        sys.exit("cmake is needed to build tavo-fix (or give --tavo-fix)")
    run(["cmake", "--preset", preset, "-B", str(folder)], cwd=REPO, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", str(folder), "--target", "tavo-fix", "-j2"], cwd=REPO,
        stdout=subprocess.DEVNULL)
    program = folder / "tools" / "tavo_fix" / "tavo-fix"
    if not program.is_file():
        sys.exit(f"{program} was not built")
    return program


def tavo_fix(program: Path, text: str) -> str:
    result = run([str(program)], input=text.encode("utf-8", errors="surrogateescape"),
                 capture_output=True)
    return result.stdout.decode("utf-8", errors="surrogateescape")


# ---------------------------------------------------------------------------
# Counting


@dataclass
class Tally:
    words: int = 0
    hits: int = 0

    def add(self, hit: bool) -> None:
        self.words += 1
        self.hits += hit

    def percent(self) -> float:
        return 100.0 * self.hits / self.words if self.words else 0.0


@dataclass
class Outcome:
    restored: Tally = field(default_factory=Tally)
    letters_restored: Tally = field(default_factory=Tally)
    false: Tally = field(default_factory=Tally)
    restored_by_length: dict[int, Tally] = field(
        default_factory=lambda: collections.defaultdict(Tally))
    false_by_length: dict[int, Tally] = field(
        default_factory=lambda: collections.defaultdict(Tally))
    misses: collections.Counter = field(default_factory=collections.Counter)
    false_corrections: collections.Counter = field(default_factory=collections.Counter)
    unaligned_lines: int = 0


def letter_count(text: str) -> int:
    return sum(1 for c in text if unicodedata.category(c).startswith("L"))


def measure(original: str, mistyped: str, fixed_original: str, fixed_mistyped: str,
            native_letter) -> Outcome:
    outcome = Outcome()
    lines = zip(original.split("\n"), mistyped.split("\n"), fixed_original.split("\n"),
                fixed_mistyped.split("\n"))
    for o, m, fo, fm in lines:
        aligned = len(fo) == len(o) and len(fm) == len(o)
        outcome.unaligned_lines += not aligned
        # Restored: the words tavo-fix sees in the mistyped text.
        for start, end in word_spans(m):
            want, typed = o[start:end], m[start:end]
            if typed == want or not any(native_letter(c) for c in want):
                continue
            got = fm[start:end] if aligned else ""
            exact = got == want
            outcome.restored.add(exact)
            outcome.letters_restored.add(aligned and letters_match(want, got))
            outcome.restored_by_length[letter_count(want)].add(exact)
            if not exact:
                outcome.misses[(want.lower(), typed.lower(), got.lower())] += 1
        # False corrections: the words of the correctly typed text.
        for start, end in word_spans(o):
            word = o[start:end]
            if not has_letter(word):
                continue
            got = fo[start:end] if aligned else ""
            changed = got != word
            outcome.false.add(changed)
            outcome.false_by_length[letter_count(word)].add(changed)
            if changed:
                outcome.false_corrections[(word.lower(), got.lower())] += 1
    return outcome


def mistype(text: str, table: dict[str, str]) -> str:
    return "".join(table.get(c, c) for c in text)


# ---------------------------------------------------------------------------
# Report

LANGUAGES = {
    "ru": ("Russian", "fortunes-ru", FORTUNES / "ru", is_russian_letter),
    "en": ("English", "fortunes", FORTUNES, is_latin_letter),
}
MODELS = {
    "letters": "letters only (punctuation typed right)",
    "keys": "every key, punctuation included",
}
LENGTHS = list(range(1, 10)) + [10]  # 10 stands for 10 and more


def by_length(tallies: dict[int, Tally]) -> dict[int, Tally]:
    grouped: dict[int, Tally] = collections.defaultdict(Tally)
    for length, tally in tallies.items():
        key = min(length, 10)
        grouped[key].words += tally.words
        grouped[key].hits += tally.hits
    return grouped


def print_outcome(name: str, outcome: Outcome, model: str, top: int) -> None:
    r, f = outcome.restored, outcome.false
    print(f"  {name}: restored {r.percent():.2f} % ({r.hits} of {r.words} mistyped words), "
          f"false corrections {f.percent():.3f} % ({f.hits} of {f.words} words)")
    if model == "keys":
        print(f"    letters restored (punctuation aside): {outcome.letters_restored.percent():.2f} %")
    if outcome.unaligned_lines:
        print(f"    lines whose length changed (their words count as failures): "
              f"{outcome.unaligned_lines}")
    restored, false = by_length(outcome.restored_by_length), by_length(outcome.false_by_length)
    print("    letters   mistyped  restored %     words   false %")
    for length in LENGTHS:
        rl, fl = restored.get(length, Tally()), false.get(length, Tally())
        label = f"{length}+" if length == 10 else str(length)
        print(f"    {label:>7} {rl.words:>10} {rl.percent():>10.2f} {fl.words:>9} "
              f"{fl.percent():>9.3f}")
    misses = ", ".join(f"{want} ({typed} → {got or '?'}) {n}"
                       for (want, typed, got), n in outcome.misses.most_common(top))
    print(f"    most frequent misses (meant (typed → result) count): {misses}")
    false_list = ", ".join(f"{word} → {got or '?'} {n}"
                           for (word, got), n in outcome.false_corrections.most_common(top))
    print(f"    most frequent false corrections: {false_list or 'none'}")


def outcome_json(outcome: Outcome, top: int) -> dict:
    return {
        "restored_percent": outcome.restored.percent(),
        "restored": outcome.restored.hits,
        "mistyped_words": outcome.restored.words,
        "letters_restored_percent": outcome.letters_restored.percent(),
        "false_percent": outcome.false.percent(),
        "false_corrections": outcome.false.hits,
        "words": outcome.false.words,
        "unaligned_lines": outcome.unaligned_lines,
        "restored_by_length": {str(k): [v.words, v.hits]
                               for k, v in sorted(by_length(outcome.restored_by_length).items())},
        "false_by_length": {str(k): [v.words, v.hits]
                            for k, v in sorted(by_length(outcome.false_by_length).items())},
        "misses": [[w, t, g, n] for (w, t, g), n in outcome.misses.most_common(top)],
        "false_corrections_list": [[w, g, n] for (w, g), n in
                                   outcome.false_corrections.most_common(top)],
    }


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tavo-fix", type=Path, help="use this program instead of building one")
    parser.add_argument("--preset", default="release",
                        help="CMake preset to build tavo-fix with (default release)")
    parser.add_argument("--build-dir", type=Path,
                        help="build folder (default build/<preset> in the repository)")
    parser.add_argument("--no-install", action="store_true",
                        help="do not install missing fortune packages")
    parser.add_argument("--model", choices=["letters", "keys", "both"], default="both")
    parser.add_argument("--top", type=int, default=25, help="length of the lists of words")
    parser.add_argument("--json", type=Path, help="also write the figures to this file")
    args = parser.parse_args()

    versions = ensure_packages(not args.no_install)
    program = args.tavo_fix or build_tavo_fix(args.preset, args.build_dir)
    tables = key_tables()
    models = ["letters", "keys"] if args.model == "both" else [args.model]

    print(f"tavo-fix: {program}")
    print("inputs: " + ", ".join(f"{p} {v}" for p, v in sorted(versions.items())))
    figures: dict = {"inputs": versions, "models": {}}
    results: dict[str, dict[str, Outcome]] = {m: {} for m in models}
    for lang, (name, package, folder, native_letter) in LANGUAGES.items():
        original, files = read_corpus(folder)
        print(f"{name}: {package}, {files} files, {len(original)} characters",
              file=sys.stderr)
        fixed_original = tavo_fix(program, original)
        for model in models:
            mistyped = mistype(original, tables[f"{lang}/{model}"])
            fixed_mistyped = tavo_fix(program, mistyped)
            results[model][lang] = measure(original, mistyped, fixed_original, fixed_mistyped,
                                           native_letter)

    for model in models:
        print()
        print(f"Model: {MODELS[model]}")
        figures["models"][model] = {}
        for lang, (name, package, _, _) in LANGUAGES.items():
            print_outcome(f"{name} ({package})", results[model][lang], model, args.top)
            figures["models"][model][lang] = outcome_json(results[model][lang], args.top)
    if args.json:
        args.json.write_text(json.dumps(figures, ensure_ascii=False, indent=1) + "\n",
                             encoding="utf-8")


if __name__ == "__main__":
    main()

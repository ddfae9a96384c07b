#!/usr/bin/env python3
"""How well tavo-fix repairs text typed in the wrong keyboard layout.

Takes real Russian text (Debian's fortunes-ru) and real English text (the
English fortunes of Debian's fortunes package), produces the same text as it
would have been typed in the wrong layout (Russian on the English QWERTY
layout, English on the Russian ЙЦУКЕН layout), runs both the original and the
mistyped text through tavo-fix and counts, per language:

- restored: words of the mistyped text that tavo-fix turned back into exactly
  the original;
- false corrections: words of the correctly typed text, written in the
  language's own script (Russian: Cyrillic letters and no Latin letter;
  English: Latin letters and no Cyrillic letter), that tavo-fix changed;
- the other words of the correctly typed text are reported on lines of their
  own, never silently dropped: words of the other script (the Latin NT and
  exe. quoted in the Russian text), with how many were changed and how; and
  words that mix Latin and Cyrillic letters, whose changes are split into
  script repairs (cлабый with a Latin c turned into слабый by replacing the
  letters of the rarer script with their look-alikes: these fix a word
  mistyped in the text itself) and other changes (pелиза into зелиза);
- false corrections among all words: every changed word of the correctly
  typed text, whatever its script, script repairs aside (the figure this
  tool gave before the populations were split);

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

A third measurement takes text that mixes both languages as written: the
Russian manual pages of Debian's manpages-ru (Russian prose with English
commands, options and names), and counts the words tavo-fix changes there
(all of them false corrections), Cyrillic and Latin words apart.

The fortunes and the manual pages also built the character models and part
of the frequency lists, and rules are tried on them: tools/corpus_split.py
cuts each into a tuning part, which builds and tunes, and a measuring part,
which only measures. The tool measures the measuring part unless --part
says otherwise (--part tuning while trying a rule, --part all for the whole
texts).

Before the corpora, it types each line of technical_lines.tsv (chat, commit
messages, commands, code, units, written for the project and taken from no
measured text) alone, and reports the lines that do not come out as the
table says, the correctly typed words changed and the mistyped words
restored (--technical-only for that alone, --no-technical to skip it).

--strict measures tavo-fix -strict-detection (the dictionary rules alone)
instead of its default detection. --curly-apostrophes prints the English
text's apostrophes between letters as ’ (U+2019), as editors do, to measure
how contractions such as don’t fare.

Ukrainian (--lang uk) is measured on its own, on the Ukrainian manual pages
of Debian's manpages-uk (its measuring part; the tuning part built the
Ukrainian list and character model): Ukrainian typed on the Latin layout
(letters and keys models, the Windows Ukrainian (Enhanced) layout, the
apostrophe inside a word on its own key) and on the Russian layout, with
tavo-fix -layouts en,ru,uk. That needs a tavo-fix that takes -layouts and
knows Ukrainian, the next step; until then --write-ukrainian-corpus FOLDER
writes the corpus and its mistyped forms without running tavo-fix. Without
--lang uk nothing of this runs and the Russian and English figures are as
they were.

The tool installs what it reads (apt-get install fortunes fortunes-ru
manpages-ru, and manpages-uk for Ukrainian) and builds tavo-fix with a
CMake preset unless --tavo-fix names a program. Only the Python 3 standard
library is used.

    tools/accuracy/accuracy.py [--build-dir DIR] [--tavo-fix PROGRAM] [--strict] [--json FILE]
                               [--part measuring|tuning|all] [--technical-only]
                               [--lang uk] [--write-ukrainian-corpus FOLDER]
"""

from __future__ import annotations

import argparse
import collections
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import unicodedata
from dataclasses import dataclass, field
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tools"))
import corpus_split  # noqa: E402  (tools/corpus_split.py)
import ukrainian_spelling  # noqa: E402  (tools/ukrainian_spelling.py)

FORTUNES = Path(os.environ.get("TAVO_FORTUNES_DIR", "/usr/share/games/fortunes"))
MANPAGES_RU = Path(os.environ.get("TAVO_MANPAGES_RU_DIR", "/usr/share/man/ru"))
MANPAGES_UK = Path(os.environ.get("TAVO_MANPAGES_UK_DIR", "/usr/share/man/uk"))
PACKAGES = ("fortunes", "fortunes-ru", "manpages-ru")
UK_PACKAGES = ("manpages-uk",)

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


# The keys where the Windows Ukrainian (Enhanced) layout differs from the
# Russian one (the other keys type the same letters and punctuation): і ї є
# on the Russian ы ъ э, the apostrophe on the Russian ё, ґ on the backslash
# key. Key, Russian, Russian shifted, Ukrainian, Ukrainian shifted.
UK_KEYS = [
    ("`", "ё", "Ё", "'", None),
    ("s", "ы", "Ы", "і", "І"), ("]", "ъ", "Ъ", "ї", "Ї"), ("'", "э", "Э", "є", "Є"),
    ("\\", "\\", "/", "ґ", "Ґ"),
]


def ukrainian_key_tables() -> dict[str, dict[str, str]]:
    """For Ukrainian text, what a character becomes when typed on another
    layout: "uk/letters" and "uk/keys" on the English layout (letters only,
    or every key), "uk-on-ru/letters" on the Russian layout. The apostrophe
    counts as a letter here; mistype_ukrainian() decides which apostrophes
    are inside words."""
    differing = {key: (uk, uk_shift, ru, ru_shift) for key, ru, ru_shift, uk, uk_shift in UK_KEYS}
    uk_keys: dict[str, str] = {}  # Ukrainian character -> English-layout character
    uk_to_ru: dict[str, str] = {}  # Ukrainian character -> Russian-layout character
    for en, en_shift, ru, ru_shift in KEYS:
        uk, uk_shift = differing.get(en, (ru, ru_shift))[:2]
        for e, u, r in ((en, uk, ru), (en_shift, uk_shift, ru_shift)):
            if u is None:
                continue
            uk_keys.setdefault(u, e)
            if u != r:
                uk_to_ru.setdefault(u, r)
    letter = lambda c: ukrainian_spelling.is_ukrainian_letter(c) or c == "'"  # noqa: E731
    return {
        "uk/letters": {u: e for u, e in uk_keys.items() if letter(u)},
        "uk/keys": {u: e for u, e in uk_keys.items() if u != e},
        "uk-on-ru/letters": {u: r for u, r in uk_to_ru.items() if letter(u)},
    }


def mistype_ukrainian(text: str, table: dict[str, str], every_key: bool) -> str:
    """Ukrainian text as typed through table. An apostrophe goes through its
    key when it stands inside a word, and with every_key anywhere (quotes
    are typed on the same key); the letters-only model leaves the others."""
    out = []
    for i, c in enumerate(text):
        if c == "'" and not every_key:
            inside = (0 < i < len(text) - 1 and ukrainian_spelling.is_ukrainian_letter(text[i - 1])
                      and ukrainian_spelling.is_ukrainian_letter(text[i + 1]))
            out.append(table.get(c, c) if inside else c)
        else:
            out.append(table.get(c, c))
    return "".join(out)


def read_ukrainian_corpus(part: str) -> tuple[str, int]:
    """The lines of the Ukrainian manual pages of the part that hold a
    Ukrainian letter, apostrophes inside words written U+0027 (the
    apostrophe key's character); and the number of pages."""
    text, pages = read_manpages(MANPAGES_UK, part)
    lines = [ukrainian_spelling.normalise_apostrophes(line) for line in text.split("\n")
             if any(ukrainian_spelling.is_ukrainian_letter(c) for c in line)]
    return "".join(line + "\n" for line in lines), pages


def is_russian_letter(c: str) -> bool:
    return "А" <= c <= "я" or c in "Ёё"


def is_latin_letter(c: str) -> bool:
    return ("a" <= c <= "z") or ("A" <= c <= "Z")


# The word buffer's rules (engine/buffer.cpp): letters, decimal digits and
# the punctuation keys that carry Russian letters or shifted digit-row
# symbols belong to a word; ! and ? end a word and stay attached to it, and
# so does / (the Russian full stop's key) in the default detection.
WORD_PUNCT = set(",.;'[]`\\@#$%^&*")
KEPT_PUNCT = set("!?/")


def is_word_char(c: str) -> bool:
    if c.isspace():
        return False
    category = unicodedata.category(c)
    if category.startswith("L") or category == "Nd":
        return True
    return c in WORD_PUNCT


# The default detection's buffer keeps an editor's apostrophe after a Latin
# letter in the word (don’t); the dictionary rules' buffer ends the word there.
CURLY_APOSTROPHE = "\u2019"
APOSTROPHE_IN_WORDS = True


def word_spans(line: str) -> list[tuple[int, int]]:
    """The words of a line as the buffer finishes them, as (start, end)."""
    spans = []
    start = None
    for i, c in enumerate(line):
        if is_word_char(c) or (c == CURLY_APOSTROPHE and APOSTROPHE_IN_WORDS
                               and start is not None and is_latin_letter(line[i - 1])):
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


# Latin letters and the Cyrillic letters that look like them.
_LOOK_ALIKES = dict(zip("aceopxykmthbACEOPXYKMTHB", "асеорхукмтньАСЕОРХУКМТНВ"))
_LOOK_ALIKES.update({r: e for e, r in list(_LOOK_ALIKES.items())})


def is_script_repair(word: str, fixed: str) -> bool:
    """Whether fixed is word, a mix of Latin and Cyrillic letters, with the
    letters of its rarer script replaced by look-alikes of the other script,
    leaving letters of one script only (cлабый with a Latin c to слабый)."""
    latin = sum(map(is_latin_letter, word))
    cyrillic = sum(map(is_russian_letter, word))
    if not latin or not cyrillic or len(fixed) != len(word):
        return False
    for rarer, is_rarer in ((latin <= cyrillic, is_latin_letter),
                            (cyrillic <= latin, is_russian_letter)):
        if rarer and all(f == (_LOOK_ALIKES.get(c) if is_rarer(c) else c)
                         for c, f in zip(word, fixed)):
            return True
    return False


# ---------------------------------------------------------------------------
# Inputs


def run(command: list[str], **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run(command, check=True, **kwargs)


def ensure_packages(install: bool, packages: tuple[str, ...] = PACKAGES) -> dict[str, str]:
    """Installs the fortune packages (or packages) when missing; their
    versions."""
    def versions() -> dict[str, str]:
        found = {}
        for package in packages:
            result = subprocess.run(["dpkg-query", "-W", "-f=${Status}\t${Version}", package],
                                    capture_output=True, text=True)
            status, _, version = result.stdout.partition("\t")
            if result.returncode == 0 and status.endswith(" installed"):
                found[package] = version
        return found

    found = versions()
    missing = [p for p in packages if p not in found]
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
    if packages != PACKAGES:
        return found
    if not (FORTUNES / "ru").is_dir() or not (FORTUNES / "fortunes").is_file():
        sys.exit(f"no fortunes in {FORTUNES}: install the packages {' '.join(PACKAGES)}")
    return found


def fortune_files(folder: Path) -> list[Path]:
    """The fortune texts of a folder: no index files, aliases or subfolders."""
    return sorted(p for p in folder.iterdir()
                  if p.is_file() and not p.is_symlink() and p.suffix != ".dat")


def read_corpus(folder: Path, part: str) -> tuple[str, int, int]:
    """The fortunes of a folder that belong to the part (see
    tools/corpus_split.py) as one text, an empty line after each; the number
    of files and of fortunes."""
    fortunes, parts = [], []
    files = fortune_files(folder)
    for path in files:
        text = path.read_bytes().decode("utf-8", errors="surrogateescape")
        fortunes += corpus_split.fortunes_of_part(text, part)
        # The whole files as they were read before the cut (each % line an
        # empty line), so that tools/perf measures the very same text.
        lines = ["" if line == "%" else line for line in text.split("\n")]
        parts.append("\n".join(lines).rstrip("\n") + "\n")
    if part == "all":
        return "".join(parts), len(files), len(fortunes)
    return "".join(f.strip("\n") + "\n\n" for f in fortunes), len(files), len(fortunes)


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


TAVO_FIX_OPTIONS: list[str] = []


def tavo_fix(program: Path, text: str) -> str:
    result = run([str(program)] + TAVO_FIX_OPTIONS,
                 input=text.encode("utf-8", errors="surrogateescape"), capture_output=True)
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
    # Words written in the language's own script; all_words: every word.
    false: Tally = field(default_factory=Tally)
    all_words_false: Tally = field(default_factory=Tally)
    # Words of the other script (or of neither), and words mixing Latin and
    # Cyrillic letters: how many, and how many changed.
    other_script: Tally = field(default_factory=Tally)
    other_script_changes: collections.Counter = field(default_factory=collections.Counter)
    mixed_script: Tally = field(default_factory=Tally)
    mixed_script_changes: collections.Counter = field(default_factory=collections.Counter)
    restored_by_length: dict[int, Tally] = field(
        default_factory=lambda: collections.defaultdict(Tally))
    false_by_length: dict[int, Tally] = field(
        default_factory=lambda: collections.defaultdict(Tally))
    misses: collections.Counter = field(default_factory=collections.Counter)
    false_corrections: collections.Counter = field(default_factory=collections.Counter)
    script_repairs: collections.Counter = field(default_factory=collections.Counter)
    unaligned_lines: int = 0


def letter_count(text: str) -> int:
    return sum(1 for c in text if unicodedata.category(c).startswith("L"))


def letter_scripts(word: str) -> set[str]:
    """The scripts of a word's letters: "latin", "cyrillic" or "other"."""
    scripts = set()
    for c in word:
        if unicodedata.category(c).startswith("L"):
            name = unicodedata.name(c, "")
            scripts.add("latin" if name.startswith("LATIN") else
                        "cyrillic" if name.startswith("CYRILLIC") else "other")
    return scripts


def measure(original: str, mistyped: str, fixed_original: str, fixed_mistyped: str,
            native_letter, script: str) -> Outcome:
    """script: the language's own script, "cyrillic" or "latin"."""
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
        # False corrections: the words of the correctly typed text, by the
        # scripts of their letters.
        for start, end in word_spans(o):
            word = o[start:end]
            if not has_letter(word):
                continue
            got = fo[start:end] if aligned else ""
            changed = got != word
            change = (word.lower(), got.lower())
            scripts = letter_scripts(word)
            if {"latin", "cyrillic"} <= scripts:
                outcome.mixed_script.add(changed)
                if changed and is_script_repair(word, got):
                    outcome.script_repairs[change] += 1
                    changed = False
                elif changed:
                    outcome.mixed_script_changes[change] += 1
            elif scripts == {script}:
                outcome.false.add(changed)
                outcome.false_by_length[letter_count(word)].add(changed)
                if changed:
                    outcome.false_corrections[change] += 1
            else:
                outcome.other_script.add(changed)
                if changed:
                    outcome.other_script_changes[change] += 1
            outcome.all_words_false.add(changed)
    return outcome


# roff requests, escapes and font changes: not text a person typed.
ROFF_ESCAPE = re.compile(r"\\(?:f[BIRPC1-4]|f\(..|f\[[^]]*\]|s[-+]?\d+|\(..|\[[^]]*\]|\*.|[&|^,/~ ])")


def read_manpages(folder: Path, part: str) -> tuple[str, int]:
    """The Russian manual pages of the part (see tools/corpus_split.py) as
    plain text: requests dropped, escapes removed; and the number of pages."""
    parts = []
    pages = sorted(p for p in folder.rglob("*.gz")
                   if corpus_split.manual_page_in_part(p.relative_to(folder).as_posix(), part))
    for path in pages:
        text = gzip.decompress(path.read_bytes()).decode("utf-8", errors="replace")
        lines = []
        for line in text.split("\n"):
            if line.startswith((".", "'")):
                # Font macros carry text: .B word, .BR word ...
                macro, _, rest = line.partition(" ")
                if macro in (".B", ".I", ".BR", ".BI", ".IR", ".IB", ".RB", ".RI", ".SH", ".SS"):
                    lines.append(rest.replace('"', ""))
                continue
            lines.append(ROFF_ESCAPE.sub("", line.replace("\\-", "-").replace("\\e", "\\")))
        parts.append("\n".join(lines) + "\n")
    return "".join(parts), len(pages)


@dataclass
class MixedOutcome:
    cyrillic: Tally = field(default_factory=Tally)
    latin: Tally = field(default_factory=Tally)
    unaligned_lines: int = 0
    changes: collections.Counter = field(default_factory=collections.Counter)


def measure_mixed(original: str, fixed: str) -> MixedOutcome:
    outcome = MixedOutcome()
    for o, f in zip(original.split("\n"), fixed.split("\n")):
        aligned = len(o) == len(f)
        outcome.unaligned_lines += not aligned
        for start, end in word_spans(o):
            word = o[start:end]
            if any(is_russian_letter(c) for c in word):
                tally = outcome.cyrillic
            elif any(is_latin_letter(c) for c in word):
                tally = outcome.latin
            else:
                continue
            got = f[start:end] if aligned else ""
            tally.add(got != word)
            if got != word:
                outcome.changes[(word, got)] += 1
    return outcome


def print_mixed(outcome: MixedOutcome, top: int) -> None:
    both = Tally(outcome.cyrillic.words + outcome.latin.words,
                 outcome.cyrillic.hits + outcome.latin.hits)
    print(f"  false corrections {both.percent():.3f} % ({both.hits} of {both.words} words): "
          f"Cyrillic words {outcome.cyrillic.percent():.3f} % ({outcome.cyrillic.hits} of "
          f"{outcome.cyrillic.words}), Latin words {outcome.latin.percent():.3f} % "
          f"({outcome.latin.hits} of {outcome.latin.words})")
    if outcome.unaligned_lines:
        print(f"    lines whose length changed: {outcome.unaligned_lines}")
    changes = ", ".join(f"{w} → {g or '?'} {n}" for (w, g), n in outcome.changes.most_common(top))
    print(f"    most frequent false corrections: {changes or 'none'}")


def mistype(text: str, table: dict[str, str]) -> str:
    return "".join(table.get(c, c) for c in text)


# ---------------------------------------------------------------------------
# Report

LANGUAGES = {
    "ru": ("Russian", "fortunes-ru", FORTUNES / "ru", is_russian_letter),
    "en": ("English", "fortunes", FORTUNES, is_latin_letter),
}
SCRIPTS = {"ru": ("cyrillic", "Cyrillic", "Latin"), "en": ("latin", "Latin", "Cyrillic"),
           "uk": ("cyrillic", "Cyrillic", "Latin")}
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


def change_list(changes: collections.Counter, top: int) -> str:
    return ", ".join(f"{word} → {got or '?'} {n}"
                     for (word, got), n in changes.most_common(top)) or "none"


def print_outcome(name: str, outcome: Outcome, model: str, top: int, lang: str) -> None:
    r, f, a = outcome.restored, outcome.false, outcome.all_words_false
    _, own, other = SCRIPTS[lang]
    print(f"  {name}: restored {r.percent():.2f} % ({r.hits} of {r.words} mistyped words), "
          f"false corrections {f.percent():.3f} % ({f.hits} of {f.words} {own} words; "
          f"all words {a.percent():.3f} %, {a.hits} of {a.words})")
    if model == "keys":
        print(f"    letters restored (punctuation aside): {outcome.letters_restored.percent():.2f} %")
    if outcome.unaligned_lines:
        print(f"    lines whose length changed (their words count as failures): "
              f"{outcome.unaligned_lines}")
    restored, false = by_length(outcome.restored_by_length), by_length(outcome.false_by_length)
    print(f"    letters   mistyped  restored %     words   false % ({own} words)")
    for length in LENGTHS:
        rl, fl = restored.get(length, Tally()), false.get(length, Tally())
        label = f"{length}+" if length == 10 else str(length)
        print(f"    {label:>7} {rl.words:>10} {rl.percent():>10.2f} {fl.words:>9} "
              f"{fl.percent():>9.3f}")
    misses = ", ".join(f"{want} ({typed} → {got or '?'}) {n}"
                       for (want, typed, got), n in outcome.misses.most_common(top))
    print(f"    most frequent misses (meant (typed → result) count): {misses}")
    print(f"    most frequent false corrections ({own} words): "
          f"{change_list(outcome.false_corrections, top)}")
    o = outcome.other_script
    print(f"    {other} and other-script words (not counted as {own} false corrections): "
          f"{o.hits} of {o.words} changed: {change_list(outcome.other_script_changes, top)}")
    m = outcome.mixed_script
    repairs = sum(outcome.script_repairs.values())
    print(f"    mixed Latin and Cyrillic words: {m.hits} of {m.words} changed; script repairs "
          f"(made one script by look-alikes; not false corrections) {repairs}: "
          f"{change_list(outcome.script_repairs, top)}; other changes {m.hits - repairs}: "
          f"{change_list(outcome.mixed_script_changes, top)}")


def outcome_json(outcome: Outcome, top: int) -> dict:
    return {
        "restored_percent": outcome.restored.percent(),
        "restored": outcome.restored.hits,
        "mistyped_words": outcome.restored.words,
        "letters_restored_percent": outcome.letters_restored.percent(),
        # The language's own script; all_words_*: every word, repairs aside.
        "false_percent": outcome.false.percent(),
        "false_corrections": outcome.false.hits,
        "words": outcome.false.words,
        "all_words_false_percent": outcome.all_words_false.percent(),
        "all_words_false_corrections": outcome.all_words_false.hits,
        "all_words": outcome.all_words_false.words,
        "other_script_words": outcome.other_script.words,
        "other_script_changed": outcome.other_script.hits,
        "other_script_changes": [[w, g, n] for (w, g), n in
                                 outcome.other_script_changes.most_common(top)],
        "mixed_script_words": outcome.mixed_script.words,
        "mixed_script_changed": outcome.mixed_script.hits,
        "mixed_script_other_changes": [[w, g, n] for (w, g), n in
                                       outcome.mixed_script_changes.most_common(top)],
        "unaligned_lines": outcome.unaligned_lines,
        "restored_by_length": {str(k): [v.words, v.hits]
                               for k, v in sorted(by_length(outcome.restored_by_length).items())},
        "false_by_length": {str(k): [v.words, v.hits]
                            for k, v in sorted(by_length(outcome.false_by_length).items())},
        "misses": [[w, t, g, n] for (w, t, g), n in outcome.misses.most_common(top)],
        "false_corrections_list": [[w, g, n] for (w, g), n in
                                   outcome.false_corrections.most_common(top)],
        "script_repairs": sum(outcome.script_repairs.values()),
        "script_repairs_list": [[w, g, n] for (w, g), n in
                                outcome.script_repairs.most_common(top)],
    }


# ---------------------------------------------------------------------------
# Technical lines

TECHNICAL_LINES = REPO / "tools" / "accuracy" / "technical_lines.tsv"
KNOWN_FAILURES = REPO / "tools" / "accuracy" / "technical_lines_known_failures.txt"


@dataclass
class TechnicalLine:
    group: str
    number: int  # line number in the file
    typed: str
    expected: str


def retype(text: str) -> str:
    """text typed on the other layout, every key through the Windows layouts:
    Cyrillic text as typed on the English layout, other text as typed on the
    Russian one."""
    tables = key_tables()
    table = tables["ru/keys"] if any(is_russian_letter(c) for c in text) else tables["en/keys"]
    return mistype(text, table)


def read_technical_lines(path: Path) -> list[TechnicalLine]:
    """The table's lines. Each typed line must be its expected line with
    some characters replaced by what their keys type on the other layout; a
    line that is not is a mistake in the table, and stops the tool."""
    tables = key_tables()
    ru_keys, en_keys = tables["ru/keys"], tables["en/keys"]
    lines, group, problems = [], "", []
    for number, line in enumerate(path.read_text(encoding="utf-8").split("\n"), 1):
        if "\t" not in line:
            if line.startswith("# group: "):
                group = line[len("# group: "):].split()[0]
            elif line and not line.startswith("#"):
                problems.append(f"{number}: neither a comment nor typed<TAB>expected")
            continue
        typed, _, expected = line.partition("\t")
        if "\t" in expected or not typed:
            problems.append(f"{number}: one tab between two texts expected")
        elif len(typed) != len(expected) or any(t not in (e, ru_keys.get(e), en_keys.get(e))
                                                for t, e in zip(typed, expected)):
            problems.append(f"{number}: {typed!r} is not {expected!r} partly retyped")
        lines.append(TechnicalLine(group, number, typed, expected))
    if problems:
        sys.exit(f"{path}:\n  " + "\n  ".join(problems))
    return lines


def read_known_failures(path: Path) -> set[str]:
    """The typed texts of the lines listed as failing today: rows of the
    table copied whole (typed<TAB>expected); a line without a tab is a
    comment."""
    if not path.is_file():
        return set()
    return {line.partition("\t")[0] for line in path.read_text(encoding="utf-8").split("\n")
            if "\t" in line}


@dataclass
class TechnicalOutcome:
    lines: Tally = field(default_factory=Tally)
    # Words typed right (the same in both columns) that tavo-fix changed, and
    # words typed on the wrong layout that it restored.
    kept: Tally = field(default_factory=Tally)
    restored: Tally = field(default_factory=Tally)
    by_group: dict[str, Tally] = field(default_factory=lambda: collections.defaultdict(Tally))
    failures: list[tuple[TechnicalLine, str]] = field(default_factory=list)
    changed_words: collections.Counter = field(default_factory=collections.Counter)


def fix_lines(program: Path, typed: list[str]) -> list[str]:
    """Each line through its own run of tavo-fix (a new typing context),
    ended by Enter."""
    from concurrent.futures import ThreadPoolExecutor
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        fixed = list(pool.map(lambda line: tavo_fix(program, line + "\n"), typed))
    return [f[:-1] if f.endswith("\n") else f for f in fixed]


def measure_technical(lines: list[TechnicalLine], fixed: list[str]) -> TechnicalOutcome:
    outcome = TechnicalOutcome()
    for line, got in zip(lines, fixed):
        right = got == line.expected
        outcome.lines.add(right)
        outcome.by_group[line.group].add(right)
        if not right:
            outcome.failures.append((line, got))
        aligned = len(got) == len(line.expected)
        for start, end in word_spans(line.expected):
            want, typed = line.expected[start:end], line.typed[start:end]
            if not has_letter(want):
                continue
            result = got[start:end] if aligned else ""
            if typed == want:
                outcome.kept.add(result != want)
                if result != want:
                    outcome.changed_words[(want, result)] += 1
            else:
                outcome.restored.add(result == want)
    return outcome


def print_technical(outcome: TechnicalOutcome, known: set[str]) -> None:
    lines, kept, restored = outcome.lines, outcome.kept, outcome.restored
    print(f"  lines right: {lines.hits} of {lines.words} ({lines.percent():.1f} %); "
          f"words typed right and changed: {kept.hits} of {kept.words}; words typed on the "
          f"wrong layout restored: {restored.hits} of {restored.words}")
    print("  by group: " + ", ".join(f"{g} {t.hits}/{t.words}"
                                     for g, t in outcome.by_group.items()))
    print(f"  words typed right and changed: {change_list(outcome.changed_words, 1000)}")
    failing = {line.typed for line, _ in outcome.failures}
    print(f"  failing lines: {len(failing)} ({len(failing & known)} of them listed in "
          f"{KNOWN_FAILURES.name}, {len(failing - known)} not); listed lines now right: "
          f"{len(known - failing)}")
    group = None
    for line, got in outcome.failures:
        if line.group != group:
            group = line.group
            print(f"    {group}:")
        mark = " " if line.typed in known else "+"
        print(f"   {mark} {line.number}: {line.typed}\n        gave:     {got}\n"
              f"        expected: {line.expected}")
    for typed in sorted(known - failing):
        print(f"    now right, still listed: {typed}")


def write_known_failures(path: Path, outcome: TechnicalOutcome) -> None:
    header = path.read_text(encoding="utf-8").split("\n") if path.is_file() else []
    header = [line for line in header if line and "\t" not in line]
    body = [f"{line.typed}\t{line.expected}" for line, _ in outcome.failures]
    path.write_text("\n".join(header + body) + "\n", encoding="utf-8")
    print(f"  wrote {len(body)} lines to {path.relative_to(REPO)}")


def technical_json(outcome: TechnicalOutcome) -> dict:
    return {
        "lines": outcome.lines.words, "lines_right": outcome.lines.hits,
        "words_typed_right": outcome.kept.words, "words_typed_right_changed": outcome.kept.hits,
        "words_mistyped": outcome.restored.words, "words_restored": outcome.restored.hits,
        "by_group": {g: [t.words, t.hits] for g, t in outcome.by_group.items()},
        "failures": [[line.number, line.typed, got, line.expected]
                     for line, got in outcome.failures],
    }


# Ukrainian: each mistyping of the corpus, by name: its table, whether every
# key goes through the table, and the layout the text was typed on.
UK_MISTYPINGS = {
    "letters": ("uk/letters", False, "English layout, letters only (punctuation typed right)"),
    "keys": ("uk/keys", True, "English layout, every key, punctuation included"),
    "on-ru": ("uk-on-ru/letters", False, "Russian layout (the keys of і ї є ґ and the "
                                         "apostrophe give ы ъ э \\ ё)"),
}
UK_LAYOUTS = ["-layouts", "en,ru,uk"]


def ukrainian_corpus_and_mistypings(part: str) -> tuple[str, int, dict[str, str]]:
    """The Ukrainian corpus of the part, its number of pages, and its
    mistyped forms by the names of UK_MISTYPINGS."""
    if not MANPAGES_UK.is_dir():
        sys.exit(f"no manual pages in {MANPAGES_UK}: install manpages-uk")
    text, pages = read_ukrainian_corpus(part)
    tables = ukrainian_key_tables()
    return text, pages, {name: mistype_ukrainian(text, tables[table], every_key)
                         for name, (table, every_key, _) in UK_MISTYPINGS.items()}


def write_ukrainian_corpus(folder: Path, part: str) -> None:
    text, pages, mistyped = ukrainian_corpus_and_mistypings(part)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "uk.txt").write_text(text, encoding="utf-8")
    for name, typed in mistyped.items():
        (folder / f"uk-{name}.txt").write_text(typed, encoding="utf-8")
    words = len(ukrainian_spelling.ukrainian_words(text))
    print(f"{folder}: manpages-uk, {pages} pages of the {part} part, {text.count(chr(10))} "
          f"lines, {words} Ukrainian words; uk.txt and " +
          ", ".join(f"uk-{n}.txt" for n in mistyped))


def measure_ukrainian(args) -> None:
    """Ukrainian typed on the English and on the Russian layout, and typed
    right, through tavo-fix -layouts en,ru,uk."""
    versions = ensure_packages(not args.no_install, UK_PACKAGES)
    program = args.tavo_fix or build_tavo_fix(args.preset, args.build_dir)
    TAVO_FIX_OPTIONS.extend(UK_LAYOUTS)
    if args.strict:
        TAVO_FIX_OPTIONS.append("-strict-detection")
    text, pages, mistyped = ukrainian_corpus_and_mistypings(args.part)
    print(f"tavo-fix: {program} {' '.join(TAVO_FIX_OPTIONS)}")
    print("inputs: " + ", ".join(f"{p} {v}" for p, v in sorted(versions.items())))
    print(f"Ukrainian: manpages-uk, {pages} pages of the {args.part} part, {len(text)} "
          "characters")
    try:
        fixed_original = tavo_fix(program, text)
        fixed = {name: tavo_fix(program, typed) for name, typed in mistyped.items()}
    except subprocess.CalledProcessError as error:
        sys.exit(f"tavo-fix failed ({error.returncode}): it must take {' '.join(UK_LAYOUTS)} "
                 "and know Ukrainian to be measured on it")
    figures: dict = {"inputs": versions, "part": args.part, "strict": args.strict, "uk": {}}
    for name, (_, _, title) in UK_MISTYPINGS.items():
        outcome = measure(text, mistyped[name], fixed_original, fixed[name],
                          ukrainian_spelling.is_ukrainian_letter, "cyrillic")
        print()
        print(f"Ukrainian typed on the {title}")
        print_outcome("Ukrainian (manpages-uk)", outcome, "keys" if name == "keys" else "letters",
                      args.top, "uk")
        figures["uk"][name] = outcome_json(outcome, args.top)
    if args.json:
        args.json.write_text(json.dumps(figures, ensure_ascii=False, indent=1) + "\n",
                             encoding="utf-8")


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
    parser.add_argument("--strict", action="store_true",
                        help="measure tavo-fix -strict-detection (the dictionary rules alone)")
    parser.add_argument("--no-mixed", action="store_true",
                        help="skip the mixed-language text (manpages-ru)")
    parser.add_argument("--curly-apostrophes", action="store_true",
                        help="print the English text's apostrophes between letters as ’ "
                             "(U+2019), as editors do")
    parser.add_argument("--part", choices=["measuring", "tuning", "all"], default="measuring",
                        help="which part of each corpus to measure (tools/corpus_split.py): "
                             "the measuring part (default) gives the figures to publish, the "
                             "tuning part is the one to try rules on")
    parser.add_argument("--technical-only", action="store_true",
                        help="only the technical lines (technical_lines.tsv)")
    parser.add_argument("--no-technical", action="store_true",
                        help="skip the technical lines")
    parser.add_argument("--write-known-failures", action="store_true",
                        help="write the technical lines that fail now to "
                             "technical_lines_known_failures.txt")
    parser.add_argument("--check-technical-lines", action="store_true",
                        help="only check that every typed line of the table is its expected "
                             "line partly typed on the other layout, and exit")
    parser.add_argument("--retype", metavar="TEXT",
                        help="print TEXT as typed on the other layout, every key, and exit "
                             "(to write a technical line)")
    parser.add_argument("--lang", choices=["uk"],
                        help="measure Ukrainian instead (manpages-uk; needs a tavo-fix that "
                             "takes -layouts en,ru,uk)")
    parser.add_argument("--write-ukrainian-corpus", type=Path, metavar="FOLDER",
                        help="write the Ukrainian corpus of the part and its mistyped forms "
                             "into FOLDER, and exit (no tavo-fix needed)")
    args = parser.parse_args()
    if args.write_ukrainian_corpus is not None:
        ensure_packages(not args.no_install, UK_PACKAGES)
        write_ukrainian_corpus(args.write_ukrainian_corpus, args.part)
        return
    if args.lang == "uk":
        measure_ukrainian(args)
        return
    if args.retype is not None:
        print(retype(args.retype))
        return
    if args.strict:
        TAVO_FIX_OPTIONS.append("-strict-detection")
        global APOSTROPHE_IN_WORDS
        APOSTROPHE_IN_WORDS = False
        KEPT_PUNCT.discard("/")

    technical = None if args.no_technical else read_technical_lines(TECHNICAL_LINES)
    if args.check_technical_lines:
        typed = [t.typed for t in read_technical_lines(TECHNICAL_LINES)]
        repeated = sorted({t for t in typed if typed.count(t) > 1})
        if repeated:
            sys.exit("typed more than once: " + ", ".join(repeated))
        print(f"{TECHNICAL_LINES.name}: {len(typed)} lines, each its expected line partly "
              "retyped")
        return
    versions = {} if args.technical_only else ensure_packages(not args.no_install)
    program = args.tavo_fix or build_tavo_fix(args.preset, args.build_dir)
    tables = key_tables()
    models = ["letters", "keys"] if args.model == "both" else [args.model]

    print(f"tavo-fix: {program}{' -strict-detection' if args.strict else ''}")
    figures: dict = {"strict": args.strict}
    if technical is not None:
        outcome = measure_technical(technical, fix_lines(program, [t.typed for t in technical]))
        print()
        print(f"Technical lines ({TECHNICAL_LINES.relative_to(REPO)}: written for the project, "
              "none from a measured text)")
        print_technical(outcome, read_known_failures(KNOWN_FAILURES))
        figures["technical"] = technical_json(outcome)
        if args.write_known_failures:
            write_known_failures(KNOWN_FAILURES, outcome)
    if args.technical_only:
        if args.json:
            args.json.write_text(json.dumps(figures, ensure_ascii=False, indent=1) + "\n",
                                 encoding="utf-8")
        return

    print()
    print("inputs: " + ", ".join(f"{p} {v}" for p, v in sorted(versions.items())))
    print(f"part of each corpus: {args.part}"
          + {"measuring": " (never used to build or tune anything)",
             "tuning": " (the part models, lists and rules were made on: not a figure to "
                       "publish)",
             "all": " (both parts: not a figure to publish)"}[args.part])
    figures.update({"inputs": versions, "part": args.part,
                    "curly_apostrophes": args.curly_apostrophes, "models": {}})
    results: dict[str, dict[str, Outcome]] = {m: {} for m in models}
    for lang, (name, package, folder, native_letter) in LANGUAGES.items():
        original, files, fortunes = read_corpus(folder, args.part)
        if args.curly_apostrophes:
            original = re.sub(r"(?<=[A-Za-z])'(?=[A-Za-z])", CURLY_APOSTROPHE, original)
        print(f"{name}: {package}, {files} files, {fortunes} fortunes of the {args.part} "
              f"part, {len(original)} characters", file=sys.stderr)
        fixed_original = tavo_fix(program, original)
        for model in models:
            mistyped = mistype(original, tables[f"{lang}/{model}"])
            fixed_mistyped = tavo_fix(program, mistyped)
            results[model][lang] = measure(original, mistyped, fixed_original, fixed_mistyped,
                                           native_letter, SCRIPTS[lang][0])

    for model in models:
        print()
        print(f"Model: {MODELS[model]}")
        figures["models"][model] = {}
        for lang, (name, package, _, _) in LANGUAGES.items():
            print_outcome(f"{name} ({package})", results[model][lang], model, args.top, lang)
            figures["models"][model][lang] = outcome_json(results[model][lang], args.top)
    if not args.no_mixed:
        if MANPAGES_RU.is_dir():
            text, pages = read_manpages(MANPAGES_RU, args.part)
            print(f"Mixed: manpages-ru, {pages} pages of the {args.part} part, "
                  f"{len(text)} characters", file=sys.stderr)
            mixed = measure_mixed(text, tavo_fix(program, text))
            print()
            print("Mixed Russian and English text as written (manpages-ru)")
            print_mixed(mixed, args.top)
            figures["mixed"] = {
                "false_percent": (100.0 * (mixed.cyrillic.hits + mixed.latin.hits)
                                  / max(1, mixed.cyrillic.words + mixed.latin.words)),
                "cyrillic": [mixed.cyrillic.words, mixed.cyrillic.hits],
                "latin": [mixed.latin.words, mixed.latin.hits],
                "changes": [[w, g, n] for (w, g), n in mixed.changes.most_common(args.top)],
            }
        else:
            print(f"no manual pages in {MANPAGES_RU}: install manpages-ru", file=sys.stderr)
    if args.json:
        args.json.write_text(json.dumps(figures, ensure_ascii=False, indent=1) + "\n",
                             encoding="utf-8")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Builds the character trigram models that the default detection consults
for words that neither word list knows: detect/model/ru_trigrams.bin,
detect/model/en_trigrams.bin and detect/model/uk_trigrams.bin.

Inputs, all from Debian packages (and the English word list of this tree):

- Russian: fortunes-ru (/usr/share/games/fortunes/ru), the Russian manual
  pages of manpages-ru (/usr/share/man/ru) and the Russian side of the
  glosses of mueller7-dict (/usr/share/dictd/mueller7.dict.dz);
- English: the English fortunes of the fortunes package
  (/usr/share/games/fortunes) and detect/dicts/en_freq.txt, each word
  counted more often the higher its rank;
- Ukrainian: the Ukrainian manual pages of manpages-uk (/usr/share/man/uk)
  and detect/dicts/uk_freq.txt, counted by rank as the English list is.

Of the fortunes and the manual pages, which tools/accuracy measures the
detection on, only the tuning part is read (tools/corpus_split.py): the
measuring part must stay text the models have never seen.

Words are lower-cased; ё counts as е. A Ukrainian word keeps its apostrophe
(м'ясо), written U+0027 whatever the text wrote (tools/ukrainian_spelling.py).
Every word is padded with the word boundary: two in front and one behind,
so that the first letters and the end of a word are predicted too.

File format (little endian):
  4 bytes   magic "TVCM"
  1 byte    format version (1)
  1 byte    alphabet size V, the boundary included
  2 bytes   quantisation step in thousandths of a log10 unit
  V code points as 4-byte integers; the first is the boundary (0)
  V*V*V bytes  for each context (a, b) and next symbol c, at index
               (a*V + b)*V + c: round(-log10 P(c | a b) / step), at most 255

P is add-k smoothed (k = 0.1): (count(a b c) + k) / (count(a b) + k*V).

The output is deterministic: the same inputs give the same bytes.

    tools/charmodel/gen_char_model.py [--out DIR] [--check]

--check regenerates into memory and compares with the files in DIR; it
exits 0 when they match, 1 when they differ and 77 (skipped) when an input
package of the Russian and English models is not installed. The Ukrainian
model is checked where manpages-uk is installed, and said to be left out
where it is not.
"""

from __future__ import annotations

import argparse
import gzip
import math
import os
import re
import struct
import sys
from collections import Counter
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tools"))
import corpus_split  # noqa: E402  (tools/corpus_split.py)
import ukrainian_spelling  # noqa: E402  (tools/ukrainian_spelling.py)

FORTUNES = Path(os.environ.get("TAVO_FORTUNES_DIR", "/usr/share/games/fortunes"))
MANPAGES_RU = Path(os.environ.get("TAVO_MANPAGES_RU_DIR", "/usr/share/man/ru"))
MUELLER = Path(os.environ.get("TAVO_MUELLER_DICT", "/usr/share/dictd/mueller7.dict.dz"))
EN_LIST = REPO / "detect" / "dicts" / "en_freq.txt"
MANPAGES_UK = Path(os.environ.get("TAVO_MANPAGES_UK_DIR", "/usr/share/man/uk"))
UK_LIST = REPO / "detect" / "dicts" / "uk_freq.txt"

RU_ALPHABET = "абвгдежзийклмнопрстуфхцчшщъыьэюя"
EN_ALPHABET = "abcdefghijklmnopqrstuvwxyz'"
UK_ALPHABET = ukrainian_spelling.UKRAINIAN_LETTERS + ukrainian_spelling.APOSTROPHE
SMOOTHING_K = 0.1
STEP_THOUSANDTHS = 20  # 0.02 log10 units per step: 255 steps reach -5.1
# en_freq.txt: a word of rank r counts 1 + EN_LIST_WEIGHT // r times.
EN_LIST_WEIGHT = 20000
# uk_freq.txt likewise (its 150,000 forms reach far down: the tail counts 1).
UK_LIST_WEIGHT = 20000

RU_WORD = re.compile(r"[а-яё]+")
EN_WORD = re.compile(r"[a-z]+(?:'[a-z]+)*")
SKIPPED = 77


def fortune_files(folder: Path) -> list[Path]:
    return sorted(p for p in folder.iterdir()
                  if p.is_file() and not p.is_symlink() and p.suffix != ".dat")


def read_text(path: Path) -> str:
    data = path.read_bytes()
    if path.suffix == ".gz" or path.suffix == ".dz":
        data = gzip.decompress(data)
    return data.decode("utf-8", errors="replace")


def count_words(text: str, pattern: re.Pattern, counts: Counter, weight: int = 1) -> None:
    for word in pattern.findall(text.lower().replace("ё", "е")):
        counts[word] += weight


def tuning_fortunes(path: Path) -> str:
    return "\n".join(corpus_split.fortunes_of_part(read_text(path), corpus_split.TUNING))


def russian_words() -> Counter:
    counts: Counter = Counter()
    for path in fortune_files(FORTUNES / "ru"):
        count_words(tuning_fortunes(path), RU_WORD, counts)
    for path in sorted(MANPAGES_RU.rglob("*.gz")):
        if corpus_split.manual_page_in_part(path.relative_to(MANPAGES_RU).as_posix(),
                                            corpus_split.TUNING):
            count_words(read_text(path), RU_WORD, counts)
    count_words(read_text(MUELLER), RU_WORD, counts)
    return counts


def english_words() -> Counter:
    counts: Counter = Counter()
    for path in fortune_files(FORTUNES):
        count_words(tuning_fortunes(path), EN_WORD, counts)
    rank = 0
    for line in EN_LIST.read_text(encoding="utf-8").splitlines():
        word = line.strip().lower()
        if not word or word.startswith("#") or not EN_WORD.fullmatch(word):
            continue
        rank += 1
        counts[word] += 1 + EN_LIST_WEIGHT // rank
    return counts


def ukrainian_words() -> Counter:
    counts: Counter = Counter()
    for path in sorted(MANPAGES_UK.rglob("*.gz")):
        if corpus_split.manual_page_in_part(path.relative_to(MANPAGES_UK).as_posix(),
                                            corpus_split.TUNING):
            counts.update(ukrainian_spelling.ukrainian_words(read_text(path)))
    rank = 0
    for line in UK_LIST.read_text(encoding="utf-8").splitlines():
        word = line.strip()
        if not ukrainian_spelling.is_ukrainian_word(word):
            continue
        rank += 1
        counts[word] += 1 + UK_LIST_WEIGHT // rank
    return counts


def build_model(words: Counter, alphabet: str) -> bytes:
    symbols = ["\0"] + list(alphabet)
    index = {c: i for i, c in enumerate(symbols)}
    size = len(symbols)
    trigrams = [0] * size ** 3
    contexts = [0] * size ** 2
    for word, n in sorted(words.items()):
        codes = [0, 0] + [index[c] for c in word] + [0]
        for i in range(2, len(codes)):
            context = codes[i - 2] * size + codes[i - 1]
            trigrams[context * size + codes[i]] += n
            contexts[context] += n
    step = STEP_THOUSANDTHS / 1000.0
    cells = bytearray(size ** 3)
    for context in range(size * size):
        total = contexts[context] + SMOOTHING_K * size
        for c in range(size):
            p = (trigrams[context * size + c] + SMOOTHING_K) / total
            cells[context * size + c] = min(255, round(-math.log10(p) / step))
    header = b"TVCM" + struct.pack("<BBH", 1, size, STEP_THOUSANDTHS)
    header += b"".join(struct.pack("<I", ord(c)) for c in symbols)
    return header + bytes(cells)


def missing_inputs() -> list[str]:
    needed = {
        "fortunes-ru": FORTUNES / "ru",
        "fortunes": FORTUNES / "fortunes",
        "manpages-ru": MANPAGES_RU,
        "mueller7-dict": MUELLER,
        "en_freq.txt": EN_LIST,
    }
    return [name for name, path in needed.items() if not path.exists()]


def missing_ukrainian_inputs() -> list[str]:
    needed = {"manpages-uk": MANPAGES_UK, "uk_freq.txt": UK_LIST}
    return [name for name, path in needed.items() if not path.exists()]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", type=Path, default=REPO / "detect" / "model")
    parser.add_argument("--check", action="store_true",
                        help="compare with the files in --out instead of writing them")
    args = parser.parse_args()

    missing = missing_inputs()
    if missing:
        print(f"missing inputs: {', '.join(missing)} (apt-get install fortunes fortunes-ru "
              "manpages-ru mueller7-dict)", file=sys.stderr)
        return SKIPPED if args.check else 1

    models = {
        "ru_trigrams.bin": build_model(russian_words(), RU_ALPHABET),
        "en_trigrams.bin": build_model(english_words(), EN_ALPHABET),
    }
    missing_uk = missing_ukrainian_inputs()
    if not missing_uk:
        models["uk_trigrams.bin"] = build_model(ukrainian_words(), UK_ALPHABET)
    elif args.check:
        print(f"uk_trigrams.bin left out of the check: missing {', '.join(missing_uk)} "
              "(apt-get install manpages-uk)", file=sys.stderr)
    else:
        print(f"missing inputs of uk_trigrams.bin: {', '.join(missing_uk)} (apt-get install "
              "manpages-uk)", file=sys.stderr)
        return 1
    if args.check:
        stale = [name for name, data in models.items()
                 if not (args.out / name).is_file() or (args.out / name).read_bytes() != data]
        for name in stale:
            print(f"{args.out / name} differs from what its inputs give now; "
                  "run tools/charmodel/gen_char_model.py", file=sys.stderr)
        return 1 if stale else 0
    args.out.mkdir(parents=True, exist_ok=True)
    for name, data in models.items():
        (args.out / name).write_bytes(data)
        print(f"{args.out / name}: {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())

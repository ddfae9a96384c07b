#!/usr/bin/env python3
"""Checks detect/dicts/ru_freq.txt and en_freq.txt against what the program
requires of them, and prints coverage figures measured on the fortune
texts that fetch-inputs.sh brought into the cache.

Exit status 0 when every requirement holds, 1 otherwise. Without the cache
(no fetched inputs) only the requirements are checked.
"""

from __future__ import annotations

import argparse
import re
import sys
from collections import Counter
from pathlib import Path

from wordlists.inputs import REPO_ROOT, Inputs
from wordlists.russian_lexicon import ONE_LETTER_WORDS
from wordlists.russian_sources import fortune_files, read_text
from wordlists.text import english_words, fold_yo, russian_words

RU_SIZE = (85_000, 95_000)
EN_SIZE = (9_500, 10_500)
RU_FIRST = ["и", "в", "не", "на", "я", "что", "быть"]
RU_FIRST_WITHIN = 10
RU_PRESENT = ["делать", "книга", "писать", "человек", "время", "год", "дело", "жизнь", "день",
              "рука", "работа", "слово", "место", "хороший", "новый", "большой", "говорить",
              "знать", "ребёнок", "ребенок", "ещё", "еще", "хорошо", "лучше", "часы", "ребята",
              "данные", "первый", "лучший", "месяц", "влюблённый", "она", "они"]
# Forms the detector derives from their dictionary form; suppletive forms it
# cannot derive (шла, мне) are listed on purpose when they are frequent.
RU_ABSENT = ["делаю", "книгу", "пишу", "сделанный", "люди", "лиц", "книги", "делал",
             "пишет", "хорошего", "мес", "шт", "сделал", "говорит", "домом", "людей"]
# Pairs that a frequency order must keep: the first is far more common.
RU_ORDER = [("быть", "делать"), ("человек", "компьютер"), ("дом", "файл"),
            ("говорить", "переводить"), ("рука", "плечо"), ("хороший", "прекрасный"),
            ("день", "понедельник"), ("вода", "молоко")]
EN_PRESENT = ["the", "and", "hello", "people", "because", "house", "computer", "don't", "it's",
              "i'm", "can't", "okay", "water"]
EN_TWO_LETTER = (25, 35)

# The QWERTY keys and the Russian letters the ЙЦУКЕН layout puts on them.
QWERTY = "qwertyuiop[]asdfghjkl;'zxcvbnm,.`"
JCUKEN = "йцукенгшщзхъфывапролджэячсмитьбюё"
TO_QWERTY = dict(zip(JCUKEN, QWERTY))


class Report:
    def __init__(self):
        self.failures: list[str] = []

    def require(self, ok: bool, what: str) -> None:
        print(("  ok    " if ok else "  FAIL  ") + what)
        if not ok:
            self.failures.append(what)

    @staticmethod
    def figure(what: str) -> None:
        print("  --    " + what)


def read_list(path: Path, report: Report) -> list[str]:
    data = path.read_bytes()
    report.require(b"\r" not in data, f"{path.name}: LF line ends only")
    report.require(data.endswith(b"\n"), f"{path.name}: ends with a line end")
    try:
        text = data.decode("utf-8")
        report.require(not text.startswith("\ufeff"), f"{path.name}: no byte-order mark")
    except UnicodeDecodeError:
        report.require(False, f"{path.name}: valid UTF-8")
        return []
    lines = text.split("\n")[:-1]
    report.require(all(lines), f"{path.name}: no empty lines")
    duplicates = [w for w, n in Counter(lines).items() if n > 1]
    report.require(not duplicates, f"{path.name}: no repeated words {duplicates[:5]}")
    return lines


def check_russian(lines: list[str], report: Report) -> dict[str, int]:
    print("Russian list")
    rank = {w: i + 1 for i, w in enumerate(lines)}
    report.require(RU_SIZE[0] <= len(lines) <= RU_SIZE[1],
                   f"{len(lines)} lines, within {RU_SIZE[0]}-{RU_SIZE[1]}")
    bad = [w for w in lines if not re.fullmatch(r"[а-яё]+(?:-[а-яё]+)*", w)]
    report.require(not bad, f"lower-case Cyrillic words only {bad[:5]}")
    late = [w for w in RU_FIRST if rank.get(w, 10**9) > RU_FIRST_WITHIN]
    report.require(not late, f"{' '.join(RU_FIRST)} among the first {RU_FIRST_WITHIN} "
                             f"(first ten: {' '.join(lines[:10])}) {late}")
    missing = [w for w in RU_PRESENT if w not in rank]
    report.require(not missing, f"{len(RU_PRESENT)} sample headwords present {missing}")
    present = [w for w in RU_ABSENT if w in rank]
    report.require(not present, f"{len(RU_ABSENT)} sample inflected forms absent {present}")
    one_letter = {w for w in lines if len(w) == 1}
    report.require(one_letter == ONE_LETTER_WORDS,
                   f"one-letter words exactly {' '.join(sorted(ONE_LETTER_WORDS))} "
                   f"(found {' '.join(sorted(one_letter))})")
    wrong = [f"{a}({rank.get(a)})>{b}({rank.get(b)})" for a, b in RU_ORDER
             if rank.get(a, 10**9) >= rank.get(b, 10**9)]
    report.require(not wrong, f"{len(RU_ORDER)} frequency pairs in order {wrong}")
    twins_apart = [w for i, w in enumerate(lines) if "ё" in w and rank.get(fold_yo(w)) != i + 2]
    unpaired = [w for w in lines if "ё" in w and fold_yo(w) not in rank]
    report.require(not unpaired, f"every word with ё has its е spelling listed {unpaired[:5]}")
    report.figure(f"{sum('ё' in w for w in lines)} lines with ё; {len(twins_apart)} е spellings "
                  f"not right after their ё word (words of their own, e.g. "
                  f"{' '.join(twins_apart[:3])})")
    report.figure("two-letter words: " + " ".join(w for w in lines if len(w) == 2))
    return rank


def check_english(lines: list[str], report: Report) -> None:
    print("English list")
    report.require(EN_SIZE[0] <= len(lines) <= EN_SIZE[1],
                   f"{len(lines)} lines, within {EN_SIZE[0]}-{EN_SIZE[1]}")
    bad = [w for w in lines if not re.fullmatch(r"[a-z]+(?:'[a-z]+)?", w)]
    report.require(not bad, f"lower-case a-z words (apostrophe inside) only {bad[:5]}")
    words = set(lines)
    letters = [chr(c) for c in range(ord("a"), ord("z") + 1)]
    report.require(all(c in words for c in letters), "all 26 single letters")
    two = [w for w in lines if len(w) == 2]
    report.require(EN_TWO_LETTER[0] <= len(two) <= EN_TWO_LETTER[1],
                   f"{len(two)} two-letter words: {' '.join(two)}")
    missing = [w for w in EN_PRESENT if w not in words]
    report.require(not missing, f"{len(EN_PRESENT)} sample words present {missing}")


def check_cross(ru_rank: dict[str, int], en_lines: list[str]) -> None:
    """An English entry that is a Russian word typed on the English layout
    keeps that word from being corrected; list the most frequent ones."""
    print("Both lists")
    english = set(en_lines)
    blocked = []
    for word, rank in ru_rank.items():
        typed = "".join(TO_QWERTY.get(c, "?") for c in word)
        if typed in english:
            blocked.append((rank, word, typed))
    blocked.sort()
    shown = ", ".join(f"{w}={t} (#{r})" for r, w, t in blocked[:15] if len(w) > 1)
    Report.figure(f"{len(blocked)} Russian words whose QWERTY spelling is an English entry "
                  f"(never corrected); most frequent: {shown}")
    to_russian = {q: r for r, q in TO_QWERTY.items()}
    looks_russian = []
    for rank, word in enumerate(en_lines, 1):
        typed = "".join(to_russian.get(c, "?") for c in word)
        if len(word) > 1 and typed in ru_rank:
            looks_russian.append(f"{word}={typed} (ru #{ru_rank[typed]})")
    Report.figure(f"{len(looks_russian)} English words whose Russian-layout spelling is a "
                  f"Russian entry (never corrected), most frequent English first: "
                  + ", ".join(looks_russian[:15]))


def coverage(inputs: Inputs, ru_rank: dict[str, int], en_lines: list[str]) -> None:
    from wordlists.morphology import Az, Hunspell

    print("Coverage of running text")
    ru_dir = inputs.package("fortunes-ru") / "usr/share/games/fortunes/ru"
    tokens = Counter()
    for path in fortune_files(ru_dir):
        tokens.update(russian_words(read_text(path)))
    hunspell = Hunspell(inputs)
    hunspell.analyse(tokens)
    listed = {fold_yo(w) for w in ru_rank}
    total = sum(tokens.values())
    exact = sum(n for w, n in tokens.items() if fold_yo(w) in listed)
    by_lemma = sum(n for w, n in tokens.items()
                   if fold_yo(w) in listed or any(fold_yo(s) in listed for s in hunspell[w]))
    known = sum(n for w, n in tokens.items() if hunspell[w])
    Report.figure(f"fortunes-ru: {total} tokens; {100 * by_lemma / total:.1f} % have the token "
                  f"or a hunspell lemma of it listed ({100 * by_lemma / max(known, 1):.1f} % of "
                  f"those hunspell knows); {100 * exact / total:.1f} % listed as typed")
    az = Az(inputs)
    az.analyse(tokens)

    def az_listed(word: str) -> bool:
        return any(fold_yo(a.form if a.headword else a.lemma) in listed
                   for a in az[word].analyses)

    with_az = Counter({w: n for w, n in tokens.items() if fold_yo(w) in listed or az_listed(w)
                       or any(fold_yo(s) in listed for s in hunspell[w])})
    Report.figure(f"fortunes-ru: {100 * sum(with_az.values()) / total:.1f} % have the token or "
                  f"a lemma of it by hunspell or az listed")
    missed = Counter({w: n for w, n in tokens.items() if hunspell[w] and w not in with_az})
    Report.figure("most frequent tokens hunspell knows whose lemmas are not listed: " +
                  " ".join(f"{w}({n})" for w, n in missed.most_common(15)))

    en_tokens = Counter()
    for package in ("fortunes-min", "fortunes"):
        root = inputs.package(package) / "usr/share/games/fortunes"
        for path in fortune_files(root):
            en_tokens.update(english_words(read_text(path)))
    english = set(en_lines)
    total = sum(en_tokens.values())
    covered = sum(n for w, n in en_tokens.items() if w in english)
    Report.figure(f"English fortunes: {total} tokens; {100 * covered / total:.1f} % listed")
    missed = Counter({w: n for w, n in en_tokens.items() if w not in english})
    Report.figure("most frequent English tokens not listed: " +
                  " ".join(f"{w}({n})" for w, n in missed.most_common(20)))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dicts", type=Path, default=REPO_ROOT / "detect" / "dicts")
    parser.add_argument("--cache", type=Path, help="cache folder of fetch-inputs.sh")
    args = parser.parse_args()

    report = Report()
    ru_lines = read_list(args.dicts / "ru_freq.txt", report)
    en_lines = read_list(args.dicts / "en_freq.txt", report)
    ru_rank = check_russian(ru_lines, report)
    check_english(en_lines, report)
    check_cross(ru_rank, en_lines)
    try:
        inputs = Inputs(args.cache)
    except SystemExit as missing:
        print(f"Coverage skipped: {missing}")
    else:
        coverage(inputs, ru_rank, en_lines)

    if report.failures:
        print(f"{len(report.failures)} requirement(s) failed")
        return 1
    print("all requirements hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())

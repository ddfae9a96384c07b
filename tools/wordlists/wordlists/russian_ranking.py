"""Ordering Russian lemmas by combined frequency evidence.

A lemma's score is the weighted mean, over the source groups, of the log of
its relative frequency in each group; a group that never saw the lemma
contributes its floor (half of what one occurrence would give). Averaging
logs rather than adding counts keeps one kind of text from dominating: a
plain sum lets the technical documentation lift файл into the top thirty.
Equal scores (in practice: lemmas no group has seen) go first to headwords
of the mythes-ru thesaurus, then to shorter words, then alphabetically.
"""

from __future__ import annotations

import dataclasses
import math
from pathlib import Path

from .russian_lexicon import Lexicon
from .russian_sources import Group
from .text import fold_yo


def mythes_headwords(path: Path) -> set[str]:
    lines = path.read_text(encoding="utf-8-sig").splitlines()
    words = set()
    for line in lines[1:]:
        if line and not line.startswith("(") and not line.startswith("-"):
            words.add(fold_yo(line.split("|", 1)[0].strip().lower()))
    return words


@dataclasses.dataclass(frozen=True)
class RankedLemma:
    word: str
    score: float
    frequencies: tuple[float, ...]
    in_thesaurus: bool


def rank_lemmas(lexicon: Lexicon, groups: list[Group], frequencies: list[dict[str, float]],
                thesaurus: set[str]) -> list[RankedLemma]:
    total_weight = sum(g.weight for g in groups)
    ranked = []
    for lemma in sorted(lexicon.lemmas):
        freqs = tuple(f.get(lemma, 0.0) for f in frequencies)
        score = sum(g.weight * math.log(max(freq, g.floor))
                    for g, freq in zip(groups, freqs)) / total_weight
        # Rounding keeps the order independent of summation order.
        ranked.append(RankedLemma(lemma, round(score, 9), freqs,
                                  fold_yo(lemma) in thesaurus))
    ranked.sort(key=lambda r: (-r.score, not r.in_thesaurus, len(r.word), r.word))
    return ranked


def russian_lines(ranked: list[RankedLemma], lexicon: Lexicon, removed: set[str],
                  size: int | None) -> list[str]:
    """The list's lines: each lemma, followed by its е spelling when it is
    spelled with ё. Stops once size lines are reached (one more when the last
    lemma brings its twin). Removing a lemma removes its twin."""
    lines: list[str] = []
    listed: set[str] = set()
    for lemma in ranked:
        if size is not None and len(lines) >= size:
            break
        if lemma.word in removed:
            continue
        for word in (lemma.word, lexicon.twins.get(lemma.word)):
            if word and word not in removed and word not in listed:
                lines.append(word)
                listed.add(word)
    # A word of its own spelled with е (ведро beside вёдро) may rank below the
    # cut; it is still listed, last, so that every ё word has its е spelling.
    for word in list(lines):
        plain = fold_yo(word)
        if plain != word and plain not in listed and plain not in removed:
            lines.append(plain)
            listed.add(plain)
    return lines

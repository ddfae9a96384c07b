"""Ordering Russian lemmas by combined frequency evidence.

A lemma's score is the weighted mean, over the source groups, of the log of
its relative frequency in each group; a group that never saw the lemma
contributes its floor (half of what one occurrence would give). Averaging
logs rather than adding counts keeps one kind of text from dominating: a
plain sum lets the technical documentation lift файл into the top thirty.
Equal scores (in practice: lemmas no group has seen) go first to headwords
of the mythes-ru thesaurus, then to shorter words, then alphabetically.

A word list without counts (the web list) says only which forms are in
use: a lemma's evidence there is the number of its forms on the list, which
grows with its frequency until every form of its lexeme is listed. From
then on the count stops growing and says only "at least this frequent": и,
whose only form is listed, would count once where быть counts 27 times,
and the most frequent words would come out in the order of their
paradigms' sizes. Such a saturated count is taken as at least what the
lemmas like it in the other groups get there: the median count of the
CALIBRATION_NEIGHBOURS unsaturated lemmas nearest to it by their score
without that group. Dividing every count by the paradigm's size instead
would fix the top but push the whole tail around (a verb has some seventy
forms, most of them participles few ever use).
"""

from __future__ import annotations

import bisect
import dataclasses
import math
import statistics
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


CALIBRATION_NEIGHBOURS = 20


def uncensored(lemmas: list[str], groups: list[Group], frequencies: list[dict[str, float]],
               paradigm_sizes: dict[str, int]) -> list[dict[str, float]]:
    """frequencies with the saturated counts of the form-listing groups
    raised to what comparable unsaturated lemmas have (see above)."""
    result = list(frequencies)
    for i, group in enumerate(groups):
        if not group.lists_forms_only:
            continue
        others = [(g, f) for j, (g, f) in enumerate(zip(groups, frequencies)) if j != i]
        weight = sum(g.weight for g, _ in others)

        def other_score(lemma: str) -> float:
            return sum(g.weight * math.log(max(f.get(lemma, 0.0), g.floor))
                       for g, f in others) / weight

        freq = frequencies[i]
        saturated, calibration = [], []
        for lemma in lemmas:
            size, seen = paradigm_sizes.get(lemma, 0), freq.get(lemma, 0.0)
            if size <= 0 or seen <= 0.0:
                continue
            forms = seen * group.total
            entry = (other_score(lemma), lemma, forms)
            (saturated if forms >= size - 1e-9 else calibration).append(entry)
        calibration.sort()
        keys = [c[0] for c in calibration]
        raised = dict(freq)
        for score, lemma, forms in saturated:
            at = bisect.bisect_left(keys, score)
            half = CALIBRATION_NEIGHBOURS // 2
            window = calibration[max(0, at - half):at + half]
            if window:
                typical = statistics.median(c[2] for c in window)
                raised[lemma] = max(forms, typical) / group.total
        result[i] = raised
    return result


def rank_lemmas(lexicon: Lexicon, groups: list[Group], frequencies: list[dict[str, float]],
                thesaurus: set[str],
                paradigm_sizes: dict[str, int] | None = None) -> list[RankedLemma]:
    """paradigm_sizes: the number of forms of each lemma's lexeme (0 or
    missing: unknown), which tells a saturated count on a word list."""
    total_weight = sum(g.weight for g in groups)
    if paradigm_sizes:
        frequencies = uncensored(sorted(lexicon.lemmas), groups, frequencies, paradigm_sizes)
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

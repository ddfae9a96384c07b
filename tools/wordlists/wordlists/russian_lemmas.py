"""Turning counts of word forms into counts of lemmas.

A form's candidate lemmas are the headwords that az (OpenCorpora) and
hunspell -s derive it from, restricted to the inventory. A form of several
lemmas is split between them in proportion to each lemma's weight from its
unambiguous forms, so тем goes to тот rather than тьма. An adverb, particle,
conjunction, preposition, interjection, predicative or comparative that is a
headword itself counts as its own lemma only (хорошо is not хороший), and so
does a word added by hand.
"""

from __future__ import annotations

from collections import defaultdict
from typing import Iterable

from .morphology import Az, Hunspell
from .russian_lexicon import Lexicon
from .russian_sources import Group

OWN_LEMMA_POS = frozenset({"ADVB", "PRCL", "CONJ", "PREP", "INTJ", "PRED", "COMP"})
# A word added by hand is a headword in its own right wherever it occurs
# (часы is counted as часы, not as a plural of час).
OVERRIDE_ORIGIN = "overrides-ru.txt"

# A lemma all of whose forms are shared with other lemmas (данный, every form
# of which is also a participle of дать) has no unambiguous weight; it still
# takes this fraction of the strongest candidate's weight when a form is split.
UNSEEN_SHARE = 0.1


class Lemmatiser:
    def __init__(self, lexicon: Lexicon, az: Az, hunspell: Hunspell):
        self.lexicon = lexicon
        self.az = az
        self.hunspell = hunspell

    def prepare(self, forms: Iterable[str]) -> None:
        forms = sorted(set(forms))
        self.az.analyse(forms)
        self.hunspell.analyse(forms)

    def candidates(self, form: str) -> tuple[str, ...]:
        lemma_of = self.lexicon.lemma_of
        if self.lexicon.origin.get(lemma_of(form) or "") == OVERRIDE_ORIGIN:
            return (lemma_of(form),)
        result = self.az[form]
        dictionary = result.analyses if result.source == "dict" else ()
        for a in dictionary:
            if a.headword and a.pos in OWN_LEMMA_POS:
                own = lemma_of(a.form)
                if own is not None:
                    return (own,)
        found = set()
        for a in dictionary:
            lemma = lemma_of(a.form if a.headword else a.lemma)
            if lemma is not None:
                found.add(lemma)
        for stem in self.hunspell[form]:
            lemma = lemma_of(stem)
            if lemma is not None:
                found.add(lemma)
        itself = lemma_of(form)
        if itself is not None:
            found.add(itself)
        return tuple(sorted(found))


def lemma_frequencies(groups: list[Group], lemmatiser: Lemmatiser) -> list[dict[str, float]]:
    """Per group, each lemma's relative frequency (share of the group's
    running text, or of its word list)."""
    candidates = {}
    for group in groups:
        for form in group.counts:
            if form not in candidates:
                candidates[form] = lemmatiser.candidates(form)

    weight: dict[str, float] = defaultdict(float)
    for group in groups:
        for form in sorted(group.counts):
            lemmas = candidates[form]
            if len(lemmas) == 1:
                weight[lemmas[0]] += group.weight * group.relative(group.counts[form])

    result = []
    for group in groups:
        freq: dict[str, float] = defaultdict(float)
        for form in sorted(group.counts):
            lemmas = candidates[form]
            if not lemmas:
                continue
            share = group.relative(group.counts[form])
            shares = [weight.get(lemma, 0.0) for lemma in lemmas]
            strongest = max(shares)
            if strongest == 0.0:
                shares = [1.0] * len(lemmas)
            else:
                shares = [w if w > 0.0 else UNSEEN_SHARE * strongest for w in shares]
            total = sum(shares)
            for lemma, part in zip(lemmas, shares):
                freq[lemma] += share * part / total
        result.append(dict(freq))
    return result

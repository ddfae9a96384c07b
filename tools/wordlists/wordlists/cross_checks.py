"""Checking the extracted lists against what the detector makes of them.

Two checks turn measured detector failures into list changes:

- Frequent Russian forms that the detector would not restore. The detector
  recognises inflected forms through stems and ending heuristics, which miss
  suppletive and irregular forms (мне, нас, тебя, могут, хочет) and forms
  whose last letter sits on a punctuation key of the English layout (всех,
  свою: the х of [ and the ю of . read as punctuation after все and сво-
  unless the whole form is listed). Every such form among the most frequent
  forms of the subtitle list is listed itself, ranked by its own frequency.
- Rare Russian words that make frequent English words look Russian. An
  English word typed on the Russian layout (the → еру) is left alone when
  the Russian list accepts it, and a correctly typed English word missing
  from the English list is converted to Russian when its conversion is
  accepted. When every listed word that lets such a conversion through is
  far rarer in Russian than the English word is in English (their ranks
  differ by more than a fixed ratio), those words are dropped: еру is
  accepted through ерзать, ша (if) and шу are listed interjections.

The subtitle list and the English frequency lists are the evidence; the
fortune texts the detector is measured on serve only to measure.
"""

from __future__ import annotations

import dataclasses
from typing import Iterable

from .detector_model import PUNCTUATION_KEY_LETTERS, ListModel, qwerty_typing, russian_typing
from .morphology import Az
from .russian_sources import Group, mean_log_frequency
from .text import fold_yo

# Forms this far down the subtitle list (of 10,000) are considered.
FREQUENT_FORM_RANKS = 10_000
# A listed Russian word is dropped for an English word typed on the wrong
# layout when its rank exceeds the English word's rank times this ratio.
COLLISION_RANK_RATIO = 20
# English words this far down the English frequency ranking are weighed.
COLLISION_ENGLISH_WORDS = 20_000
# A two-letter form is added only when its lemma is among this many first.
SHORT_FORM_LEMMA_RANKS = 1_000
# Keys that end an English word in text and carry a Russian letter: an
# English word followed by one of them (it. and n. typed as шею and тю) reads
# as a listed Russian word that ends in that letter.
TRAILING_PUNCTUATION_KEYS = ".,;"
# Two-letter words ranked beyond this are interjections, note names and
# abbreviations (ша, шу, ку, ре, ми, тю); each makes a two-key Latin token
# (an initial with its full stop, an abbreviation) read as Russian.
TWO_LETTER_MAX_RANK = 5_000
# Forms cut short by the tail test are added for lemmas within this rank.
TAIL_FORM_LEMMA_RANKS = 10_000
# Word classes az marks on names and abbreviations: no form added here is
# one (common names come in as lemmas of their own, russian_names.py).
_NAME_GRAMMEMES = ("Name", "Surn", "Patr", "Geox", "Orgn", "Abbr", "Trad", "Erro", "Dist")


@dataclasses.dataclass(frozen=True)
class AddedForm:
    form: str  # as the list spells it (with ё where az has it)
    subtitle_rank: int
    score: float
    reason: str


@dataclasses.dataclass(frozen=True)
class Drop:
    word: str
    rank: int  # in the list before the drop
    english: str
    english_rank: int
    typed: str  # the English word typed on the Russian layout


def _dictionary_spelling(az: Az, form: str) -> str | None:
    """The form as OpenCorpora spells it (ё restored), when az knows it as a
    common word; None for names, abbreviations and unknown words."""
    result = az[form]
    if result.source != "dict":
        return None
    spellings = sorted({a.form for a in result.analyses
                        if fold_yo(a.form) == fold_yo(form)
                        and not any(g in a.tag for g in _NAME_GRAMMEMES)})
    if not spellings:
        return None
    # az restores ё (ее is её), but a form that is a spelling of its own
    # stays as it is (самое, not the rare самоё).
    return form if form in spellings else spellings[0]


def _inflects_listed_lemma(az: Az, spelling: str, model: ListModel,
                           limit: int | None = None) -> bool:
    """Whether az reads the form as an inflected form (not a headword) of a
    listed lemma, ranked within limit when one is given."""
    for a in az[spelling].analyses:
        if a.headword or any(g in a.tag for g in _NAME_GRAMMEMES):
            continue
        rank = model.ranks.get(a.lemma) or model.ranks.get(fold_yo(a.lemma))
        if rank and (limit is None or rank <= limit):
            return True
    return False


def form_score(form: str, groups: list[Group]) -> float:
    """A form's own score on the scale of the lemma scores (weighted mean
    of log relative frequencies; both spellings of a word with ё count)."""
    return mean_log_frequency({form, fold_yo(form)}, groups)


def missed_frequent_forms(model: ListModel, subtitles: Group, groups: list[Group], az: Az,
                          english: set[str]) -> list[AddedForm]:
    """Frequent subtitle forms the detector would not restore from their
    English-layout typing, and which listing the form itself would fix."""
    ordered = sorted(subtitles.counts, key=lambda f: (-subtitles.counts[f], f))
    added: list[AddedForm] = []
    seen: set[str] = set()
    az.analyse(ordered[:FREQUENT_FORM_RANKS])
    for rank, form in enumerate(ordered[:FREQUENT_FORM_RANKS], 1):
        if len(form) < 2:
            continue
        spelling = _dictionary_spelling(az, form)
        if spelling is None or spelling in seen:
            continue
        seen.add(spelling)
        if qwerty_typing(spelling) in english or model.restores(spelling, english):
            continue
        # Every listed two-letter word makes a two-key Latin token (an
        # abbreviation, an initial) read as Russian: only forms of the most
        # frequent lemmas qualify.
        limit = SHORT_FORM_LEMMA_RANKS if len(spelling) <= 2 else None
        if not _inflects_listed_lemma(az, spelling, model, limit):
            continue
        reason = "last letter read as punctuation" if model.has(spelling) else "not recognised"
        added.append(AddedForm(spelling, rank, form_score(spelling, groups), reason))
    return added


def cut_tail_forms(model: ListModel, web: Group, groups: list[Group], az: Az, english: set[str],
                   known: set[str]) -> list[AddedForm]:
    """Forms of frequent lemmas on the web word list that the detector would
    not restore, beyond the subtitle list's reach. Most are recognised but
    cut short: their last letter (х, ю, ж, б, э, ъ, ё) sits on a punctuation
    key and the rest is a word (чужих read as чужи and [, красивую as
    красиву and .), since no dictionary form of theirs is within reach of
    the tail test; adjective and noun forms in -их, -ых, -ах, -ую, -ою are the
    bulk. The others are not recognised at all: pronoun and irregular forms
    (нею, собою) and forms whose stem is too short for the stem test (иные,
    иных: the junk ин is not listed). Listing the form itself fixes both."""
    added: list[AddedForm] = []
    for form in sorted(web.counts):
        if len(form) < 3 or form in known:
            continue
        typed = qwerty_typing(form)
        if typed in english or model.restores(form, english):
            continue
        if form[-1] in PUNCTUATION_KEY_LETTERS and typed[:-1] in english:
            continue  # an English word and punctuation, listed or not
        if az[form].source != "dict" or \
                not _inflects_listed_lemma(az, form, model, TAIL_FORM_LEMMA_RANKS):
            continue
        reason = "last letter read as punctuation" if model.has(form) else "not recognised"
        added.append(AddedForm(form, 0, form_score(form, groups), reason))
    return added


def collision_drops(model: ListModel, english_ranked: Iterable[str], protected: set[str],
                    ratio: int = COLLISION_RANK_RATIO,
                    limit: int = COLLISION_ENGLISH_WORDS) -> tuple[list[Drop], list[Drop]]:
    """Drops from model the rare Russian words through which a frequent
    English word, typed on the Russian layout, reads as Russian. Returns the
    drops and the collisions left (a culprit too frequent to drop)."""
    drops: list[Drop] = []
    kept: list[Drop] = []
    for english_rank, word in enumerate(english_ranked, 1):
        if english_rank > limit:
            break
        tokens = [word] if len(word) > 1 else []
        tokens += [word + key for key in TRAILING_PUNCTUATION_KEYS]
        for token in tokens:
            typed = russian_typing(token)
            if token == word or len(token) == 2:
                culprits = model.sources(typed)
            else:
                # A longer word with a punctuation key after it reads as
                # Russian only when the whole reading is listed.
                culprits = {typed} if typed in model else set()
            if not culprits:
                continue
            ranks = {c: model.ranks[c] for c in culprits}
            if min(ranks.values()) > ratio * english_rank and not culprits & protected:
                for culprit in sorted(culprits):
                    drops.append(Drop(culprit, ranks[culprit], token, english_rank, typed))
                    model.remove(culprit)
            else:
                first = min(culprits, key=lambda c: ranks[c])
                kept.append(Drop(first, ranks[first], token, english_rank, typed))
    return drops, kept


def rare_two_letter_words(lines: list[str], limit: int = TWO_LETTER_MAX_RANK) -> list[str]:
    return [w for rank, w in enumerate(lines, 1) if len(w) == 2 and rank > limit]

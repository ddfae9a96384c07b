"""Common Russian proper names: first names, surnames and place names.

Russian text is full of them (Москва, Геннадий, Шекспир), and one typed on
the English layout is restored only when the list knows it. The sources
give no headwords for them (hunspell-ru's lower-case entries and az's
headword test leave names out), so they come from az: every form of the
subtitle and web word lists is analysed capitalised, and a reading that az
tags as a first name, surname, patronymic or place name counts the form
for that name's nominative, unless the form is also a common word (тома,
света, голов are forms of том, свет, голова before they are names). A name
is listed, in lower case like every other word, when enough of its forms
are on those lists: a name on the web list in one form only is as often a
rare family name or a common word read as a name. The fortune texts the
detector is measured on are no evidence.
"""

from __future__ import annotations

import dataclasses
from collections import defaultdict

from .morphology import Az
from .russian_sources import Group, mean_log_frequency
from .text import is_russian_word

NAME_GRAMMEMES = ("Name", "Surn", "Patr", "Geox")
EVIDENCE_GROUPS = ("subtitles", "web")
# Distinct forms of a name on the subtitle and web lists needed to list it.
MIN_NAME_FORMS = 3
# Shorter names (Ян, Ия) would make two-key Latin tokens read as Russian.
MIN_NAME_LETTERS = 3


@dataclasses.dataclass(frozen=True)
class Name:
    word: str  # lower case, as az spells the nominative (with ё)
    forms: tuple[str, ...]  # its forms on the evidence lists
    score: float  # on the scale of the lemma scores, the fortunes left out


def capitalised(form: str) -> str:
    return form[:1].upper() + form[1:]


def common_names(groups: list[Group], az: Az, known: set[str],
                 min_forms: int = MIN_NAME_FORMS) -> list[Name]:
    """Names with at least min_forms forms on the evidence lists that are
    not known words already; most frequent first."""
    evidence = [g for g in groups if g.name in EVIDENCE_GROUPS]
    forms = sorted({f for g in evidence for f in g.counts})
    az.analyse(forms)
    az.analyse(capitalised(f) for f in forms)
    by_name: dict[str, set[str]] = defaultdict(set)
    for form in forms:
        if az[form].source == "dict":
            continue  # a common word first
        result = az[capitalised(form)]
        if result.source != "dict":
            continue
        for a in result.analyses:
            if any(g in a.tag for g in NAME_GRAMMEMES):
                by_name[a.lemma].add(form)
    # A form read as two names (Джима: Джим's genitive, or a name Джима)
    # belongs to the one with more forms; the other is not listed.
    form_of: dict[str, str] = {}
    for word, found in sorted(by_name.items(), key=lambda item: (-len(item[1]), item[0])):
        for form in found:
            form_of.setdefault(form, word)
    names = []
    for word, found in sorted(by_name.items()):
        if len(word) < MIN_NAME_LETTERS or not is_russian_word(word) or word in known:
            continue
        if form_of.get(word, word) != word:
            continue
        if len(found) < min_forms:
            continue
        names.append(Name(word, tuple(sorted(found)), name_score(found, groups)))
    names.sort(key=lambda n: (-n.score, n.word))
    return names


def name_score(forms: set[str], groups: list[Group]) -> float:
    """The weighted mean of log relative frequencies over every group but
    the fortunes, the name's forms counted together."""
    return mean_log_frequency(forms, [g for g in groups if g.name != "fiction"])

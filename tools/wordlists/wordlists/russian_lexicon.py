"""The Russian lemma inventory: which words may appear in ru_freq.txt.

The words come from hunspell-ru's ru_RU.dic. That dictionary also holds
irregular and stray inflected forms (люди, шла, лиц, тем) and participles;
the OpenCorpora dictionary in az tells dictionary headwords apart from them.

Spelling with ё: a headword keeps its ё, and its spelling with е is listed
right after it (its "twin"), because typists mostly write е. The detector
folds a typed ё to е before a second lookup, so a listed е spelling makes
both spellings known; the ё spelling is still needed where the detector
compares exactly (a word ending in ё typed on the grave-accent key).
"""

from __future__ import annotations

import dataclasses
from pathlib import Path

from .morphology import Az
from .text import fold_yo, is_russian_word

# The only one-letter Russian words the lists may hold: the detector converts
# the matching one-letter QWERTY words (f, d, j, r, c, z, b, e) on its own,
# and any other one-letter entry would make a stray key look Russian.
ONE_LETTER_WORDS = frozenset("иваксуоя")


def hunspell_entries(dic: Path) -> list[str]:
    """The lower-case Russian words of a hunspell .dic file, flags removed."""
    words = set()
    lines = dic.read_text(encoding="utf-8").splitlines()
    for line in lines[1:]:
        word = line.split("/", 1)[0].strip()
        if is_russian_word(word):
            words.add(word)
    return sorted(words)


@dataclasses.dataclass
class Lexicon:
    lemmas: set[str] = dataclasses.field(default_factory=set)
    # The е spelling listed right after a headword spelled with ё.
    twins: dict[str, str] = dataclasses.field(default_factory=dict)
    # Any spelling -> the headword it stands for.
    canonical: dict[str, str] = dataclasses.field(default_factory=dict)
    origin: dict[str, str] = dataclasses.field(default_factory=dict)
    rejected: dict[str, str] = dataclasses.field(default_factory=dict)

    def lemma_of(self, spelling: str) -> str | None:
        lemma = self.canonical.get(spelling, spelling)
        return lemma if lemma in self.lemmas else None

    def add(self, word: str, origin: str) -> None:
        if word not in self.lemmas:
            self.lemmas.add(word)
            self.origin[word] = origin
            self.canonical[word] = word

    def link_twins(self, az: Az) -> None:
        """Pair every headword spelled with ё with its е spelling, unless
        OpenCorpora knows both spellings as headwords of their own (небо
        beside нёбо)."""
        self.twins.clear()
        for lemma in sorted(self.lemmas):
            if "ё" not in lemma:
                continue
            twin = fold_yo(lemma)
            if twin in self.lemmas and _is_exact_headword(az, twin) and \
                    _is_exact_headword(az, lemma):
                continue
            if twin in self.lemmas:
                self.lemmas.discard(twin)
                self.origin.pop(twin, None)
            self.twins[lemma] = twin
            self.canonical[twin] = lemma


def _is_exact_headword(az: Az, word: str) -> bool:
    return any(a.headword and a.form == word for a in az[word].analyses)


def _describe(az: Az, word: str) -> str:
    result = az[word]
    tags = sorted({a.tag for a in result.analyses})
    return f"{result.source}: " + ("; ".join(tags[:3]) if tags else "no analysis")


def build_lexicon(entries: list[str], az: Az) -> Lexicon:
    az.analyse(entries)
    listed = set(entries)
    lexicon = Lexicon()
    for word in entries:
        if len(word) == 1 and word not in ONE_LETTER_WORDS:
            lexicon.rejected[word] = "one-letter word"
            continue
        result = az[word]
        if result.source == "guess":
            # Unknown to OpenCorpora: trust hunspell's entry when one of the
            # suffix predictor's best guesses also reads it as a headword.
            if any(a.headword and a.form == word for a in result.analyses):
                lexicon.add(word, "hunspell (form guessed)")
            else:
                lexicon.rejected[word] = _describe(az, word)
            continue
        headwords = [a.form for a in result.analyses
                     if a.headword and fold_yo(a.form) == fold_yo(word)]
        if word in headwords or ("ё" in word and headwords):
            lexicon.add(word, "hunspell")
        elif headwords:
            # An е spelling of a headword with ё (еще for ещё).
            spelled = sorted(headwords)[0]
            lexicon.add(spelled, "hunspell" if spelled in listed else "hunspell, ё from az")
        else:
            lexicon.rejected[word] = _describe(az, word)
    lexicon.link_twins(az)
    return lexicon


# Headwords that hunspell-ru accepts but does not store as entries of their
# own: it derives просто, конечно and нужно from adjectives by affix rules,
# and OpenCorpora keeps some lexemes apart (the parenthetical значит, the
# pronoun некоторые). With corpus evidence they become lemmas of their own.
# Only word classes that do not inflect qualify (plus pronouns and
# numerals); nouns come in through the overrides file, since a rare noun
# headword is too often a form of a common one (парка, риска, семью).
CORPUS_HEADWORD_POS = frozenset({"ADVB", "PRED", "PRCL", "CONJ", "PREP", "INTJ", "NPRO", "NUMR"})
# The form must be attested by at least this many groups other than the web
# word list (which also holds typos and rare forms)...
CORPUS_HEADWORD_MIN_GROUPS = 2
# ...and, where az knows how often each reading occurs in tagged text, the
# headword reading must have at least this share: значит qualifies, может
# does not (95 % of its uses are the verb form).
CORPUS_HEADWORD_MIN_SHARE = 0.25


def _headword_share(analyses, spelling: str) -> float:
    total = sum(a.score for a in analyses)
    if total <= 0.0 or len({a.score for a in analyses}) == 1:
        return 1.0  # no tagged-text evidence either way
    own = sum(a.score for a in analyses
              if a.headword and a.form == spelling and a.pos in CORPUS_HEADWORD_POS)
    return own / total


def add_corpus_headwords(lexicon: Lexicon, az: Az, hunspell, groups) -> list[str]:
    """Adds headwords with corpus evidence that the inventory lacks; az and
    hunspell must already have analysed every form of the groups."""
    evidence_groups = [g for g in groups if g.name != "web"]
    forms = sorted({form for g in evidence_groups for form in g.counts})
    added = []
    for form in forms:
        if len(form) == 1 or lexicon.lemma_of(form) is not None or not hunspell[form]:
            continue
        result = az[form]
        if result.source != "dict":
            continue
        spellings = sorted({a.form for a in result.analyses
                            if a.headword and a.pos in CORPUS_HEADWORD_POS
                            and fold_yo(a.form) == fold_yo(form)})
        if not spellings or lexicon.lemma_of(spellings[0]) is not None:
            continue
        if sum(1 for g in evidence_groups if g.attests(form)) < CORPUS_HEADWORD_MIN_GROUPS:
            continue
        if _headword_share(result.analyses, spellings[0]) < CORPUS_HEADWORD_MIN_SHARE:
            continue
        lexicon.add(spellings[0], "corpus headword (az)")
        added.append(spellings[0])
    lexicon.link_twins(az)
    return added

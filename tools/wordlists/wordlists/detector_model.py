"""A model of how the program reads the lists, for the pipeline's checks.

The detector accepts a Russian word when it is listed, listed with ё
written as е, shares a Snowball stem of three or more letters with a listed
word, or when the ending and consonant heuristics lead back to a listed
dictionary form; English words only by the first and third tests. This
module repeats those tests (with the same Snowball library, through ctypes)
and, unlike the program, says which listed words made a word acceptable, so
that the pipeline can weigh a listed word against the words of the other
language it lets through. It also repeats the test that decides whether
the last letter of a word typed on the English layout, when it sits on a
punctuation key (б ю ж э х ъ ё), is a letter or punctuation, and the fuzzy
search (one letter added, replaced or removed) that the detector tries on
longer Latin words.
"""

from __future__ import annotations

import ctypes
import ctypes.util
from collections import defaultdict
from typing import Iterable

# The keys of the English layout and the Russian letters on them.
_QWERTY = "qwertyuiop[]asdfghjkl;'zxcvbnm,.`"
_JCUKEN = "йцукенгшщзхъфывапролджэячсмитьбюё"
TO_RUSSIAN = dict(zip(_QWERTY, _JCUKEN))
TO_QWERTY = dict(zip(_JCUKEN, _QWERTY))
# Russian letters typed with a punctuation key of the English layout.
PUNCTUATION_KEY_LETTERS = frozenset("хъжэбюё")

RU_WORD_ENDINGS = (
    "нул нула нули нуло ал ала али ало ел ела ели ело ил ила или ило ял яла яли яло ает яет "
    "ует ёт ет аю яю ую жу шу чу щу у ают яют уют аешь яешь уешь ешь ишь ай яй уй ь и ите ешь "
    "ишь ая яя ого его ому ему ой ей ий ый ые ие ых их ом ем ам ям ов ев ах ях ами ями").split()
RU_VERB_ENDINGS = "ть ать ять ить еть уть нуть овать зать сать".split()
# The endings by their last letter, in their order (the lookup is hot in
# the fuzzy search).
_ENDINGS_BY_LAST: dict[str, list[str]] = defaultdict(list)
for _ending in RU_WORD_ENDINGS:
    _ENDINGS_BY_LAST[_ending[-1]].append(_ending)
CONSONANT_ALTERNATIONS = {
    "ж": ("з", "г", "д"), "ш": ("с", "х"), "ч": ("к", "ц"), "щ": ("ст", "ск"),
    "з": ("ж",), "г": ("ж",), "д": ("ж",), "с": ("ш",), "к": ("ч",), "ц": ("ч",),
}
LEMMA_SUFFIXES = (
    ("аю", ("ать",)), ("яю", ("ять",)), ("ую", ("овать", "евать", "ть")), ("ью", ("ья", "ь")),
    ("ию", ("ия", "ий")), ("ю", ("ить", "еть", "ать", "ять", "ть", "я")), ("б", ("ба", "бы")),
    ("ж", ("жа", "жи")), ("э", ()),
)
# Words the detector takes as Russian whatever the list says.
RU_EXTRA_WORDS = frozenset("об идя чо оке во со ко надо".split())
PUNCTUATION_RANK_RATIO = 20
RU_ALPHABET = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
# Latin words this long are converted when one edit of their Russian reading
# is accepted.
MIN_FUZZY_LETTERS = 6


def russian_typing(word: str) -> str:
    """What typing word's keys gives on the Russian layout (a–z and the
    punctuation keys that carry letters; anything else stays)."""
    return "".join(TO_RUSSIAN.get(c, c) for c in word)


def qwerty_typing(word: str) -> str:
    return "".join(TO_QWERTY.get(c, c) for c in word)


class Stemmer:
    """Snowball's libstemmer, the library the program links natively."""

    def __init__(self, lang: str):
        name = ctypes.util.find_library("stemmer") or "libstemmer.so.0d"
        lib = ctypes.CDLL(name)
        lib.sb_stemmer_new.restype = ctypes.c_void_p
        lib.sb_stemmer_new.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        lib.sb_stemmer_stem.restype = ctypes.POINTER(ctypes.c_ubyte)
        lib.sb_stemmer_stem.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.sb_stemmer_length.restype = ctypes.c_int
        lib.sb_stemmer_length.argtypes = [ctypes.c_void_p]
        algorithm = {"ru": b"russian", "en": b"english"}[lang]
        self._lib = lib
        self._stemmer = lib.sb_stemmer_new(algorithm, b"UTF_8")
        if not self._stemmer:
            raise SystemExit(f"libstemmer has no {algorithm.decode()} stemmer")
        self._cache: dict[str, str] = {}

    def __call__(self, word: str) -> str:
        stem = self._cache.get(word)
        if stem is None:
            data = word.encode("utf-8")
            out = self._lib.sb_stemmer_stem(self._stemmer, data, len(data))
            length = self._lib.sb_stemmer_length(self._stemmer)
            stem = bytes(out[:length]).decode("utf-8")
            self._cache[word] = stem
        return stem


def alternate_consonants(stem: str) -> list[str]:
    if len(stem) < 2:
        return [stem]
    result = [stem]
    result += [stem[:-1] + alt for alt in CONSONANT_ALTERNATIONS.get(stem[-1], ())]
    return result


class ListModel:
    """One language's list as the program loads it."""

    def __init__(self, lang: str, lines: Iterable[str], stemmer: Stemmer | None = None):
        self.lang = lang
        self.stem = stemmer or Stemmer(lang)
        self.ranks: dict[str, int] = {}
        self.by_stem: dict[str, set[str]] = defaultdict(set)
        for word in lines:
            self.add(word)

    def add(self, word: str) -> None:
        if word in self.ranks:
            return
        self.ranks[word] = len(self.ranks) + 1
        stem = self.stem(word)
        if stem:
            self.by_stem[stem].add(word)

    def remove(self, word: str) -> None:
        if self.ranks.pop(word, None) is None:
            return
        stem = self.stem(word)
        entries = self.by_stem.get(stem)
        if entries is not None:
            entries.discard(word)
            if not entries:
                del self.by_stem[stem]

    def __contains__(self, word: str) -> bool:
        return word in self.ranks

    def has(self, word: str) -> bool:
        return bool(self.sources(word, first_only=True))

    def sources(self, word: str, first_only: bool = False) -> set[str]:
        """The listed words through which the program accepts word (empty:
        not accepted). Without first_only every way is collected, since a
        word stays accepted while any of them is listed."""
        found: set[str] = set()
        w = word.lower()
        if w in self.ranks:
            found.add(w)
            if first_only:
                return found
        if self.lang == "ru" and "ё" in w and w.replace("ё", "е") in self.ranks:
            found.add(w.replace("ё", "е"))
            if first_only:
                return found
        stem = self.stem(w)
        if len(stem) >= 3 and stem in self.by_stem:
            found |= self.by_stem[stem]
            if first_only:
                return found
        if self.lang != "ru":
            return found
        for ending in _ENDINGS_BY_LAST.get(w[-1:], ()):
            if not w.endswith(ending) or len(w) - len(ending) < 2:
                continue
            for v in alternate_consonants(w[:-len(ending)]):
                for candidate in [v + e for e in RU_VERB_ENDINGS] + [v, v + "а", v + "о", v + "ь",
                                                                      v + "ка"]:
                    if candidate in self.ranks:
                        found.add(candidate)
                        if first_only:
                            return found
        return found

    def fuzzy_has(self, word: str) -> bool:
        """Whether a word one letter added, replaced or removed away is
        accepted."""
        w = word.lower()
        for i in range(len(w) + 1):
            head, tail = w[:i], w[i:]
            for letter in RU_ALPHABET:
                if self.has(head + letter + tail):
                    return True
                if tail and letter != tail[0] and self.has(head + letter + tail[1:]):
                    return True
            if tail and self.has(head + tail[1:]):
                return True
        return False

    def converts_english(self, word: str) -> bool:
        """Whether the detector would convert a correctly typed English word
        of three or more letters (a-z) that the English list lacks: its
        Russian-layout reading is accepted, or, for a long word, one edit of
        it is."""
        typed = russian_typing(word.lower())
        return self.has(typed) or typed in RU_EXTRA_WORDS or (
            len(word) >= MIN_FUZZY_LETTERS and self.fuzzy_has(typed))

    def threatens_english(self, word: str, english_rank: int) -> bool:
        """Whether listing an English word protects it at no greater cost:
        the detector would convert it when unlisted, and its Russian-layout
        reading is not a listed Russian word ranked as high as the English
        word (tot is ещё spelled еще: listing tot would stop ещё typed on
        the English layout from coming back)."""
        rank = self.ranks.get(russian_typing(word.lower()))
        if rank is not None and rank <= english_rank:
            return False
        return self.converts_english(word)

    def lemma_rank(self, word: str) -> int:
        w = word.lower()
        if w in self.ranks:
            return self.ranks[w]
        best = 0
        for ending, replacements in LEMMA_SUFFIXES:
            if not w.endswith(ending) or len(w) - len(ending) < 2:
                continue
            for replacement in replacements:
                r = self.ranks.get(w[:-len(ending)] + replacement, 0)
                if r and (best == 0 or r < best):
                    best = r
        return best

    def tail_is_punctuation(self, full: str, prefix: str) -> bool:
        if full.lower() in self.ranks:
            return False
        r = self.lemma_rank(full)
        if r == 0:
            return True
        p = self.ranks.get(prefix.lower(), 0)
        return p != 0 and p * PUNCTUATION_RANK_RATIO < r

    def restores(self, form: str, english: set[str]) -> bool:
        """Whether a Russian form of two or more letters, typed on the
        English layout, comes back whole (fuzzy matching aside): the
        letters-only part of the detector's Latin path."""
        typed = qwerty_typing(form)
        if len(form) > 2 and form[-1] in PUNCTUATION_KEY_LETTERS:
            prefix = form[:-1]
            tail_is_punctuation = self.tail_is_punctuation(form, prefix)
            if self.has(prefix) and tail_is_punctuation:
                return False  # the last letter is taken for punctuation
            if typed[:-1] in english and (tail_is_punctuation or not self.has(form)):
                return False  # an English word followed by punctuation
        if typed in english:
            return False
        return self.has(form) or form in RU_EXTRA_WORDS

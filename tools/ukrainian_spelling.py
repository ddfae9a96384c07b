"""Ukrainian spelling facts shared by the tools that read Ukrainian text
(the word lists, the character model and the accuracy tool).

Letters. The Ukrainian alphabet has 33 letters: the Russian ones without
ё ъ ы э, with ґ є і ї. A word holding ё ъ ы or э is not Ukrainian; a word
holding ґ є і or ї is not Russian.

Apostrophe. It stands inside a word, between a consonant and я ю є or ї
(м'ясо, п'ять, з'їзд, об'єкт, В'ячеслав), to say that the vowel is
pronounced with й after a hard consonant. Sources write it three ways:
U+0027 (the typewriter apostrophe: the ispell-uk lists, hunspell-uk and the
Windows Ukrainian layouts' apostrophe key), U+2019 (the typographic
apostrophe that editors put in) and U+02BC (the modifier letter apostrophe,
the character Ukrainian orthography recommends). hunspell-uk's affix file
folds U+2019 and U+02BC to U+0027 (its ICONV lines); so does this module,
between two letters only, where the character cannot be a closing quote:
U+0027 is the one spelling of the apostrophe in the lists and models.

The checks below are facts of the spelling, not of any text: the tests hold
them against the ispell-uk word list, where the few exceptions are French
names (д'Артаньян), Irish ones (О'Ніл) and the odd slip of the list itself.
"""

from __future__ import annotations

import re

UKRAINIAN_LETTERS = "абвгґдеєжзиіїйклмнопрстуфхцчшщьюя"
# Letters of one of the two languages only.
RUSSIAN_ONLY_LETTERS = "ёъыэ"
UKRAINIAN_ONLY_LETTERS = "ґєії"
# Vowel letters; after the apostrophe come only the iotated ones.
VOWELS = "аеєиіїоуюя"
IOTATED_VOWELS = "яюєї"

# The words of one letter: conjunctions, prepositions, particles, the
# pronoun я and the verb є. Other single letters in dictionaries are
# abbreviations (т for тонна, м for метр), not words one types alone.
ONE_LETTER_WORDS = frozenset("а б в ж з і й о у я є".split())

APOSTROPHE = "'"  # U+0027: the one spelling in the lists and models
APOSTROPHE_VARIANTS = "\u2019\u02bc"  # RIGHT SINGLE QUOTATION MARK, MODIFIER LETTER APOSTROPHE
ALL_APOSTROPHES = APOSTROPHE + APOSTROPHE_VARIANTS

# Stress marks and soft hyphens sit inside words in typeset text; they are
# not part of the spelling.
_INVISIBLE = dict.fromkeys(map(ord, "\u0301\u0300\u00ad\u200b\u2011"), None)
_CYRILLIC = "а-яёґєіїў"
# A variant apostrophe between two letters of any Cyrillic word.
_INNER_VARIANT = re.compile(
    f"(?<=[{_CYRILLIC}])[{APOSTROPHE_VARIANTS}](?=[{_CYRILLIC}])", re.IGNORECASE)
# Maximal runs of Cyrillic letters, apostrophes inside; the runs that hold a
# letter outside the Ukrainian alphabet are not Ukrainian words.
_CYRILLIC_RUN = re.compile(f"[{_CYRILLIC}]+(?:'[{_CYRILLIC}]+)*")
_UKRAINIAN_WORD = re.compile(f"[{UKRAINIAN_LETTERS}]+(?:'[{UKRAINIAN_LETTERS}]+)*")


def normalise_apostrophes(text: str) -> str:
    """text with every apostrophe between two Cyrillic letters written as
    U+0027; quotes and apostrophes elsewhere stay."""
    return _INNER_VARIANT.sub(APOSTROPHE, text)


def normalise(text: str) -> str:
    """Lower case, stress marks and soft hyphens dropped, apostrophes inside
    words folded to U+0027."""
    return normalise_apostrophes(text.translate(_INVISIBLE)).lower()


def ukrainian_words(text: str) -> list[str]:
    """The Ukrainian words of a text, lower-cased: maximal runs of Cyrillic
    letters (with apostrophes inside) made of Ukrainian letters only. A
    hyphen, like any other non-letter, ends a word, as it does when typing;
    a run with a Russian-only letter (объект) is skipped whole rather than
    cut into pieces that look Ukrainian."""
    return [w for w in _CYRILLIC_RUN.findall(normalise(text)) if _UKRAINIAN_WORD.fullmatch(w)]


def is_ukrainian_word(word: str) -> bool:
    return bool(word) and _UKRAINIAN_WORD.fullmatch(word) is not None


def is_ukrainian_letter(c: str) -> bool:
    return len(c) == 1 and c.lower() in UKRAINIAN_LETTERS


def spelling_faults(word: str) -> list[str]:
    """What in a lower-case word breaks Ukrainian spelling (empty: nothing).

    - a letter outside the Ukrainian alphabet (ё ъ ы э, Latin letters);
    - an apostrophe not between a consonant and я ю є ї;
    - ї after a consonant: ї is always й + і, so it starts a word or
      follows a vowel, the apostrophe, ь (Ананьїв, ескадрильї) or й at a
      morpheme's edge (найїдкіший, Майї);
    - ь after a vowel, or at the start of a word.
    """
    faults = []
    if any(c not in UKRAINIAN_LETTERS and c != APOSTROPHE for c in word):
        faults.append("letter outside the Ukrainian alphabet")
    for i, c in enumerate(word):
        before = word[i - 1] if i > 0 else ""
        after = word[i + 1] if i + 1 < len(word) else ""
        if c == APOSTROPHE:
            if not before or before in VOWELS or before in "ь'" or not after \
                    or after not in IOTATED_VOWELS:
                faults.append("apostrophe not between a consonant and я ю є ї")
        elif c == "ї" and before and before not in VOWELS and before not in "йь'":
            faults.append("ї after a consonant")
        elif c == "ь" and (not before or before in VOWELS):
            faults.append("ь after a vowel or at the start")
    return faults


def language_by_letters(word: str) -> str | None:
    """"uk" for a word holding a Ukrainian-only letter, "ru" for one holding
    a Russian-only letter, None for neither (or both: no word of either
    language)."""
    lower = word.lower()
    uk = any(c in UKRAINIAN_ONLY_LETTERS for c in lower)
    ru = any(c in RUSSIAN_ONLY_LETTERS for c in lower)
    if uk == ru:
        return None
    return "uk" if uk else "ru"

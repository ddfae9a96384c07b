"""Tokenising text into lower-case Russian or English words."""

from __future__ import annotations

import re
from collections import Counter
from typing import Iterable

# Stress marks and soft hyphens sit inside words in dictionaries and
# typeset documentation; they are not part of the spelling.
_INVISIBLE = dict.fromkeys(map(ord, "\u0301\u0300\u00ad\u200b\u2011"), None)
_RUSSIAN_WORD = re.compile(r"[а-яё]+")
_ENGLISH_WORD = re.compile(r"[a-z]+(?:'[a-z]+)*")


def normalise(text: str) -> str:
    return text.translate(_INVISIBLE).lower()


def russian_words(text: str) -> list[str]:
    """Maximal runs of Russian letters; a hyphen, like any other
    non-letter, ends a word, as it does when typing."""
    return _RUSSIAN_WORD.findall(normalise(text))


def english_words(text: str) -> list[str]:
    """Runs of a–z, with apostrophes inside a word kept (don't, it's)."""
    return _ENGLISH_WORD.findall(text.replace("\u2019", "'").lower())


def count_words(texts: Iterable[str], tokenise=russian_words) -> Counter:
    counts: Counter = Counter()
    for text in texts:
        counts.update(tokenise(text))
    return counts


def fold_yo(word: str) -> str:
    return word.replace("ё", "е")


def is_russian_word(word: str) -> bool:
    return bool(word) and _RUSSIAN_WORD.fullmatch(word) is not None

"""The longer English list (en_words.txt): the SCOWL words, capitalised
words, names and abbreviations up to size 50 (the candidates of the
frequency list) that en_freq.txt leaves out and that the detector would
read as Russian, in lower case, sorted.

The frequency list holds the 10,000 most common words, which the dictionary
rules weigh against Russian. The rest are rare enough that a Russian word
typed on the wrong layout is the likelier reading of their letters in
Russian text (ye is ну); the detector reads them only among English words,
where such a word stays English. Only a word whose Russian-layout reading
the detector accepts as Russian, alone or before a punctuation key that
types a Russian letter (the full stop's key is ю), is ever at risk there,
so only those are listed: most words' readings are nobody's Russian.
"""

from __future__ import annotations

from .detector_model import ListModel, russian_typing
from .english import NAME_KINDS, SCOWL_MAX_SIZE, _WORD, scowl_words
from .inputs import Inputs

# The Russian letters on the punctuation keys that may follow a word.
PUNCTUATION_KEY_LETTERS = "юбжэхъё"


def read_as_russian(russian: ListModel, word: str) -> bool:
    """Whether the detector accepts the Russian-layout reading of a word
    typed on the English layout, alone or with a punctuation key after it."""
    typed = russian_typing(word)
    return russian.has(typed) or any(russian.has(typed + letter)
                                     for letter in PUNCTUATION_KEY_LETTERS)


def english_words(inputs: Inputs, frequent: list[str], russian: ListModel) -> list[str]:
    """The sorted list: SCOWL's words up to SCOWL_MAX_SIZE, lower-cased,
    a-z only, without the words of the frequency list, that read as
    Russian."""
    scowl = inputs.scowl_dir
    words = {w for w in scowl_words(scowl, ("english-words", "american-words"))
             if _WORD.fullmatch(w)}
    words |= {w.lower() for w in scowl_words(scowl, NAME_KINDS) if _WORD.fullmatch(w.lower())}
    return sorted(w for w in words - set(frequent) if read_as_russian(russian, w))

"""The longer English list (en_words.txt): every SCOWL word, capitalised
word, name and abbreviation up to size 50 (the candidates of the frequency
list) that en_freq.txt leaves out, in lower case, sorted.

The frequency list holds the 10,000 most common words, which the dictionary
rules weigh against Russian. The rest (ye, keg, dyer, nez) are rare enough
that a Russian word typed on the wrong layout is the likelier reading of
their letters in Russian text (ye is ну); the detector reads them only
among English words, where such a word stays English. Nothing is ranked
and nothing is filtered by its Russian reading: the context decides.
"""

from __future__ import annotations

from .english import NAME_KINDS, SCOWL_MAX_SIZE, _WORD, scowl_words
from .inputs import Inputs


def english_words(inputs: Inputs, frequent: list[str]) -> list[str]:
    """The sorted list: SCOWL's words up to SCOWL_MAX_SIZE, lower-cased,
    a-z only, without the words of the frequency list."""
    scowl = inputs.scowl_dir
    words = {w for w in scowl_words(scowl, ("english-words", "american-words"))
             if _WORD.fullmatch(w)}
    words |= {w.lower() for w in scowl_words(scowl, NAME_KINDS) if _WORD.fullmatch(w.lower())}
    return sorted(words - set(frequent))

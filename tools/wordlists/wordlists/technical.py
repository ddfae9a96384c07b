"""The technical Latin tokens: names of programs, protocols, formats and
acronyms (gtk, ntp, uefi, dconf) that a programmer or an administrator types
inside Russian text. The detector leaves a listed token as typed.

Sources, all general reference data about computing that Debian ships:
- dict-vera: the headwords of V.E.R.A., a dictionary of computer acronyms;
- dict-foldoc: the headwords of FOLDOC, a dictionary of computing;
- bash-completion: the names of the commands it completes.

A token is kept when it is a run of a-z letters of at least MIN_LETTERS and
its Russian-layout reading is neither a word of the Russian list nor one of
the frequent Russian forms of the subtitle list (dfc, read вас, stays out:
typed in Russian text, it is вас typed on the wrong layout far more often
than an acronym).
"""

from __future__ import annotations

import re
from pathlib import Path

from .detector_model import russian_typing
from .inputs import Inputs
from .text import fold_yo

TECHNICAL_PACKAGES = ("dict-vera", "dict-foldoc", "bash-completion")

# Shorter tokens read as too many short Russian words that the lists leave
# out (a two-letter token's reading is often an interjection or a
# syllable), and two capitals are read as an acronym anyway.
MIN_LETTERS = 3

_TOKEN = re.compile(r"[a-z]+")


def _dict_headwords(index: Path) -> set[str]:
    """The headwords of a dictd index (headword, offset, length per line);
    the 00database entries are the dictionary's own metadata."""
    words = set()
    for line in index.read_text(encoding="utf-8", errors="replace").splitlines():
        word = line.split("\t", 1)[0].strip().lower()
        if not word.startswith("00database"):
            words.add(word)
    return words


def _completed_commands(folder: Path) -> set[str]:
    """The commands bash-completion completes: its file names, a leading
    underscore (a completion shadowed by the command's own) taken off."""
    return {p.name.lstrip("_").lower() for p in folder.iterdir()}


def source_tokens(inputs: Inputs) -> dict[str, set[str]]:
    """Each source's candidate tokens, before any filter."""
    return {
        "dict-vera": _dict_headwords(
            inputs.package("dict-vera") / "usr/share/dictd/vera.index"),
        "dict-foldoc": _dict_headwords(
            inputs.package("dict-foldoc") / "usr/share/dictd/foldoc.index"),
        "bash-completion": _completed_commands(
            inputs.package("bash-completion") / "usr/share/bash-completion/completions"),
    }


def technical_tokens(sources: dict[str, set[str]], russian: list[str],
                     frequent_forms: set[str]) -> tuple[list[str], dict[str, int]]:
    """The sorted list and how many candidates each filter took out."""
    russian_words = set(russian) | {fold_yo(w) for w in russian}
    frequent = {fold_yo(w) for w in frequent_forms}
    dropped = {"shape": 0, "short": 0, "russian reading": 0, "frequent russian reading": 0}
    kept = set()
    for token in set().union(*sources.values()):
        if not _TOKEN.fullmatch(token):
            dropped["shape"] += 1
        elif len(token) < MIN_LETTERS:
            dropped["short"] += 1
        elif fold_yo(russian_typing(token)) in russian_words:
            dropped["russian reading"] += 1
        elif fold_yo(russian_typing(token)) in frequent:
            dropped["frequent russian reading"] += 1
        else:
            kept.add(token)
    return sorted(kept), dropped

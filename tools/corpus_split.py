"""Which part of a development corpus builds and tunes, and which only measures.

The texts the detection is measured on (Debian's fortunes-ru, the English
fortunes and the Russian manual pages) are also texts the character models
and the frequency lists are made from, and the ones rules and thresholds are
tried on. A figure measured on text that built the program says how well it
remembers that text, not how well it reads new text. So each corpus is cut
in two, once and for all, by a stable hash:

- a fortune (the text between two % lines) by the hash of its own text, so
  that a fortune found in two files falls on the same side both times;
- a manual page, whole, by the hash of its path under the language's manual
  folder (man1/ls.1.gz): a page's sentences repeat each other too much to
  be split apart.

The tuning part feeds tools/charmodel and the frequency counts of
tools/wordlists, and is the part to look at while trying a rule; the
measuring part feeds only tools/accuracy's published figures. Changing the
share or the hash moves texts between the parts: the models and lists must
then be made again and the figures measured again.
"""

from __future__ import annotations

import hashlib

# Out of every 100 hash values, how many fall in the measuring part.
MEASURING_SHARE = 50
TUNING = "tuning"
MEASURING = "measuring"
PARTS = (TUNING, MEASURING)


def part_of(key: str) -> str:
    digest = hashlib.sha256(key.encode("utf-8", errors="surrogateescape")).digest()
    return MEASURING if int.from_bytes(digest[:4], "big") % 100 < MEASURING_SHARE else TUNING


def fortune_key(fortune: str) -> str:
    """A fortune's text without the white space around it and its lines'
    trailing white space, so that a copy that differs only in those falls
    on the same side."""
    return "\n".join(line.rstrip() for line in fortune.strip().split("\n"))


def split_fortunes(text: str) -> list[str]:
    """The fortunes of a fortune file: the text between lines that are a
    single %."""
    fortunes, current = [], []
    for line in text.split("\n"):
        if line == "%":
            fortunes.append("\n".join(current))
            current = []
        else:
            current.append(line)
    fortunes.append("\n".join(current))
    return [f for f in fortunes if f.strip()]


def fortunes_of_part(text: str, part: str) -> list[str]:
    """The fortunes of a fortune file that belong to the part ("tuning" or
    "measuring"; None or "all" keeps them all)."""
    fortunes = split_fortunes(text)
    if part in (None, "all"):
        return fortunes
    return [f for f in fortunes if part_of("fortune:" + fortune_key(f)) == part]


def manual_page_in_part(relative_path: str, part: str | None) -> bool:
    """Whether a manual page, named by its path under the language's manual
    folder (man1/ls.1.gz), belongs to the part (None or "all": every page)."""
    if part in (None, "all"):
        return True
    return part_of("manpage:" + relative_path.replace("\\", "/")) == part

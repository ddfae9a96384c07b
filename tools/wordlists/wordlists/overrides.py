"""Hand-made corrections to the extracted lists, one word per line with the
reason for it, so that every departure from the sources stays reviewable.

    + word  reason   add a word the sources lack
    - word  reason   drop a word the sources give

A later measuring step (the detector run over real text) is expected to add
lines here; the reason should say what was measured.
"""

from __future__ import annotations

import dataclasses
from pathlib import Path


@dataclasses.dataclass(frozen=True)
class Override:
    action: str  # "+" or "-"
    word: str
    reason: str
    line: int


def read_overrides(path: Path) -> list[Override]:
    if not path.is_file():
        return []
    result = []
    seen: dict[str, int] = {}
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        fields = line.split(None, 2)
        if len(fields) < 3 or fields[0] not in ("+", "-"):
            raise SystemExit(f"{path}:{number}: expected '+ word reason' or '- word reason'")
        action, word, reason = fields
        word = word.lower()
        if word in seen:
            raise SystemExit(f"{path}:{number}: {word} already overridden on line {seen[word]}")
        seen[word] = number
        result.append(Override(action, word, reason, number))
    return result


def additions(overrides: list[Override]) -> list[str]:
    return [o.word for o in overrides if o.action == "+"]


def removals(overrides: list[Override]) -> set[str]:
    return {o.word for o in overrides if o.action == "-"}

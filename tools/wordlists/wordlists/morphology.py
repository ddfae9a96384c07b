"""Russian morphology from two analysers: az (OpenCorpora) and hunspell -s.

Both are slow enough that their answers are cached per word in the work
folder; a cache is thrown away when the analyser, its data or the pipeline
script that drives it changes.
"""

from __future__ import annotations

import dataclasses
import hashlib
import subprocess
from pathlib import Path
from typing import Iterable

from .inputs import TOOL_DIR, Inputs

AZ_SCRIPT = TOOL_DIR / "az_parse.js"


@dataclasses.dataclass(frozen=True)
class Analysis:
    form: str  # the word as the dictionary spells it (az restores ё)
    tag: str
    lemma: str
    lemma_tag: str
    headword: bool  # the form is itself a dictionary headword
    score: float  # az's estimate of the analysis's likelihood

    @property
    def pos(self) -> str:
        return self.tag.split(",", 1)[0].split(" ", 1)[0]


@dataclasses.dataclass(frozen=True)
class AzResult:
    source: str  # "dict", "guess" or "none"
    analyses: tuple[Analysis, ...]


def _parse_az_line(line: str) -> tuple[str, AzResult]:
    word, source, rest = (line.rstrip("\n").split("\t") + ["", ""])[:3]
    analyses = []
    for item in rest.split(";") if rest else []:
        form, tag, lemma, lemma_tag, headword, score = item.split("|")
        analyses.append(Analysis(form, tag, lemma, lemma_tag, headword == "1", float(score)))
    return word, AzResult(source, tuple(analyses))


class _Cache:
    """Word -> raw answer line, stored as a TSV file with a stamp."""

    def __init__(self, path: Path, stamp: str):
        self.path = path
        self.stamp_path = path.with_suffix(".stamp")
        self.lines: dict[str, str] = {}
        if self.path.is_file() and self.stamp_path.is_file() and \
                self.stamp_path.read_text() == stamp:
            for line in self.path.read_text(encoding="utf-8").splitlines():
                self.lines[line.split("\t", 1)[0]] = line
        else:
            self.path.write_text("", encoding="utf-8")
            self.stamp_path.write_text(stamp)

    def missing(self, words: Iterable[str]) -> list[str]:
        return sorted(w for w in set(words) if w not in self.lines)

    def add(self, lines: Iterable[str]) -> None:
        new = [line for line in lines if line]
        with self.path.open("a", encoding="utf-8") as f:
            for line in new:
                f.write(line + "\n")
                self.lines[line.split("\t", 1)[0]] = line


def _digest(*parts: str | bytes) -> str:
    h = hashlib.sha256()
    for part in parts:
        h.update(part if isinstance(part, bytes) else part.encode())
        h.update(b"\0")
    return h.hexdigest()


class Az:
    def __init__(self, inputs: Inputs):
        self.package = inputs.npm("az")
        stamp = _digest(inputs.version_of("az"), AZ_SCRIPT.read_bytes())
        self.cache = _Cache(inputs.work / "az.tsv", stamp)
        self.results: dict[str, AzResult] = {}

    def analyse(self, words: Iterable[str]) -> None:
        """Analyse words not yet known. Words missing from the dictionary get
        the suffix predictors' guesses, marked as such."""
        words = list(words)
        todo = self.cache.missing(words)
        if todo:
            args = ["node", str(AZ_SCRIPT), str(self.package), "--predict"]
            out = subprocess.run(args, input="\n".join(todo) + "\n", capture_output=True,
                                 text=True, check=True).stdout
            self.cache.add(out.splitlines())
        for w in words:
            if w not in self.results and w in self.cache.lines:
                self.results[w] = _parse_az_line(self.cache.lines[w])[1]

    def __getitem__(self, word: str) -> AzResult:
        return self.results.get(word, AzResult("none", ()))


class Paradigms:
    """How many distinct forms each headword's lexeme has in OpenCorpora (0:
    not a dictionary headword)."""

    def __init__(self, inputs: Inputs):
        self.package = inputs.npm("az")
        stamp = _digest(inputs.version_of("az"), AZ_SCRIPT.read_bytes())
        self.cache = _Cache(inputs.work / "paradigms.tsv", stamp)

    def sizes(self, words: Iterable[str]) -> dict[str, int]:
        words = list(words)
        todo = self.cache.missing(words)
        if todo:
            out = subprocess.run(["node", str(AZ_SCRIPT), str(self.package), "--paradigms"],
                                 input="\n".join(todo) + "\n", capture_output=True, text=True,
                                 check=True).stdout
            self.cache.add(out.splitlines())
        result = {}
        for w in words:
            fields = self.cache.lines.get(w, w + "\t0").split("\t")
            result[w] = int(fields[1]) if len(fields) > 1 and fields[1].isdigit() else 0
        return result


class Hunspell:
    """Stems from hunspell -s: the dictionary entries a form derives from."""

    def __init__(self, inputs: Inputs, dic: Path | None = None, package: str = "hunspell-ru",
                 cache_name: str = "hunspell.tsv"):
        """By default the Russian dictionary; dic, package and cache_name
        name another language's."""
        self.dic = dic or inputs.hunspell_dic
        tool = subprocess.run(["hunspell", "-v"], capture_output=True, text=True).stdout
        stamp = _digest(inputs.version_of(package), tool.splitlines()[0] if tool else "")
        self.cache = _Cache(inputs.work / cache_name, stamp)
        self.stems: dict[str, tuple[str, ...]] = {}

    def analyse(self, words: Iterable[str]) -> None:
        words = list(words)
        todo = self.cache.missing(words)
        if todo:
            out = subprocess.run(
                ["hunspell", "-d", str(self.dic.with_suffix("")), "-s", "-i", "utf-8"],
                input="\n".join(todo) + "\n", capture_output=True, text=True, check=True).stdout
            lines = []
            for block in out.split("\n\n"):
                rows = [r.split() for r in block.splitlines() if r.strip()]
                if not rows:
                    continue
                word = rows[0][0]
                stems = sorted({r[1] for r in rows if len(r) > 1 and r[0] == word})
                lines.append("\t".join([word] + stems))
            self.cache.add(lines)
            # A word hunspell split or skipped still gets an (empty) answer.
            self.cache.add(w for w in todo if w not in self.cache.lines)
        for w in words:
            if w not in self.stems:
                fields = self.cache.lines.get(w, w).split("\t")
                self.stems[w] = tuple(f for f in fields[1:] if f)

    def __getitem__(self, word: str) -> tuple[str, ...]:
        return self.stems.get(word, ())

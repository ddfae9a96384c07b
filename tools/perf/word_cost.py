#!/usr/bin/env python3
"""What a word costs tavo-fix, in instructions counted by callgrind.

Takes the first words of the texts tools/accuracy measures (Debian's
fortunes-ru and English fortunes, read the same way, whole: a cost is no
accuracy figure, so both parts of tools/corpus_split.py serve) and the same
words typed on the wrong layout (letters only, as accuracy's letters model
types them), runs tavo-fix under callgrind on empty input and on each of the
four texts, and prints per text the instructions per word:

    (instructions on the text - instructions on empty input) / words

where the words are those of accuracy's word buffer rules (word_spans). The
whole path is counted: reading, splitting, the word decision and writing;
start-up is what the empty run subtracts. Instruction counts, unlike times,
do not depend on the machine's load, so two runs of the same program give
the same figures.

Nothing is built: give a tavo-fix built with the release preset. The
callgrind output files are kept with --out (for callgrind_annotate
--inclusive=yes). Only the Python 3 standard library and valgrind are used.

    tools/perf/word_cost.py --tavo-fix build/release/tools/tavo_fix/tavo-fix
        [--words 20000] [--strict] [--out DIR] [--json FILE]
"""

from __future__ import annotations

import argparse
import json
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "accuracy"))
import accuracy  # noqa: E402  (the texts are prepared exactly as it prepares them)

TOTALS = re.compile(r"^(?:summary|totals):\s*(\d+)", re.MULTILINE)


def first_words(text: str, words: int) -> tuple[str, int]:
    """The first whole lines of text that hold at least words words, and how
    many words they hold."""
    lines = []
    count = 0
    for line in text.split("\n"):
        if count >= words:
            break
        lines.append(line)
        count += len(accuracy.word_spans(line))
    return "\n".join(lines) + "\n", count


def texts(words: int) -> list[tuple[str, str, int]]:
    """(name, text, words) of the four texts: each language as written and as
    typed on the wrong layout."""
    tables = accuracy.key_tables()
    out = []
    for lang, (name, _, folder, _) in accuracy.LANGUAGES.items():
        corpus, _, _ = accuracy.read_corpus(folder, "all")
        original, _ = first_words(corpus, words)
        mistyped = accuracy.mistype(original, tables[f"{lang}/letters"])
        for label, text in ((name, original), (f"{name} mistyped", mistyped)):
            count = sum(len(accuracy.word_spans(line)) for line in text.split("\n"))
            out.append((label, text, count))
    return out


def instructions(program: Path, options: list[str], text: str, out_file: Path) -> int:
    """Instructions tavo-fix executes on text, as callgrind counts them."""
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}",
                    str(program)] + options,
                   input=text.encode("utf-8", errors="surrogateescape"), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    match = TOTALS.search(out_file.read_text(errors="replace"))
    if not match:
        sys.exit(f"no instruction total in {out_file}")
    return int(match.group(1))


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tavo-fix", type=Path, required=True, help="the program to measure")
    parser.add_argument("--words", type=int, default=20000,
                        help="words taken from the start of each text (default 20000)")
    parser.add_argument("--strict", action="store_true", help="measure -strict-detection")
    parser.add_argument("--out", type=Path, help="keep the callgrind files in this folder")
    parser.add_argument("--json", type=Path, help="also write the figures to this file")
    args = parser.parse_args()
    if shutil.which("valgrind") is None:
        sys.exit("valgrind is needed")
    if not args.tavo_fix.is_file():
        sys.exit(f"{args.tavo_fix} does not exist")
    options = ["-strict-detection"] if args.strict else []
    if args.strict:
        # The dictionary rules' buffer ends words where accuracy's strict run does.
        accuracy.APOSTROPHE_IN_WORDS = False
        accuracy.KEPT_PUNCT.discard("/")

    with tempfile.TemporaryDirectory() as scratch:
        folder = args.out or Path(scratch)
        folder.mkdir(parents=True, exist_ok=True)
        empty = instructions(args.tavo_fix, options, "", folder / "callgrind.empty")
        print(f"tavo-fix {args.tavo_fix}{' -strict-detection' if args.strict else ''}")
        print(f"empty input: {empty:,} instructions")
        figures = {"strict": args.strict, "empty": empty, "texts": {}}
        for index, (name, text, words) in enumerate(texts(args.words)):
            out_file = folder / f"callgrind.{index}.{name.replace(' ', '_').lower()}"
            total = instructions(args.tavo_fix, options, text, out_file)
            per_word = (total - empty) / words
            print(f"{name:>18}: {words:>6} words, {total:>14,} instructions, "
                  f"{per_word:>9,.0f} per word")
            figures["texts"][name] = {"words": words, "instructions": total,
                                      "per_word": round(per_word, 1)}
    if args.json:
        args.json.write_text(json.dumps(figures, indent=1) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()

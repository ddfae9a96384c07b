#!/usr/bin/env python3
"""The peak resident memory of tavo-fix, on empty input and on the texts
tools/perf/word_cost.py prepares.

Runs a given tavo-fix on empty input and on each of the four texts (the
first words of Debian's fortunes-ru and English fortunes, as written and as
typed on the wrong layout, given on standard input as word_cost.py gives
them) and prints the peak resident set of each run in KiB and MiB: the
median of --runs runs, with the smallest and largest.

Two things would make the figure depend on what ran before rather than on
the program:

- The peak a parent process reads from its child's resource usage includes
  the parent's own peak: Linux carries the high-water mark of the process
  that forks over the exec. Python's is several times tavo-fix's, so each
  run goes through GNU time (/usr/bin/time, Debian's package "time"), a
  small program that reports its child's peak.
- The pages of tavo-fix that a run finds in the page cache are mapped in
  blocks (the kernel maps neighbouring cached pages with the one a run
  touches), and how a file came into the cache decides how large they are:
  a program just written by the linker showed half as much again resident
  as the same file read from disk. So the program's pages are first written
  out and dropped from the cache, then one run on empty input reads them in
  as a first start does, and only the runs after it are measured.

Nothing is built: give a tavo-fix built with the release preset (linked
statically). Only the Python 3 standard library and GNU time are used.

    tools/perf/peak_memory.py --tavo-fix build/release/tools/tavo_fix/tavo-fix
        [--words 20000] [--strict] [--runs 3] [--json FILE]
"""

from __future__ import annotations

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import word_cost  # noqa: E402  (the same texts, prepared the same way)

GNU_TIME = Path("/usr/bin/time")


def drop_from_page_cache(program: Path) -> None:
    """Writes out the program's pages and drops them from the page cache, so
    that the next run reads them from the file as a first start does."""
    fd = os.open(program, os.O_RDONLY)
    try:
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)


def peak_kib(program: Path, options: list[str], text: str) -> int:
    """The peak resident set of one run of the program on text, in KiB."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".rss") as report:
        subprocess.run([str(GNU_TIME), "-f", "%M", "-o", report.name, str(program)] + options,
                       input=text.encode("utf-8", errors="surrogateescape"), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # GNU time writes a line of its own above the figure when the
        # program ends with a signal or a non-zero status; check=True has
        # stopped that already.
        return int(report.read().split()[-1])


def measure(program: Path, options: list[str], text: str, runs: int) -> dict:
    peaks = sorted(peak_kib(program, options, text) for _ in range(runs))
    return {"median_kib": int(statistics.median(peaks)), "min_kib": peaks[0],
            "max_kib": peaks[-1]}


def line(name: str, words: int | None, figures: dict) -> str:
    count = f"{words:>6} words" if words is not None else " " * 12
    return (f"{name:>18}: {count}  {figures['median_kib']:>6} KiB "
            f"({figures['median_kib'] / 1024:5.2f} MiB), runs {figures['min_kib']}"
            f"..{figures['max_kib']} KiB")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tavo-fix", type=Path, required=True, help="the program to measure")
    parser.add_argument("--words", type=int, default=20000,
                        help="words taken from the start of each text (default 20000)")
    parser.add_argument("--strict", action="store_true", help="measure -strict-detection")
    parser.add_argument("--runs", type=int, default=3,
                        help="runs per text; the median is reported (default 3)")
    parser.add_argument("--json", type=Path, help="also write the figures to this file")
    args = parser.parse_args()
    if not GNU_TIME.is_file():
        sys.exit(f"{GNU_TIME} (GNU time, Debian's package time) is needed")
    if not args.tavo_fix.is_file():
        sys.exit(f"{args.tavo_fix} does not exist")
    if args.runs < 1:
        sys.exit("--runs must be at least 1")
    options = ["-strict-detection"] if args.strict else []
    if args.strict:
        # Words counted as word_cost.py counts them for this option.
        word_cost.accuracy.APOSTROPHE_IN_WORDS = False
        word_cost.accuracy.KEPT_PUNCT.discard("/")

    drop_from_page_cache(args.tavo_fix)
    peak_kib(args.tavo_fix, options, "")
    print(f"tavo-fix {args.tavo_fix}{' -strict-detection' if args.strict else ''}, "
          f"peak resident memory, median of {args.runs} runs")
    empty = measure(args.tavo_fix, options, "", args.runs)
    print(line("empty input", None, empty))
    figures = {"strict": args.strict, "runs": args.runs, "empty": empty, "texts": {}}
    for name, text, words in word_cost.texts(args.words):
        result = measure(args.tavo_fix, options, text, args.runs)
        print(line(name, words, result))
        figures["texts"][name] = {"words": words, **result}
    if args.json:
        args.json.write_text(json.dumps(figures, indent=1) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()

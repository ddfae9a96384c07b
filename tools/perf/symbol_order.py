#!/usr/bin/env python3
"""Writes the functions tavo-fix runs, for the linker to place side by side.

The kernel maps a program's code in blocks of neighbouring pages around the
one a run touches, so code that runs is resident with everything linked
near it. In the order the libraries come, the few hundred functions that
start tavo-fix and repair a text lie spread over nearly all of its code;
listed in tools/perf/tavo_fix_symbol_order.txt, they are placed together by
the release build (ld.lld --symbol-ordering-file; see
tools/tavo_fix/CMakeLists.txt), and the blocks they fill are few.

This runs a given tavo-fix under callgrind on empty input and on the four
texts tools/perf/word_cost.py prepares, in both detection modes, and writes
the names of the functions that ran (as the linker knows them): first those
that run on empty input, then the rest, each part sorted by name so that the
list changes only where the code does. A list older than the code only
places less together: the linker skips names it no longer finds. Run it
again when tools/perf/peak_memory.py shows more resident on empty input
after a change of code.

Give a tavo-fix built with the release preset; only the Python 3 standard
library and valgrind are used.

    tools/perf/symbol_order.py --tavo-fix build/release/tools/tavo_fix/tavo-fix
        [--words 2000] [--out tools/perf/tavo_fix_symbol_order.txt]
"""

from __future__ import annotations

import argparse
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import word_cost  # noqa: E402  (the same texts, prepared the same way)

DEFAULT_OUT = Path(__file__).resolve().parent / "tavo_fix_symbol_order.txt"
# fn= and cfn= lines name a function the first time with its number.
FUNCTION = re.compile(r"^c?fn=\(\d+\) (\S+)", re.MULTILINE)
HEADER = ("# Functions tavo-fix runs, placed together by the release link; written by\n"
          "# tools/perf/symbol_order.py, which says how to bring it up to date.\n")


def functions_run(program: Path, options: list[str], text: str, scratch: Path) -> set[str]:
    out_file = scratch / "callgrind.out"
    subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no",
                    f"--callgrind-out-file={out_file}", str(program)] + options,
                   input=text.encode("utf-8", errors="surrogateescape"), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # name'2 is callgrind's name for a recursive call's level.
    names = {name.split("'")[0] for name in FUNCTION.findall(out_file.read_text(errors="replace"))}
    # Callgrind's names for what has no symbol.
    return {name for name in names if not name.startswith(("0x", "(below"))}


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tavo-fix", type=Path, required=True, help="the program to run")
    parser.add_argument("--words", type=int, default=2000,
                        help="words taken from the start of each text (default 2000)")
    parser.add_argument("--out", type=Path, default=DEFAULT_OUT, help="the list to write")
    args = parser.parse_args()
    if shutil.which("valgrind") is None:
        sys.exit("valgrind is needed")
    if not args.tavo_fix.is_file():
        sys.exit(f"{args.tavo_fix} does not exist")

    texts = [text for _, text, _ in word_cost.texts(args.words)]
    with tempfile.TemporaryDirectory() as scratch:
        start: set[str] = set()
        rest: set[str] = set()
        for options in ([], ["-strict-detection"]):
            start |= functions_run(args.tavo_fix, options, "", Path(scratch))
            for text in texts:
                rest |= functions_run(args.tavo_fix, options, text, Path(scratch))
    names = sorted(start) + sorted(rest - start)
    args.out.write_text(HEADER + "".join(f"{name}\n" for name in names), encoding="utf-8")
    print(f"{args.out}: {len(names)} functions, {len(start)} of them run on empty input")


if __name__ == "__main__":
    main()

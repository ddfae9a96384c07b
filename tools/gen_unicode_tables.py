#!/usr/bin/env python3
"""Generates unicode/unicode_tables.h and unicode/unicode_tables.cpp from the
Unicode Character Database.

Usage: python3 tools/gen_unicode_tables.py [--ucd-dir DIR] [--output-dir DIR]

The database folder defaults to /usr/share/unicode (Debian's unicode-data
package); the output folder defaults to unicode/ of this repository. Only
Unicode 15.0.0 data is accepted, so that the tables agree with the ICU
version the tests compare them against. The output depends on nothing but
the data files: the same data always gives byte-identical sources.
"""

import argparse
import os
import re
import sys

UNICODE_VERSION = "15.0.0"
MAX_CODE_POINT = 0x10FFFF

# Below this limit every lookup is one array access. 0x800 covers every code
# point that UTF-8 writes in one or two bytes: ASCII, Latin-1, Greek and the
# Cyrillic blocks, which are on the per-keystroke path.
DIRECT_LIMIT = 0x800

# Property bits, in the order of the generated enum.
PROPERTIES = [
    ("kWhiteSpace", "White_Space"),
    ("kLetter", "general category L"),
    ("kDecimalDigit", "general category Nd"),
    ("kPunct", "general category P"),
    ("kGraphic", "general category L, M, N, P, S, or U+0020"),
    ("kLatin", "Script=Latin"),
    ("kCyrillic", "Script=Cyrillic"),
]
BIT = {name: 1 << i for i, (name, _) in enumerate(PROPERTIES)}

MAX_FULL_LOWER = 3

DATA_FILES = ["UnicodeData.txt", "PropList.txt", "Scripts.txt", "CaseFolding.txt",
              "SpecialCasing.txt"]


class DataError(Exception):
    pass


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


def data_rows(lines):
    """Yields the semicolon-separated fields of every non-comment line."""
    for line in lines:
        line = line.split("#", 1)[0].strip()
        if line:
            yield [field.strip() for field in line.split(";")]


def parse_range(text):
    if ".." in text:
        lo, hi = text.split("..")
        return int(lo, 16), int(hi, 16)
    cp = int(text, 16)
    return cp, cp


def check_header_version(name, lines):
    # The first line of these files names the file with its version, e.g.
    # "# PropList-15.0.0.txt".
    stem = name[:-len(".txt")]
    expected = "# %s-%s.txt" % (stem, UNICODE_VERSION)
    if not lines or lines[0].strip() != expected:
        found = lines[0].strip() if lines else "(empty file)"
        raise DataError("%s: expected header %r, found %r" % (name, expected, found))


def check_unicode_data_version(assigned):
    # UnicodeData.txt carries no version line. U+1E030 (MODIFIER LETTER
    # CYRILLIC SMALL A) was added in 15.0 and U+2FFC in 15.1, so the pair pins
    # the file to 15.0.
    if 0x1E030 not in assigned:
        raise DataError("UnicodeData.txt: U+1E030 missing, data older than Unicode 15.0")
    if 0x2FFC in assigned:
        raise DataError("UnicodeData.txt: U+2FFC present, data newer than Unicode 15.0")


def parse_unicode_data(lines):
    """Returns (general category per code point, simple lower-case map)."""
    category = {}
    lower = {}
    range_start = None
    for fields in data_rows(lines):
        cp = int(fields[0], 16)
        name, gc = fields[1], fields[2]
        if name.endswith(", First>"):
            range_start = cp
            continue
        if name.endswith(", Last>"):
            if range_start is None:
                raise DataError("UnicodeData.txt: range end U+%04X without start" % cp)
            for c in range(range_start, cp + 1):
                category[c] = gc
            range_start = None
            continue
        category[cp] = gc
        if fields[13]:
            lower[cp] = int(fields[13], 16)
    return category, lower


def parse_white_space(lines):
    result = set()
    for fields in data_rows(lines):
        if fields[1] == "White_Space":
            lo, hi = parse_range(fields[0])
            result.update(range(lo, hi + 1))
    return result


def parse_scripts(lines, wanted):
    result = {script: set() for script in wanted}
    for fields in data_rows(lines):
        if fields[1] in result:
            lo, hi = parse_range(fields[0])
            result[fields[1]].update(range(lo, hi + 1))
    return result


def parse_simple_folding(lines):
    folding = {}
    for fields in data_rows(lines):
        if fields[1] in ("C", "S"):
            folding[int(fields[0], 16)] = int(fields[2], 16)
    return folding


def parse_unconditional_lower(lines):
    """Full lower-case mappings of the SpecialCasing rows without condition."""
    result = {}
    for fields in data_rows(lines):
        # code; lower; title; upper; [condition_list;]
        condition = fields[4] if len(fields) > 4 else ""
        if condition:
            continue
        result[int(fields[0], 16)] = [int(x, 16) for x in fields[1].split()]
    return result


def property_bits(cp, category, white_space, scripts):
    gc = category.get(cp, "Cn")
    bits = 0
    if cp in white_space:
        bits |= BIT["kWhiteSpace"]
    if gc[0] == "L":
        bits |= BIT["kLetter"]
    if gc == "Nd":
        bits |= BIT["kDecimalDigit"]
    if gc[0] == "P":
        bits |= BIT["kPunct"]
    if gc[0] in "LMNPS" or cp == 0x20:
        bits |= BIT["kGraphic"]
    if cp in scripts["Latin"]:
        bits |= BIT["kLatin"]
    if cp in scripts["Cyrillic"]:
        bits |= BIT["kCyrillic"]
    return bits


def property_runs(bits, start):
    """(first code point, bits) for each run of equal bits from start on."""
    runs = []
    for cp in range(start, MAX_CODE_POINT + 1):
        if not runs or runs[-1][1] != bits[cp]:
            runs.append((cp, bits[cp]))
    return runs


def case_ranges(mapping, start):
    """Compresses {code point: mapped} (code points >= start) into ranges of
    (first, last, delta, stride). Stride 2 covers alternating upper/lower
    pairs: first, first+2, ... map by delta and the code points between them
    map to themselves."""
    deltas = {cp: to - cp for cp, to in mapping.items() if cp >= start and to != cp}
    points = sorted(deltas)
    ranges = []
    i = 0
    while i < len(points):
        first = points[i]
        delta = deltas[first]

        def run_length(stride):
            n = 1
            while True:
                nxt = first + n * stride
                if deltas.get(nxt) != delta:
                    return n
                if stride == 2 and (nxt - 1) in deltas:
                    return n
                n += 1

        n1, n2 = run_length(1), run_length(2)
        stride, n = (2, n2) if n2 > n1 else (1, n1)
        ranges.append((first, first + (n - 1) * stride, delta, stride))
        i = points.index(first + (n - 1) * stride, i) + 1
    return ranges


def direct_deltas(mapping, name):
    deltas = []
    for cp in range(DIRECT_LIMIT):
        delta = mapping.get(cp, cp) - cp
        if not -0x8000 <= delta <= 0x7FFF:
            raise DataError("%s delta of U+%04X does not fit 16 bits" % (name, cp))
        deltas.append(delta)
    return deltas


def full_lower_exceptions(special, lower):
    rows = []
    for cp in sorted(special):
        mapped = special[cp]
        if mapped == [lower.get(cp, cp)]:
            continue
        if len(mapped) > MAX_FULL_LOWER:
            raise DataError("full lower case of U+%04X has %d code points" % (cp, len(mapped)))
        rows.append((cp, mapped))
    return rows


def format_list(items, per_line, indent="    "):
    lines = []
    for i in range(0, len(items), per_line):
        lines.append(indent + ", ".join(items[i:i + per_line]) + ",")
    return "\n".join(lines)


def hex_cp(cp):
    return "0x%04X" % cp


BANNER = """\
// Generated by tools/gen_unicode_tables.py from the Unicode Character
// Database {version} (UnicodeData.txt, PropList.txt, Scripts.txt,
// CaseFolding.txt, SpecialCasing.txt). Do not edit: regenerate with
//   python3 tools/gen_unicode_tables.py [--ucd-dir DIR]
// (the database folder defaults to /usr/share/unicode).
"""


def render_header(counts):
    enum_lines = "\n".join(
        "  %s = 1u << %d,  // %s" % (name, i, desc) for i, (name, desc) in enumerate(PROPERTIES))
    return BANNER.format(version=UNICODE_VERSION) + """\
// Private to tavo_unicode: the lookups in unicode.cpp are the interface.
// clang-format off
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo::unicode::tables {

inline constexpr char kUnicodeVersion[] = "%(version)s";

enum PropertyBit : std::uint8_t {
%(enum)s
};

// Code points below kDirectLimit are looked up in the kDirect arrays, all
// others in the runs and ranges, which start at kDirectLimit.
inline constexpr char32_t kDirectLimit = 0x%(direct)X;

// Properties of code point c < kDirectLimit.
extern const std::uint8_t kDirectProperties[kDirectLimit];

// Runs of equal properties from kDirectLimit to U+10FFFF, each
// (first code point << 8 | property bits), sorted; a run lasts until the next.
inline constexpr std::size_t kPropertyRunCount = %(runs)d;
extern const std::uint32_t kPropertyRuns[kPropertyRunCount];

// Mapping by a delta: c maps to c + delta.
extern const std::int16_t kDirectLowerDelta[kDirectLimit];
extern const std::int16_t kDirectFoldDelta[kDirectLimit];

// Code points first, first + stride, ... last map to code point + delta;
// with stride 2 the code points between them map to themselves. Sorted,
// disjoint, all at or above kDirectLimit.
struct CaseRange {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint32_t stride;
};

inline constexpr std::size_t kLowerRangeCount = %(lower)d;
extern const CaseRange kLowerRanges[kLowerRangeCount];
inline constexpr std::size_t kFoldRangeCount = %(fold)d;
extern const CaseRange kFoldRanges[kFoldRangeCount];

// Code points whose full lower-case mapping is not their simple one.
inline constexpr std::size_t kMaxFullLower = %(maxfull)d;
struct FullLower {
  char32_t cp;
  std::uint32_t length;
  char32_t mapped[kMaxFullLower];
};

inline constexpr std::size_t kFullLowerCount = %(full)d;
extern const FullLower kFullLowerExceptions[kFullLowerCount];

}  // namespace tavo::unicode::tables
// clang-format on
""" % dict(version=UNICODE_VERSION, enum=enum_lines, direct=DIRECT_LIMIT, runs=counts["runs"],
           lower=counts["lower"], fold=counts["fold"], maxfull=MAX_FULL_LOWER,
           full=counts["full"])


def render_source(direct_props, runs, lower_direct, fold_direct, lower_ranges, fold_ranges,
                  full_rows):
    def ranges_text(ranges):
        return "\n".join("    {%s, %s, %d, %d}," % (hex_cp(a), hex_cp(b), d, s)
                         for a, b, d, s in ranges)

    def full_text():
        out = []
        for cp, mapped in full_rows:
            padded = mapped + [0] * (MAX_FULL_LOWER - len(mapped))
            out.append("    {%s, %d, {%s}}," % (hex_cp(cp), len(mapped),
                                               ", ".join(hex_cp(m) for m in padded)))
        return "\n".join(out)

    return BANNER.format(version=UNICODE_VERSION) + """\
// clang-format off
#include "unicode/unicode_tables.h"

namespace tavo::unicode::tables {

const std::uint8_t kDirectProperties[kDirectLimit] = {
%(direct_props)s
};

const std::uint32_t kPropertyRuns[kPropertyRunCount] = {
%(runs)s
};

const std::int16_t kDirectLowerDelta[kDirectLimit] = {
%(lower_direct)s
};

const std::int16_t kDirectFoldDelta[kDirectLimit] = {
%(fold_direct)s
};

const CaseRange kLowerRanges[kLowerRangeCount] = {
%(lower_ranges)s
};

const CaseRange kFoldRanges[kFoldRangeCount] = {
%(fold_ranges)s
};

const FullLower kFullLowerExceptions[kFullLowerCount] = {
%(full)s
};

}  // namespace tavo::unicode::tables
// clang-format on
""" % dict(
        direct_props=format_list(["0x%02X" % b for b in direct_props], 16),
        runs=format_list(["0x%08X" % (cp << 8 | bits) for cp, bits in runs], 8),
        lower_direct=format_list([str(d) for d in lower_direct], 16),
        fold_direct=format_list([str(d) for d in fold_direct], 16),
        lower_ranges=ranges_text(lower_ranges),
        fold_ranges=ranges_text(fold_ranges),
        full=full_text())


def generate(ucd_dir):
    lines = {}
    for name in DATA_FILES:
        path = os.path.join(ucd_dir, name)
        try:
            lines[name] = read_lines(path)
        except OSError as e:
            raise DataError("cannot read %s: %s" % (path, e.strerror))
    for name in DATA_FILES:
        if name != "UnicodeData.txt":
            check_header_version(name, lines[name])

    category, lower = parse_unicode_data(lines["UnicodeData.txt"])
    check_unicode_data_version(category)
    white_space = parse_white_space(lines["PropList.txt"])
    scripts = parse_scripts(lines["Scripts.txt"], ["Latin", "Cyrillic"])
    folding = parse_simple_folding(lines["CaseFolding.txt"])
    special = parse_unconditional_lower(lines["SpecialCasing.txt"])

    bits = [property_bits(cp, category, white_space, scripts)
            for cp in range(MAX_CODE_POINT + 1)]
    runs = property_runs(bits, DIRECT_LIMIT)
    lower_ranges = case_ranges(lower, DIRECT_LIMIT)
    fold_ranges = case_ranges(folding, DIRECT_LIMIT)
    full_rows = full_lower_exceptions(special, lower)

    header = render_header(dict(runs=len(runs), lower=len(lower_ranges), fold=len(fold_ranges),
                                full=len(full_rows)))
    source = render_source(bits[:DIRECT_LIMIT], runs, direct_deltas(lower, "lower-case"),
                           direct_deltas(folding, "case folding"), lower_ranges, fold_ranges,
                           full_rows)
    return header, source


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8", newline="") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main(argv):
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--ucd-dir", default="/usr/share/unicode",
                        help="folder holding the Unicode %s data files" % UNICODE_VERSION)
    parser.add_argument("--output-dir", default=os.path.join(repo, "unicode"),
                        help="folder to write unicode_tables.h and unicode_tables.cpp to")
    args = parser.parse_args(argv)
    try:
        header, source = generate(args.ucd_dir)
    except DataError as e:
        print("gen_unicode_tables: %s" % e, file=sys.stderr)
        return 1
    os.makedirs(args.output_dir, exist_ok=True)
    write_if_changed(os.path.join(args.output_dir, "unicode_tables.h"), header)
    write_if_changed(os.path.join(args.output_dir, "unicode_tables.cpp"), source)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

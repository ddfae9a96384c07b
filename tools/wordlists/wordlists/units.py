"""Unit symbols (units.txt) and English abbreviations (abbreviations.txt):
Latin letters that stay as typed in Russian text, a unit after a number
(16 GB, 5 ms, 100 MHz) and an abbreviation among Latin words (vs, etc).

Unit symbols come from GNU units' database (Debian package units,
definitions.units), never from a list of results typed in by hand:
- every unit name it defines of 1 to MAX_UNIT_LETTERS ASCII letters (kg, ft,
  rpm, mph; longer names such as kilometer are ordinary English words);
- its prefix symbols for the common prefixes, combined with its base
  symbols. The common prefixes are the symbols the file defines for the
  decimal prefixes that are powers of 1000 from pico to peta, and centi; and
  for the binary prefixes from kibi to pebi, which the file introduces for
  powers of two and which therefore go with the units of information only.
  The base symbols are the names of up to MAX_BASE_LETTERS letters of the
  primitive units (s, m, A, bit) and of the units that the sections
  BASE_SECTIONS define as another unit's name, or a product or quotient of
  unit names (N newton, Hz hertz, B byte, Ah amp hour, bps bit/sec).

Abbreviations come from SCOWL (Debian package scowl): its abbreviation lists
up to size ABBREVIATION_MAX_SIZE, lower-cased, a-z only (possessives and
dotted forms are left out).

Everything is lower-cased: the program looks a typed word up in lower case.
"""

from __future__ import annotations

import dataclasses
import re
from fractions import Fraction
from pathlib import Path

from .english import scowl_words
from .inputs import Inputs

UNITS_PACKAGES = ("units", "scowl")

# Unit names longer than this are words (meter, liter, gallon).
MAX_UNIT_LETTERS = 5
# A base symbol is a symbol, not a name (m, Hz, mol, bps; not amp or bar).
MAX_BASE_LETTERS = 3
# The sections of definitions.units, by their heading, whose short unit
# names are base symbols besides the primitive units: the SI's named
# derived units, the units derived simply from SI units (g, L, bar), and
# the computer units (B, bps).
BASE_SECTIONS = ("Named SI derived units", "units derived easily from SI units", "Computer")
# Decimal prefixes, as powers of ten: every third from pico to peta, and
# centi (cm).
DECIMAL_EXPONENTS = (-12, -9, -6, -3, -2, 3, 6, 9, 12, 15)
# Binary prefixes, as powers of two: kibi to pebi.
BINARY_EXPONENTS = (10, 20, 30, 40, 50)
# The primitive unit of information: the binary prefixes go with it and the
# units defined from it.
INFORMATION_UNIT = "bit"

ABBREVIATION_MAX_SIZE = 70
ABBREVIATION_KINDS = ("english-abbreviations", "american-abbreviations")

_LETTERS = re.compile(r"[A-Za-z]+")
_NAME = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")
# A definition made of unit names only: one name, a product, a quotient.
_NAMES_ONLY = re.compile(r"[A-Za-z_]+(\s*[ /]\s*[A-Za-z_]+)*")


@dataclasses.dataclass(frozen=True)
class Definition:
    name: str
    value: str
    section: str


@dataclasses.dataclass
class UnitsFile:
    units: dict[str, Definition]
    prefixes: dict[str, str]  # name without its hyphen: definition


def _headings(lines: list[str]) -> dict[int, str]:
    """The one-line headings between two lines that are a lone #: line
    index to heading text."""
    return {i: lines[i][1:].strip() for i in range(1, len(lines) - 1)
            if lines[i - 1].rstrip() == "#" and lines[i + 1].rstrip() == "#"
            and lines[i].startswith("# ")}


def read_units_file(path: Path) -> UnitsFile:
    """The unit and prefix definitions of a GNU units database. Functions
    (tempC(x)), tables (name[unit]) and commands (!include) are skipped; a
    name defined twice (per locale or unit system) keeps its first
    definition."""
    lines = path.read_text(encoding="utf-8-sig").splitlines()
    headings = _headings(lines)
    units: dict[str, Definition] = {}
    prefixes: dict[str, str] = {}
    section = ""
    for i, line in enumerate(lines):
        section = headings.get(i, section)
        if not line or line[0] in "#! \t":
            continue
        fields = line.split("#", 1)[0].split(None, 1)
        if len(fields) < 2:
            continue
        name, value = fields[0], fields[1].strip()
        if name.endswith("-"):
            prefixes.setdefault(name[:-1], value)
        elif _NAME.fullmatch(name):
            units.setdefault(name, Definition(name, value, section))
    if not units or not prefixes:
        raise SystemExit(f"{path}: no unit or prefix definitions found")
    return UnitsFile(units, prefixes)


def _prefix_value(prefixes: dict[str, str], name: str) -> Fraction | None:
    """A prefix's value, its aliases followed (k- is kilo-, kilo- is 1e3);
    None for a value that is no plain number or power."""
    seen = set()
    value = prefixes[name]
    while value in prefixes and value not in seen:
        seen.add(value)
        value = prefixes[value]
    power = re.fullmatch(r"(\d+)\^(-?\d+)", value)
    if power:
        return Fraction(int(power.group(1))) ** int(power.group(2))
    try:
        return Fraction(value)
    except ValueError:
        return None


def prefix_symbols(units_file: UnitsFile) -> tuple[list[str], list[str]]:
    """The symbols (a-z only, at most two letters, an alias of a longer
    prefix) of the common decimal and of the binary prefixes."""
    decimal = {Fraction(10) ** e for e in DECIMAL_EXPONENTS}
    binary = {Fraction(2) ** e for e in BINARY_EXPONENTS}
    found: tuple[list[str], list[str]] = ([], [])
    for name, value in sorted(units_file.prefixes.items()):
        if not (_LETTERS.fullmatch(name) and len(name) <= 2 and value in units_file.prefixes
                and len(value) > len(name)):
            continue
        number = _prefix_value(units_file.prefixes, name)
        if number in decimal:
            found[0].append(name)
        elif number in binary:
            found[1].append(name)
    return found


def _is_information(units_file: UnitsFile, name: str) -> bool:
    """Whether a unit is the bit or defined from it (byte: 8 bit; B: byte;
    bps: bit/sec)."""
    seen = set()
    todo = [name]
    while todo:
        unit = todo.pop()
        if unit == INFORMATION_UNIT:
            return True
        if unit in seen or unit not in units_file.units:
            continue
        seen.add(unit)
        value = units_file.units[unit].value
        first = _NAME.search(value)
        # Only the leading unit counts: bps is bit per second, not a second.
        if first:
            todo.append(first.group(0))
    return False


def base_symbols(units_file: UnitsFile) -> list[str]:
    """Symbols that take a prefix: short names of primitive units and of the
    units BASE_SECTIONS define by unit names alone (Hz hertz, B byte, bps
    bit/sec), unless one is itself a prefixed symbol (kg)."""
    decimal, binary = prefix_symbols(units_file)
    symbols = []
    for d in units_file.units.values():
        if not (_LETTERS.fullmatch(d.name) and len(d.name) <= MAX_BASE_LETTERS):
            continue
        primitive = d.value.startswith("!")
        named = (d.section.startswith(BASE_SECTIONS) and _NAMES_ONLY.fullmatch(d.value) and
                 all(n in units_file.units for n in re.split(r"[\s/]+", d.value)))
        if primitive or named:
            symbols.append(d.name)
    prefixed = {p + s for p in decimal + binary for s in symbols}
    return sorted(s for s in symbols if s not in prefixed)


def unit_symbols(units_file: UnitsFile) -> list[str]:
    """The sorted list of units.txt."""
    decimal, binary = prefix_symbols(units_file)
    bases = base_symbols(units_file)
    symbols = {name for name in units_file.units
               if _LETTERS.fullmatch(name) and len(name) <= MAX_UNIT_LETTERS}
    for base in bases:
        prefixes = decimal + (binary if _is_information(units_file, base) else [])
        symbols.update(p + base for p in prefixes)
    return sorted({s.lower() for s in symbols if len(s) <= MAX_UNIT_LETTERS})


def abbreviations(scowl: Path) -> list[str]:
    """The sorted list of abbreviations.txt."""
    words = scowl_words(scowl, ABBREVIATION_KINDS, ABBREVIATION_MAX_SIZE)
    return sorted({w.lower() for w in words if _LETTERS.fullmatch(w)})


@dataclasses.dataclass(frozen=True)
class UnitLists:
    units: list[str]
    abbreviations: list[str]
    decimal_prefixes: list[str]
    binary_prefixes: list[str]
    bases: list[str]


def unit_lists(inputs: Inputs) -> UnitLists:
    units_file = read_units_file(inputs.package("units") / "usr/share/units/definitions.units")
    decimal, binary = prefix_symbols(units_file)
    return UnitLists(unit_symbols(units_file), abbreviations(inputs.scowl_dir), decimal, binary,
                     base_symbols(units_file))

#!/usr/bin/env python3
"""Tests of the pipeline's model of the detector and of the list checks
built on it, and of the Ukrainian parts: the spelling facts
(tools/ukrainian_spelling.py), the Ukrainian list, the Ukrainian corpus of
tools/accuracy and the Ukrainian character model. Needs Debian's
libstemmer0d; no fetched inputs.

    python3 tools/wordlists/test_cross_checks.py
"""

from __future__ import annotations

import gzip
import importlib.util
import math
import sys
import tempfile
from collections import Counter
from pathlib import Path
from types import SimpleNamespace
import unittest

from wordlists.cross_checks import collision_drops, rare_two_letter_words
from wordlists.detector_model import ListModel, Stemmer
from wordlists.english import prefer_protected
from wordlists.english_words import english_words
from wordlists.morphology import Analysis, AzResult
from wordlists.notice import (ENGLISH_WORDS_HEADING, TECHNICAL_HEADING, UKRAINIAN_HEADING,
                              UNITS_HEADING, with_english_words_notice, with_technical_notice,
                              with_ukrainian_notice, with_units_notice)
from wordlists.russian_names import common_names
from wordlists.russian_ranking import uncensored
from wordlists.russian_sources import Group
from wordlists.technical import technical_tokens
from wordlists.ukrainian import (RankedForm, add_attested_forms, credit_g_spellings,
                                 list_lines, rank_forms, read_lexicon, ukrainian_texts,
                                 without_russian)
from wordlists.units import abbreviations, read_units_file, unit_symbols

TOOLS = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(TOOLS))
import corpus_split  # noqa: E402
import ukrainian_spelling  # noqa: E402


def load_tool(name: str, path: Path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    spec.loader.exec_module(module)
    return module


accuracy = load_tool("accuracy", TOOLS / "accuracy" / "accuracy.py")
gen_char_model = load_tool("gen_char_model", TOOLS / "charmodel" / "gen_char_model.py")

RU_STEMMER = Stemmer("ru")


def russian(*lines: str) -> ListModel:
    return ListModel("ru", lines, RU_STEMMER)


class HasModelTest(unittest.TestCase):
    """The model must accept exactly what the program's Has accepts, or the
    checks would add and drop the wrong words."""

    def test_accepts_like_the_program(self):
        cases = [
            # word, listed words, accepted
            ("Книга", ["книга"], True),
            ("сказала", ["сказать"], True),  # ending ала, сказ + ать
            ("покажу", ["показать"], True),  # ending жу, пока + зать
            ("попрошу", ["попросить"], True),  # ending у, ш to с
            ("выпущу", ["выпустить"], True),  # ending у, щ to ст
            ("хожу", ["хоть"], True),  # the heuristics accept loosely
            ("ещё", ["еще"], True),  # ё folds to е ...
            ("еще", ["ещё"], False),  # ... but not the other way
            ("мне", ["я"], False),  # suppletive forms are out of reach
            ("еру", ["ерзать"], True),  # the typed "the", through ерзать
        ]
        for word, listed, accepted in cases:
            with self.subTest(word=word):
                self.assertEqual(russian(*listed).has(word), accepted)

    def test_two_letter_stems_do_not_count(self):
        self.assertEqual(RU_STEMMER("ума"), "ум")
        self.assertEqual(russian("ум").sources("ума"), set())

    def test_sources_name_every_way_in(self):
        # A word stays accepted while any of its ways in is listed, so all
        # of them must be named: the stem (чужой) and the ending rules (чудо,
        # through ending их, consonant ж to д and the ending о).
        model = russian("чужой", "чудо", "книга")
        self.assertEqual(model.sources("чужих"), {"чужой", "чудо"})
        model.remove("чужой")
        self.assertTrue(model.has("чужих"))
        model.remove("чудо")
        self.assertFalse(model.has("чужих"))

    def test_tail_letter_or_punctuation(self):
        # делаю: the lemma rank of делать decides; дела has no rank.
        model = russian("делать", "книга")
        self.assertFalse(model.tail_is_punctuation("делаю", "дела"))
        # чужих has no dictionary form within reach: the х reads as [.
        model = russian("чужой")
        self.assertTrue(model.tail_is_punctuation("чужих", "чужи"))
        model.add("чужих")
        self.assertFalse(model.tail_is_punctuation("чужих", "чужи"))

    def test_restores_sees_the_cut_tail_and_english(self):
        model = russian("чужой", "весь", "все")
        self.assertFalse(model.restores("чужих", set()))
        self.assertFalse(model.restores("всех", set()))
        model.add("всех")
        self.assertTrue(model.restores("всех", set()))
        self.assertFalse(model.restores("рук", {"her"}))  # English as typed wins


class EnglishThreatTest(unittest.TestCase):
    """Which correctly typed English words the detector would convert when
    the English list lacks them."""

    def test_converts_like_the_program(self):
        model = russian("молоко")
        cases = [
            ("vjkjrj", True),  # молоко, listed
            ("VjkjrJ", True),  # case does not matter
            ("vjkjrr", True),  # молокк: one letter replaced
            ("vjkkjrj", True),  # моллоко: one letter too many
            ("vjjrj", False),  # моокo is one letter short, but five letters are too few
            ("vjkjrjrr", False),  # two edits away
            ("zzzzzz", False),
        ]
        for word, converted in cases:
            with self.subTest(word=word):
                self.assertEqual(model.converts_english(word), converted)

    def test_listing_pays_only_against_rarer_russian_readings(self):
        # tot reads as еще (rank 51): listing tot would keep ещё typed on the
        # English layout from coming back, so it is protected only when it
        # ranks above еще; ibm (шиь, through шить) has no reading of its own.
        model = russian(*[f"слово{i}" for i in range(50)], "еще", "шить")
        self.assertFalse(model.threatens_english("tot", 60))
        self.assertTrue(model.threatens_english("tot", 20))
        self.assertTrue(model.threatens_english("ibm", 20))
        self.assertFalse(model.threatens_english("hello", 20))


class PreferProtectedTest(unittest.TestCase):
    def test_threatened_words_near_the_cut_win_places(self):
        # Scores are log ranks; a boost of e (margin 1) lets a threatened
        # word beat unthreatened words up to one point better than it. The
        # cut is at cc (2.5); ff (3.9, less 1) cannot pass it, gg is out of
        # reach.
        scores = {"aa": 1.0, "bb": 2.0, "cc": 2.5, "dd": 3.0, "ee": 3.4, "ff": 3.9, "gg": 6.0}
        ordered = sorted(scores, key=scores.get)
        cases = [
            # threatened, the list, words tested
            ({"aa", "ee", "ff", "gg"}, ["aa", "bb", "ee"], ["cc", "dd", "ee"]),
            # cc, threatened itself, keeps its place and bb gives way
            ({"cc", "ee"}, ["aa", "cc", "bb"], ["bb", "cc", "dd", "ee"]),
            ({"gg"}, ["aa", "bb", "cc"], ["dd", "ee"]),
        ]
        for threatened, listed, tested_words in cases:
            with self.subTest(threatened=sorted(threatened)):
                tested = []

                def needs(word: str) -> bool:
                    tested.append(word)
                    return word in threatened

                result = prefer_protected(ordered, 3, scores.get, needs, boost=math.e)
                self.assertEqual(result[:3], listed)
                self.assertEqual(sorted(result), sorted(ordered))
                self.assertEqual(sorted(tested), tested_words)

    def test_nothing_to_choose(self):
        self.assertEqual(prefer_protected([], 5, float, bool), [])
        self.assertEqual(prefer_protected(["a"], 0, lambda w: 1.0, bool), ["a"])


class CollisionTest(unittest.TestCase):
    def test_rare_culprit_dropped_frequent_one_kept(self):
        filler = [f"слово{i}" for i in range(100)]
        model = russian("рука", *filler, "ерзать")
        drops, kept = collision_drops(model, ["the", "her"], set(), ratio=20)
        self.assertEqual([(d.word, d.english) for d in drops], [("ерзать", "the")])
        self.assertNotIn("ерзать", model)
        self.assertEqual([(k.word, k.english) for k in kept], [("рука", "her")])

    def test_word_with_trailing_full_stop(self):
        # it. typed on the Russian layout is шею, a listed form.
        model = russian(*[f"слово{i}" for i in range(300)], "шею", "тю")
        drops, _ = collision_drops(model, ["x", "it", "n"], set(), ratio=20)
        self.assertEqual({(d.word, d.english) for d in drops}, {("шею", "it."), ("тю", "n.")})

    def test_protected_words_stay(self):
        model = russian(*[f"слово{i}" for i in range(100)], "ерзать")
        drops, kept = collision_drops(model, ["the"], {"ерзать"})
        self.assertEqual(drops, [])
        self.assertIn("ерзать", model)
        self.assertEqual(len(kept), 1)

    def test_english_words_beyond_the_limit_are_not_weighed(self):
        model = russian(*[f"слово{i}" for i in range(100)], "ерзать")
        drops, _ = collision_drops(model, ["a", "b", "the"], set(), limit=2)
        self.assertEqual(drops, [])

    def test_rare_two_letter_words(self):
        lines = ["не", "он", "книга", "ша", "ах"]
        self.assertEqual(rare_two_letter_words(lines, limit=3), ["ша", "ах"])


class SaturatedWordListTest(unittest.TestCase):
    """A word list without counts cannot tell apart lemmas all of whose forms
    it lists: their counts are raised to what comparable lemmas have."""

    def setUp(self):
        self.text = Group("text", 1.0, "", None, 1.0, 1e-9)
        self.web = Group("web", 1.0, "", None, 100.0, 0.005, is_word_list=True,
                         lists_forms_only=True)
        # lemma: (share of running text, forms on the web list, paradigm size)
        self.lemmas = {
            "и": (0.03, 1, 1),  # saturated, most frequent in text
            "быть": (0.01, 27, 31),
            "он": (0.009, 7, 8),
            "дом": (0.001, 10, 12),
            "вскоре": (1e-6, 1, 1),  # saturated, rare in text
            "ковать": (2e-6, 2, 70),
            "пилить": (1e-6, 1, 70),
        }

    def frequencies(self):
        return [{w: t for w, (t, _, _) in self.lemmas.items()},
                {w: n / self.web.total for w, (_, n, _) in self.lemmas.items()}]

    def test_counts_raised_from_neighbours_by_the_other_groups(self):
        sizes = {w: size for w, (_, _, size) in self.lemmas.items()}
        text, web = uncensored(sorted(self.lemmas), [self.text, self.web], self.frequencies(),
                               sizes)
        self.assertEqual(text, self.frequencies()[0])  # groups with counts stay
        forms = {w: round(f * self.web.total, 6) for w, f in web.items()}
        # The median of the unsaturated lemmas (27, 7, 10, 2, 1): the window
        # holds all five.
        self.assertEqual(forms["и"], 7)
        self.assertEqual(forms["вскоре"], 7)
        for unsaturated in ("быть", "он", "дом", "ковать", "пилить"):
            self.assertEqual(forms[unsaturated], self.lemmas[unsaturated][1])

    def test_neighbours_are_the_nearest_by_the_other_groups(self):
        many = {f"слово{i}": (10.0 ** -(i / 10 + 2), 40 - i, 50) for i in range(40)}
        many["и"] = (0.03, 1, 1)
        many["вскоре"] = (1e-7, 1, 1)
        sizes = {w: size for w, (_, _, size) in many.items()}
        freqs = [{w: t for w, (t, _, _) in many.items()},
                 {w: n / self.web.total for w, (_, n, _) in many.items()}]
        _, web = uncensored(sorted(many), [self.text, self.web], freqs, sizes)
        # и sits above every other lemma: its neighbours are the ten most
        # frequent (40 ... 31 forms); вскоре below all: the ten rarest.
        self.assertEqual(round(web["и"] * self.web.total, 6), 35.5)
        self.assertEqual(round(web["вскоре"] * self.web.total, 6), 5.5)

    def test_without_paradigm_sizes_nothing_changes(self):
        self.assertEqual(uncensored(sorted(self.lemmas), [self.text, self.web],
                                    self.frequencies(), {}), self.frequencies())


class FakeAz:
    """az's answers for a handful of words: lower-case common words, and
    capitalised readings as names (word -> (grammeme, name))."""

    def __init__(self, common: set[str], names: dict[str, list[tuple[str, str]]]):
        self.common, self.names = common, names

    def analyse(self, words) -> None:
        pass

    def __getitem__(self, word: str) -> AzResult:
        if word in self.common:
            return AzResult("dict", (Analysis(word, "NOUN", word, "NOUN", True, 1.0),))
        readings = self.names.get(word, [])
        return AzResult("dict" if readings else "none", tuple(
            Analysis(word.lower(), f"NOUN,anim,{g} sing", name, "NOUN", False, 1.0)
            for g, name in readings))


class CommonNamesTest(unittest.TestCase):
    def test_names_need_forms_that_are_no_common_words(self):
        forms = ["шекспир", "шекспира", "шекспиром", "шекспиру",  # Surn, 4 forms
                 "тома", "томе", "тому", "томой",  # тома etc. are forms of том
                 "джим", "джима", "джиму",  # Джим, or a name Джима
                 "ян", "яна", "яну", "яном",  # too short
                 "гюго", "гюгою",  # 2 forms only
                 "москва", "москвы", "москве"]  # a known word already
        web = Group("web", 0.8, "", Counter(dict.fromkeys(forms, 1.0)), 100.0, 0.005,
                    is_word_list=True)
        subtitles = Group("subtitles", 1.5, "", Counter(), 1.0, 1e-6, is_word_list=True)
        names = {f.capitalize(): [("Surn", "шекспир")] for f in forms[:4]}
        names.update({f.capitalize(): [("Name", "тома")] for f in forms[4:8]})
        names["Джим"] = [("Name", "джим")]
        names["Джима"] = [("Name", "джим"), ("Name", "джима")]
        names["Джиму"] = [("Name", "джим"), ("Name", "джима")]
        names.update({f.capitalize(): [("Name", "ян")] for f in forms[11:15]})
        names.update({f.capitalize(): [("Surn", "гюго")] for f in forms[15:17]})
        names.update({f.capitalize(): [("Geox", "москва")] for f in forms[17:]})
        az = FakeAz({"тома", "томе", "тому"}, names)
        found = common_names([web, subtitles], az, known={"москва"}, min_forms=3)
        self.assertEqual([n.word for n in found], ["шекспир", "джим"])
        self.assertEqual(found[0].forms, ("шекспир", "шекспира", "шекспиром", "шекспиру"))
        self.assertEqual([n.word for n in common_names([web, subtitles], az, set(), 2)],
                         ["шекспир", "джим", "москва", "гюго"])



class TechnicalTokensTest(unittest.TestCase):
    def test_filters(self):
        sources = {
            "acronyms": {"ntp", "uefi", "dfc", "yt", "id", "gtk+", "net framework"},
            "commands": {"iptables", "ghbdtn", "ntp"},
        }
        # ghbdtn reads as привет (listed), dfc as вас (a frequent form).
        tokens, dropped = technical_tokens(sources, ["привет", "ещё"], {"вас"})
        self.assertEqual(tokens, ["iptables", "ntp", "uefi"])
        self.assertEqual(dropped, {"shape": 2, "short": 2, "russian reading": 1,
                                   "frequent russian reading": 1})


class EnglishWordsTest(unittest.TestCase):
    def test_scowl_words_the_frequency_list_lacks(self):
        with tempfile.TemporaryDirectory() as folder:
            scowl = Path(folder)
            # Each of these reads as a word of the Russian list below, alone
            # or before the full stop's key (ltkf. is дела or делаю).
            (scowl / "english-words.10").write_text("the\nyt\nltkf\nnaïve\nrjn\n")
            (scowl / "american-words.50").write_text("ye\nking's\n")
            (scowl / "english-words.60").write_text("ltrf\n")  # beyond the size
            (scowl / "english-proper-names.35").write_text("Dyer\nO'Brien\n")
            (scowl / "american-abbreviations.40").write_text("NJ\n")
            (scowl / "english-contractions.10").write_text("don't\n")  # not a source
            # English words whose readings are nobody's Russian.
            (scowl / "english-words.20").write_text("keg\nthee\n")
            russian = ListModel("ru", ["не", "ну", "делать", "внук", "это", "дека"], RU_STEMMER)
            words = english_words(SimpleNamespace(scowl_dir=scowl), ["the", "rjn"], russian)
        self.assertEqual(words, ["dyer", "ltkf", "ye", "yt"])

    def test_its_notice_section_is_replaced_before_the_technical_one(self):
        technical = TECHNICAL_HEADING + "\n===\n\ntokens\n"
        first = with_english_words_notice("head\n\n" + technical,
                                          ENGLISH_WORDS_HEADING + "\nold\n")
        self.assertEqual(first, "head\n\n" + ENGLISH_WORDS_HEADING + "\nold\n\n" + technical)
        again = with_english_words_notice(first, ENGLISH_WORDS_HEADING + "\nnew\n")
        self.assertEqual(again, "head\n\n" + ENGLISH_WORDS_HEADING + "\nnew\n\n" + technical)
        alone = with_english_words_notice("head\n", ENGLISH_WORDS_HEADING + "\nnew\n")
        self.assertEqual(alone, "head\n\n" + ENGLISH_WORDS_HEADING + "\nnew\n")


# A units database in the shape of definitions.units: boxed section
# headings, prefixes with their symbols, primitive and derived units.
UNITS_FIXTURE = """\ufeff#
# Primitive units
#

s         !      # the second
second    s
m         !
meter     m
kg        !
k         1.380649e-23 J/K   # a constant, not a unit symbol to prefix
bit       !

kilo-     1e3
mega-     1e6
milli-    1e-3
deci-     1e-1
kibi-     2^10
k-        kilo
M-        mega
m-        milli
d-        deci
Ki-       kibi
US-       US

#
# Named SI derived units (officially accepted)
#

newton    kg m / s^2
N         newton
hertz     /s
Hz        hertz
tempC(x)  units=[1;K] x K + 273.15   # a function: skipped

#
# units derived easily from SI units
#

gram      millikg
g         gram
Ah        amp hour
A         !
hour      3600 s
cc        cm^3   # a prefixed unit, not names alone

#
# Computer
#

bps       bit/sec
byte      8 bit
B         byte

#
# time
#

hr        hour
sec       s
amp       A
kilometer 1000 m
"""


class UnitsTest(unittest.TestCase):
    def test_unit_names_and_prefixed_base_symbols(self):
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "definitions.units"
            path.write_text(UNITS_FIXTURE, encoding="utf-8")
            symbols = unit_symbols(read_units_file(path))
        # Every short name; the prefixes of powers of 1000 (not deci) on the
        # base symbols (not on hr, sec or amp, whose section makes no base
        # symbols, nor on kg, a prefixed symbol itself); the binary prefix
        # on the information units only (kib, kibps, not kim).
        expected = {"s", "m", "kg", "k", "bit", "meter", "n", "hz", "hertz", "gram", "g", "ah",
                    "amp", "a", "hour", "cc", "bps", "sec", "byte", "b", "hr",
                    "ks", "ms", "mm", "km", "kbit", "mbit", "kibit", "kn", "mn", "khz", "mhz",
                    "kg", "mg", "kah", "mah", "ka", "ma", "kbps", "mbps", "kibps", "kb", "mb",
                    "kib"}
        self.assertEqual(set(symbols), expected)
        self.assertEqual(symbols, sorted(symbols))

    def test_abbreviations_lower_case_letters_up_to_size_70(self):
        with tempfile.TemporaryDirectory() as folder:
            scowl = Path(folder)
            (scowl / "english-abbreviations.40").write_text("etc\nvs\nCIA\nCIA's\nCIAs\n")
            (scowl / "american-abbreviations.70").write_text("eq\n")
            (scowl / "english-abbreviations.80").write_text("abbrevx\n")  # beyond the size
            (scowl / "english-words.10").write_text("the\n")  # not an abbreviation list
            self.assertEqual(abbreviations(scowl), ["cia", "cias", "eq", "etc", "vs"])

    def test_the_ukrainian_section_comes_after_it_and_survives_its_rebuild(self):
        units = UNITS_HEADING + "\n===\n\nunits\n"
        ukrainian = UKRAINIAN_HEADING + "\n===\n\nforms\n"
        notice = with_ukrainian_notice("head\n\n" + units, ukrainian)
        self.assertEqual(notice, "head\n\n" + units + "\n" + ukrainian)
        self.assertEqual(with_units_notice(notice, UNITS_HEADING + "\nnew\n"),
                         "head\n\n" + UNITS_HEADING + "\nnew\n\n" + ukrainian)
        self.assertEqual(with_ukrainian_notice(notice, UKRAINIAN_HEADING + "\nnew\n"),
                         "head\n\n" + units + "\n" + UKRAINIAN_HEADING + "\nnew\n")
        self.assertEqual(with_technical_notice(notice, TECHNICAL_HEADING + "\nt\n"),
                         "head\n\n" + TECHNICAL_HEADING + "\nt\n\n" + units + "\n" + ukrainian)

    def test_its_notice_section_stays_last(self):
        units = UNITS_HEADING + "\n===\n\nunits\n"
        technical = TECHNICAL_HEADING + "\n===\n\ntokens\n"
        notice = with_units_notice("head\n\n" + technical, units)
        self.assertEqual(notice, "head\n\n" + technical + "\n" + units)
        self.assertEqual(with_units_notice(notice, UNITS_HEADING + "\nnew\n"),
                         "head\n\n" + technical + "\n" + UNITS_HEADING + "\nnew\n")
        # The sections before it are replaced without losing it.
        self.assertEqual(with_technical_notice(notice, TECHNICAL_HEADING + "\nnew\n"),
                         "head\n\n" + TECHNICAL_HEADING + "\nnew\n\n" + units)
        self.assertEqual(
            with_english_words_notice(notice, ENGLISH_WORDS_HEADING + "\nnew\n"),
            "head\n\n" + ENGLISH_WORDS_HEADING + "\nnew\n\n" + technical + "\n" + units)


class UkrainianSpellingTest(unittest.TestCase):
    def test_apostrophes_inside_words_become_one_character(self):
        cases = [
            ("м\u2019ясо", "м'ясо"),  # typographic apostrophe
            ("об\u02bcєкт", "об'єкт"),  # modifier letter apostrophe
            ("м'ясо", "м'ясо"),
            # Quotes around a word and Latin contractions stay as written.
            ("\u2018слово\u2019", "\u2018слово\u2019"),
            ("don\u2019t", "don\u2019t"),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(ukrainian_spelling.normalise_apostrophes(text), expected)

    def test_words_of_a_text(self):
        text = "Об\u2019єкт і М'ЯСО, ґанок; объект будь-який \u2018так\u2019 hello"
        # объект holds ъ: skipped whole, not cut into об and ект.
        self.assertEqual(ukrainian_spelling.ukrainian_words(text),
                         ["об'єкт", "і", "м'ясо", "ґанок", "будь", "який", "так"])

    def test_spelling_faults(self):
        cases = [
            # word, broken
            ("м'ясо", False), ("з'їзд", False), ("п'ять", False), ("ескадрильї", False),
            ("найїдкіший", False), ("їжак", False), ("ґрунт", False), ("сім'ї", False),
            ("ма'я", True),  # apostrophe after a vowel
            ("м'асо", True),  # apostrophe before a vowel that is not iotated
            ("м'", True), ("'ясо", True),  # apostrophe at an edge
            ("сїм", True),  # ї after a consonant
            ("объект", True), ("ещё", True),  # Russian-only letters
            ("ьох", True), ("раьон", True),  # ь at the start or after a vowel
        ]
        for word, broken in cases:
            with self.subTest(word=word):
                self.assertEqual(bool(ukrainian_spelling.spelling_faults(word)), broken)

    def test_language_by_letters(self):
        cases = [("привіт", "uk"), ("ґанок", "uk"), ("привет", None), ("объект", "ru"),
                 ("ещё", "ru"), ("hello", None), ("їэ", None)]
        for word, language in cases:
            with self.subTest(word=word):
                self.assertEqual(ukrainian_spelling.language_by_letters(word), language)


def uk_group(name: str, counts: dict[str, float], word_list: bool = False,
             weight: float = 1.0) -> Group:
    total = float(sum(counts.values())) if counts else 1.0
    return Group(name, weight, name, Counter(counts), total, 0.5 / max(total, 1.0),
                 is_word_list=word_list)


class FakeHunspell:
    def __init__(self, stems: dict[str, tuple[str, ...]]):
        self.stems = stems

    def analyse(self, words) -> None:
        pass

    def __getitem__(self, word: str) -> tuple[str, ...]:
        return self.stems.get(word, ())


class UkrainianLexiconTest(unittest.TestCase):
    def test_forms_names_and_what_is_left_out(self):
        lexicon = read_lexicon([
            "м\u2019ясо",  # apostrophe folded
            "Київ", "київ",  # a name that is also a word is a word
            "Одеса",  # a name
            "США",  # an abbreviation
            "будь-який",  # a hyphen ends a word when typing
            "объект",  # not Ukrainian letters
            "ґрунт", "",
            "з", "є", "т", "м",  # one-letter words; т and м are abbreviations
        ])
        self.assertEqual(lexicon.forms, {"м'ясо", "київ", "ґрунт", "з", "є"})
        self.assertEqual(lexicon.names, {"одеса"})

    def test_g_spelling_counts_for_the_form_with_g_grave(self):
        lexicon = read_lexicon(["ґрунт", "ганок", "ґанок", "гра"])
        web = uk_group("web", {"грунт": 1, "ганок": 1, "гра": 1, "грунтовий": 1}, True)
        counts = credit_g_spellings(web, lexicon).counts
        # грунт is not in the lexicon: its count goes to ґрунт; ганок is a
        # form of its own and keeps it; forms unknown either way stay.
        self.assertEqual(counts, Counter({"ґрунт": 1, "ганок": 1, "гра": 1, "грунтовий": 1}))

    def test_attested_forms_hunspell_accepts_join_the_lexicon(self):
        lexicon = read_lexicon(["книга"])
        text = uk_group("text", {"відображає": 3, "т": 9, "книга": 5, "абвгд": 4, "раз": 1})
        hunspell = FakeHunspell({"відображає": ("відображати",), "т": ("т",),
                                 "раз": ("раз",)})
        added = add_attested_forms(lexicon, [text], hunspell)
        # т is an abbreviation, not a one-letter word; абвгд is no word to
        # hunspell; раз is seen once only.
        self.assertEqual(added, ["відображає"])
        self.assertEqual(lexicon.forms, {"книга", "відображає"})

    def test_russian_forms_take_no_subtitle_evidence(self):
        subtitles = uk_group("subtitles", {"он": 5, "все": 4, "привіт": 3}, True)
        self.assertEqual(without_russian(subtitles, {"он", "все", "привет"}).counts,
                         Counter({"привіт": 3}))


class UkrainianRankingTest(unittest.TestCase):
    def setUp(self):
        self.lexicon = read_lexicon(
            ["книга", "книги", "книгою", "книзі", "ріка", "ріки", "рікою", "Одеса", "Львів"])
        self.lemmas = {"книги": ("книга",), "книгою": ("книга",), "книзі": ("книга",),
                       "ріки": ("ріка",), "рікою": ("ріка",)}

    def ranked(self, groups: list[Group]) -> list[str]:
        return [r.word for r in rank_forms(self.lexicon, self.lemmas, groups)]

    def test_a_frequent_lemma_lifts_its_unseen_forms(self):
        text = uk_group("text", {"книга": 40, "книги": 30, "ріка": 2, "ріки": 1, "одеса": 3})
        ranked = self.ranked([text])
        # книгою was never seen, yet stands above the seen but rare ріки.
        self.assertLess(ranked.index("книгою"), ranked.index("ріки"))
        self.assertLess(ranked.index("книга"), ranked.index("книгою"))
        # A name comes in only when a source attests it.
        self.assertIn("одеса", ranked)
        self.assertNotIn("львів", ranked)

    def test_ties_go_to_the_better_attested_lemma(self):
        # Every form listed once on a word list: the same evidence each.
        web = uk_group("web", dict.fromkeys(
            ["книга", "книги", "книгою", "книзі", "ріки", "рікою"], 1), True)
        # книга has all its 4 forms listed, ріка 2 of its 3: the forms of
        # книга come first (then shorter, then alphabetical); the unlisted
        # ріка comes last.
        self.assertEqual(self.ranked([web]),
                         ["книга", "книги", "книзі", "книгою", "ріки", "рікою", "ріка"])

    def test_lines_bring_the_g_spelling_of_a_g_grave_form(self):
        ranked = [RankedForm(w, -float(i), 0.0, 0.0, False)
                  for i, w in enumerate(["ґрунт", "гра", "грунт", "ґанок", "рік"])]
        # грунт comes right after ґрунт, once; the last form's twin may
        # exceed the size by one line.
        self.assertEqual(list_lines(ranked, 3), ["ґрунт", "грунт", "гра"])
        self.assertEqual(list_lines(ranked, 4), ["ґрунт", "грунт", "гра", "ґанок", "ганок"])
        # A removed form takes no place, nor does it come back as a twin.
        self.assertEqual(list_lines(ranked, 3, frozenset({"гра", "ганок"})),
                         ["ґрунт", "грунт", "ґанок"])


class UkrainianTextsTest(unittest.TestCase):
    @staticmethod
    def page_names() -> dict[str, str]:
        """A manual page name in each part of corpus_split's cut."""
        names: dict[str, str] = {}
        for i in range(1000):
            name = f"man1/page{i}.1.gz"
            names.setdefault(corpus_split.part_of("manpage:" + name), name)
            if len(names) == 2:
                return names
        raise AssertionError("no page name found in one of the parts")

    def test_only_the_tuning_part_of_the_manual_pages_counts(self):
        names = self.page_names()
        words = {"tuning": "тюльпан", "measuring": "мімоза"}
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            for part, name in names.items():
                page = root / "usr/share/man/uk" / name
                page.parent.mkdir(parents=True, exist_ok=True)
                page.write_bytes(gzip.compress(f".SH ОПИС\n\\fB{words[part]}\\fR\n"
                                               .encode("utf-8")))
            html = root / "usr/share/doc/guide/index.html"
            html.parent.mkdir(parents=True)
            html.write_text("<p>Посібник&nbsp;<b>м\u2019ясо</b></p>", encoding="utf-8")
            found = [w for text in ukrainian_texts(root, whole_package=True)
                     for w in ukrainian_spelling.ukrainian_words(text)]
            on_ukrainian_paths = list(ukrainian_texts(root))
        self.assertEqual(sorted(found), sorted(["опис", "тюльпан", "посібник", "м'ясо"]))
        # Without whole_package, the HTML page outside a Ukrainian path is
        # not read; the tuning manual page is.
        self.assertEqual(len(on_ukrainian_paths), 1)

    def test_the_character_model_reads_only_the_tuning_part(self):
        names = self.page_names()
        with tempfile.TemporaryDirectory() as folder:
            manpages = Path(folder) / "uk"
            words = {"tuning": "ґава", "measuring": "їжак"}
            for part, name in names.items():
                page = manpages / name
                page.parent.mkdir(parents=True, exist_ok=True)
                page.write_bytes(gzip.compress(f"{words[part]} м\u2019ясо\n".encode("utf-8")))
            listed = Path(folder) / "uk_freq.txt"
            listed.write_text("і\nсхід\nобъект\n", encoding="utf-8")
            saved = gen_char_model.MANPAGES_UK, gen_char_model.UK_LIST
            gen_char_model.MANPAGES_UK, gen_char_model.UK_LIST = manpages, listed
            try:
                counts = gen_char_model.ukrainian_words()
            finally:
                gen_char_model.MANPAGES_UK, gen_char_model.UK_LIST = saved
        self.assertEqual(counts["ґава"], 1)
        self.assertNotIn("їжак", counts)
        self.assertEqual(counts["м'ясо"], 1)
        # List words count by rank; a line that is no Ukrainian word does
        # not take a rank.
        self.assertEqual(counts["і"], 1 + gen_char_model.UK_LIST_WEIGHT)
        self.assertEqual(counts["схід"], 1 + gen_char_model.UK_LIST_WEIGHT // 2)
        self.assertNotIn("объект", counts)
        model = gen_char_model.build_model(counts, gen_char_model.UK_ALPHABET)
        self.assertEqual(model[5], 35)  # the boundary, 33 letters and the apostrophe


class UkrainianMistypingTest(unittest.TestCase):
    def test_ukrainian_typed_on_other_layouts(self):
        tables = accuracy.ukrainian_key_tables()
        cases = [
            # text, table, every key, typed
            ("привіт", "uk/letters", False, "ghbdsn"),
            ("Їжак з'їв ґудзик.", "uk/letters", False, "};fr p`]d \\elpbr."),
            ("Їжак з'їв ґудзик.", "uk/keys", True, "};fr p`]d \\elpbr/"),
            # Quotes stay in the letters model and go through their key
            # with every key.
            ("'Єва' м'ясо", "uk/letters", False, "'\"df' v`zcj"),
            ("'Єва' м'ясо", "uk/keys", True, "`\"df` v`zcj"),
            # Typed with the Russian layout on: the keys of і ї є ґ and the
            # apostrophe give ы ъ э \ ё; the other letters are the same.
            ("привіт", "uk-on-ru/letters", False, "привыт"),
            ("З'їзд Євгена, Ґалаґан", "uk-on-ru/letters", False, "Зёъзд Эвгена, /ала\\ан"),
        ]
        for text, table, every_key, typed in cases:
            with self.subTest(text=text, table=table):
                self.assertEqual(accuracy.mistype_ukrainian(text, tables[table], every_key),
                                 typed)

    def test_every_ukrainian_letter_has_a_key(self):
        letters = ukrainian_spelling.UKRAINIAN_LETTERS
        tables = accuracy.ukrainian_key_tables()
        for c in letters + letters.upper() + "'":
            with self.subTest(letter=c):
                self.assertIn(c, tables["uk/letters"])
        # Two letters on one key would make a typed word ambiguous.
        typed = list(tables["uk/letters"].values())
        self.assertEqual(len(typed), len(set(typed)))
        # Typed with the Russian layout on, only the letters that differ change.
        self.assertEqual(set(tables["uk-on-ru/letters"]), set("іїєґІЇЄҐ'"))


if __name__ == "__main__":
    unittest.main()

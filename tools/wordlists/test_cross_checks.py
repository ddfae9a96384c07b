#!/usr/bin/env python3
"""Tests of the pipeline's model of the detector and of the list checks
built on it. Needs Debian's libstemmer0d; no fetched inputs.

    python3 tools/wordlists/test_cross_checks.py
"""

from __future__ import annotations

import math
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
from wordlists.notice import (ENGLISH_WORDS_HEADING, TECHNICAL_HEADING, UNITS_HEADING,
                              with_english_words_notice, with_technical_notice,
                              with_units_notice)
from wordlists.russian_names import common_names
from wordlists.russian_ranking import uncensored
from wordlists.russian_sources import Group
from wordlists.technical import technical_tokens
from wordlists.units import abbreviations, read_units_file, unit_symbols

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


if __name__ == "__main__":
    unittest.main()

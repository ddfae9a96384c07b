#!/usr/bin/env python3
"""Tests of the pipeline's model of the detector and of the list checks
built on it. Needs Debian's libstemmer0d; no fetched inputs.

    python3 tools/wordlists/test_cross_checks.py
"""

from __future__ import annotations

import math
import unittest

from wordlists.cross_checks import collision_drops, rare_two_letter_words
from wordlists.detector_model import ListModel, Stemmer
from wordlists.english import prefer_protected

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


if __name__ == "__main__":
    unittest.main()

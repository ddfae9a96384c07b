#!/usr/bin/env python3
"""Builds detect/dicts/ru_freq.txt, detect/dicts/en_freq.txt,
detect/dicts/en_words.txt, detect/dicts/tech_tokens.txt, detect/dicts/units.txt,
detect/dicts/abbreviations.txt, detect/dicts/uk_freq.txt and detect/dicts/NOTICE
from the inputs that
fetch-inputs.sh brought into the cache folder. The same inputs always give
byte-identical files.

Besides the lists it writes review tables into the cache's work folder:
ru_ranking.tsv (every Russian lemma with its score, per-group frequencies
and origin), ru_rejected.tsv (hunspell entries that are not headwords) and
en_ranking.tsv and uk_ranking.tsv.
"""

from __future__ import annotations

import argparse
import sys
import time
from pathlib import Path

from wordlists.cross_checks import (TWO_LETTER_MAX_RANK, collision_drops,
                                     cut_tail_forms, missed_frequent_forms,
                                     rare_two_letter_words)
from wordlists.detector_model import ListModel
from wordlists.english import LIST_SIZE as EN_SIZE
from wordlists.english import SCOWL_MAX_SIZE, EnglishList, build_english
from wordlists.english_words import english_words
from wordlists.inputs import REPO_ROOT, TOOL_DIR, Inputs
from wordlists.morphology import Az, Hunspell, Paradigms
from wordlists.notice import (english_words_notice, notice_text, technical_notice,
                              ukrainian_notice, units_notice, with_english_words_notice,
                              with_technical_notice, with_ukrainian_notice, with_units_notice)
from wordlists.overrides import additions, read_overrides, removals
from wordlists.russian_lemmas import OVERRIDE_ORIGIN, Lemmatiser, lemma_frequencies
from wordlists.russian_lexicon import (ONE_LETTER_WORDS, add_corpus_headwords, build_lexicon,
                                       hunspell_entries)
from wordlists.russian_names import MIN_NAME_FORMS, common_names
from wordlists.russian_ranking import RankedLemma, mythes_headwords, rank_lemmas, russian_lines
from wordlists.russian_sources import read_groups, subtitles_group
from wordlists.technical import MIN_LETTERS, source_tokens, technical_tokens
from wordlists.text import fold_yo, is_russian_word
from wordlists.ukrainian import (MANPAGES_ROLE, SHARED_CATALOGUE_ROLE, TECHNICAL_ROLE,
                                 UK_SIZE, build_ukrainian)
from wordlists.units import ABBREVIATION_MAX_SIZE, MAX_UNIT_LETTERS, unit_lists

# Lemma lines kept (with their е twins); the cut only trims lemmas that no
# source has seen. The frequent forms added on top (about 11,700) bring the
# list to about 91,700 lines: the lemmas cut for them are ones no source has
# seen.
RU_SIZE = 80_000


class Clock:
    def __init__(self):
        self.start = time.monotonic()

    def say(self, what: str) -> None:
        print(f"[{time.monotonic() - self.start:6.1f} s] {what}", flush=True)


def write_lines(path: Path, lines: list[str]) -> None:
    path.write_bytes(("\n".join(lines) + "\n").encode("utf-8"))


def build_russian(inputs: Inputs, clock: Clock, size: int, english: EnglishList,
                  min_name_forms: int = MIN_NAME_FORMS) -> list[str]:
    overrides = read_overrides(TOOL_DIR / "overrides-ru.txt")
    az, hunspell = Az(inputs), Hunspell(inputs)
    entries = hunspell_entries(inputs.hunspell_dic)
    lexicon = build_lexicon(entries, az)
    clock.say(f"Russian inventory: {len(entries)} hunspell entries, "
              f"{len(lexicon.lemmas)} headwords, {len(lexicon.rejected)} rejected")

    groups = read_groups(inputs)
    for g in groups:
        clock.say(f"group {g.name}: {len(g.counts)} forms (weight {g.weight})")
    lemmatiser = Lemmatiser(lexicon, az, hunspell)
    lemmatiser.prepare(form for g in groups for form in g.counts)
    clock.say("corpus forms analysed (az, hunspell -s)")

    added = add_corpus_headwords(lexicon, az, hunspell, groups)
    for word in additions(overrides):
        if not is_russian_word(word) or (len(word) == 1 and word not in ONE_LETTER_WORDS):
            raise SystemExit(f"overrides-ru.txt: {word} cannot be in the Russian list")
        lexicon.add(word, OVERRIDE_ORIGIN)
    lexicon.link_twins(az)
    clock.say(f"{len(added)} headwords added from corpus evidence, "
              f"{len(additions(overrides))} from overrides")

    frequencies = lemma_frequencies(groups, lemmatiser)
    paradigms = Paradigms(inputs).sizes(sorted(lexicon.lemmas))
    ranked = rank_lemmas(lexicon, groups, frequencies, mythes_headwords(inputs.mythes_dat),
                         paradigms)
    removed = removals(overrides)
    # Common proper names compete for places like any lemma, ranked without
    # the fortunes; they take the places of lemmas no source has seen.
    known = lexicon.lemmas | set(lexicon.canonical)
    names = common_names(groups, az, known, min_name_forms) if min_name_forms > 0 else []
    for name in names:
        ranked.append(RankedLemma(name.word, name.score, (), False))
        lexicon.origin[name.word] = "proper name (az)"
        if "ё" in name.word:
            lexicon.twins.setdefault(name.word, fold_yo(name.word))
    ranked.sort(key=lambda r: (-r.score, not r.in_thesaurus, len(r.word), r.word))
    clock.say(f"{len(names)} proper names with {min_name_forms} or more forms on the "
              f"subtitle and web lists")
    lines = russian_lines(ranked, lexicon, removed, size)
    clock.say(f"Russian list from the sources: {len(lines)} lines")

    # Frequent forms the detector would not restore are listed themselves,
    # ranked by their own frequency, on top of the lemmas.
    english_words = set(english.words)
    subtitles = next(g for g in groups if g.name == "subtitles")
    model = ListModel("ru", lines)
    forms = missed_frequent_forms(model, subtitles, groups, az, english_words)
    web = next(g for g in groups if g.name == "web")
    forms += cut_tail_forms(model, web, groups, az, english_words, {f.form for f in forms})
    for form in forms:
        ranked.append(RankedLemma(form.form, form.score, (), False))
        if "ё" in form.form:
            lexicon.twins.setdefault(form.form, fold_yo(form.form))
    ranked.sort(key=lambda r: (-r.score, not r.in_thesaurus, len(r.word), r.word))
    size += len(forms)
    lines = russian_lines(ranked, lexicon, removed, size)
    clock.say(f"{len(forms)} frequent forms added that the detector would not restore")

    # Rare words that make frequent English words typed on the Russian
    # layout read as Russian are dropped (with the other spelling of a
    # word with ё).
    rare_two_letter = rare_two_letter_words(lines)
    for word in rare_two_letter:
        removed.add(word)
        removed.add(lexicon.canonical.get(word, word))
    lines = russian_lines(ranked, lexicon, removed, size)
    clock.say(f"{len(rare_two_letter)} rare two-letter words dropped: {' '.join(rare_two_letter)}")
    model = ListModel("ru", lines)
    drops, collisions = collision_drops(model, english.ranked, set(ONE_LETTER_WORDS))
    for drop in drops:
        removed.add(drop.word)
        removed.add(lexicon.canonical.get(drop.word, drop.word))
    lines = russian_lines(ranked, lexicon, removed, size)
    clock.say(f"{len({d.word for d in drops})} rare words dropped that made frequent English "
              f"words read as Russian; {len(collisions)} collisions left with frequent words")
    clock.say(f"Russian list: {len(lines)} lines")
    with (inputs.work / "ru_cross_checks.tsv").open("w", encoding="utf-8") as f:
        f.write("action\tword\trank\tevidence\n")
        for word in rare_two_letter:
            f.write(f"drop\t{word}\t\ttwo-letter word ranked beyond the first "
                    f"{TWO_LETTER_MAX_RANK}\n")
        for form in forms:
            f.write(f"add\t{form.form}\t\tsubtitles #{form.subtitle_rank}: {form.reason}\n")
        for d in drops:
            f.write(f"drop\t{d.word}\t{d.rank}\t{d.english} (#{d.english_rank}) typed {d.typed}\n")
        for d in collisions:
            f.write(f"keep\t{d.word}\t{d.rank}\t{d.english} (#{d.english_rank}) typed {d.typed}\n")

    with (inputs.work / "ru_ranking.tsv").open("w", encoding="utf-8") as f:
        f.write("rank\tword\ttwin\tscore\t" + "\t".join(g.name for g in groups) +
                "\tthesaurus\torigin\n")
        for i, r in enumerate(ranked, 1):
            freqs = "\t".join(f"{x:.3e}" for x in r.frequencies)
            f.write(f"{i}\t{r.word}\t{lexicon.twins.get(r.word, '')}\t{r.score:.4f}\t{freqs}\t"
                    f"{int(r.in_thesaurus)}\t{lexicon.origin.get(r.word, '')}\n")
    with (inputs.work / "ru_rejected.tsv").open("w", encoding="utf-8") as f:
        for word, reason in sorted(lexicon.rejected.items()):
            f.write(f"{word}\t{reason}\n")
    return lines


def build_english_list(inputs: Inputs, clock: Clock, size: int,
                       russian: list[str] | None = None) -> EnglishList:
    """The English list; given the Russian list, its last places go to the
    words that the detector would convert to Russian when unlisted."""
    overrides = read_overrides(TOOL_DIR / "overrides-en.txt")
    threat = ListModel("ru", russian).threatens_english if russian is not None else None
    english = build_english(inputs, additions(overrides), removals(overrides), size, threat)
    clock.say(f"English list: {len(english.words)} of {english.candidates} candidates"
              + ("" if russian is None else ", words the Russian list threatens preferred"))
    with (inputs.work / "en_ranking.tsv").open("w", encoding="utf-8") as f:
        for i, word in enumerate(english.words, 1):
            f.write(f"{i}\t{word}\t{english.scores[word]:.4f}\n")
    return english


def build_technical(inputs: Inputs, clock: Clock, russian: list[str]) -> list[str]:
    sources = source_tokens(inputs)
    tokens, dropped = technical_tokens(sources, russian, set(subtitles_group(inputs).counts))
    clock.say("technical tokens: " + ", ".join(f"{n} {len(t)}" for n, t in sources.items()) +
              f"; {len(tokens)} kept; dropped: " +
              ", ".join(f"{n} {k}" for n, k in dropped.items()))
    return tokens


def build_units(inputs: Inputs, clock: Clock, out: Path) -> str:
    """Writes units.txt and abbreviations.txt; returns their section of
    NOTICE."""
    lists = unit_lists(inputs)
    write_lines(out / "units.txt", lists.units)
    write_lines(out / "abbreviations.txt", lists.abbreviations)
    clock.say(f"unit symbols: {len(lists.units)} (bases {' '.join(lists.bases)}); "
              f"abbreviations: {len(lists.abbreviations)}")
    return units_notice(inputs, len(lists.units), len(lists.abbreviations), lists.bases,
                        lists.decimal_prefixes, lists.binary_prefixes, MAX_UNIT_LETTERS,
                        ABBREVIATION_MAX_SIZE)


def build_ukrainian_list(inputs: Inputs, clock: Clock, out: Path, size: int,
                         russian: list[str]) -> str:
    """Writes uk_freq.txt; returns its section of NOTICE."""
    result = build_ukrainian(inputs, russian, size, clock.say)
    write_lines(out / "uk_freq.txt", result.lines)
    clock.say(f"Ukrainian list: {len(result.lines)} of {result.candidates} candidate forms, "
              f"{result.lemmas} lemmas")
    text_packages = [p for role in (MANPAGES_ROLE, TECHNICAL_ROLE)
                     for p in inputs.packages_with_role(role)]
    return ukrainian_notice(inputs, len(result.lines), result.candidates, result.lemmas,
                            result.added,
                            [(g.name, g.weight, len(g.counts)) for g in result.groups],
                            inputs.packages_with_role(SHARED_CATALOGUE_ROLE), text_packages)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cache", type=Path, help="cache folder of fetch-inputs.sh")
    parser.add_argument("--out", type=Path, default=REPO_ROOT / "detect" / "dicts",
                        help="folder for the lists and NOTICE (default: detect/dicts)")
    parser.add_argument("--ru-size", type=int, default=RU_SIZE)
    parser.add_argument("--en-size", type=int, default=EN_SIZE)
    parser.add_argument("--min-name-forms", type=int, default=MIN_NAME_FORMS,
                        help="forms on the subtitle and web lists a proper name needs to be "
                             f"listed (default {MIN_NAME_FORMS}; 0: no names)")
    parser.add_argument("--technical-only", action="store_true",
                        help="rebuild tech_tokens.txt and its section of NOTICE only, against "
                             "the ru_freq.txt in the output folder")
    parser.add_argument("--english-words-only", action="store_true",
                        help="rebuild en_words.txt and its section of NOTICE only, against "
                             "the en_freq.txt and ru_freq.txt in the output folder")
    parser.add_argument("--units-only", action="store_true",
                        help="rebuild units.txt, abbreviations.txt and their section of NOTICE "
                             "only (needs only the units and scowl packages in the cache)")
    parser.add_argument("--uk-size", type=int, default=UK_SIZE)
    parser.add_argument("--ukrainian-only", action="store_true",
                        help="rebuild uk_freq.txt and its section of NOTICE only, against "
                             "the ru_freq.txt in the output folder (needs the Ukrainian "
                             "packages, the shared gettext packages and the npm packages in "
                             "the cache)")
    args = parser.parse_args()

    clock = Clock()
    inputs = Inputs(args.cache)
    if args.units_only:
        section = build_units(inputs, clock, args.out)
        notice = (args.out / "NOTICE").read_text(encoding="utf-8")
        (args.out / "NOTICE").write_bytes(with_units_notice(notice, section).encode("utf-8"))
        clock.say(f"wrote {args.out}/units.txt, abbreviations.txt and their section of NOTICE")
        return 0
    if args.ukrainian_only:
        russian = (args.out / "ru_freq.txt").read_text(encoding="utf-8").split()
        section = build_ukrainian_list(inputs, clock, args.out, args.uk_size, russian)
        notice = (args.out / "NOTICE").read_text(encoding="utf-8")
        (args.out / "NOTICE").write_bytes(with_ukrainian_notice(notice, section).encode("utf-8"))
        clock.say(f"wrote {args.out}/uk_freq.txt and its section of NOTICE")
        return 0
    if args.technical_only:
        russian = (args.out / "ru_freq.txt").read_text(encoding="utf-8").split()
        technical = build_technical(inputs, clock, russian)
        write_lines(args.out / "tech_tokens.txt", technical)
        notice = (args.out / "NOTICE").read_text(encoding="utf-8")
        (args.out / "NOTICE").write_bytes(with_technical_notice(
            notice, technical_notice(inputs, len(technical), MIN_LETTERS)).encode("utf-8"))
        clock.say(f"wrote {args.out}/tech_tokens.txt and its section of NOTICE")
        return 0
    if args.english_words_only:
        frequent = (args.out / "en_freq.txt").read_text(encoding="utf-8").split()
        russian = (args.out / "ru_freq.txt").read_text(encoding="utf-8").split()
        words = english_words(inputs, frequent, ListModel("ru", russian))
        write_lines(args.out / "en_words.txt", words)
        notice = (args.out / "NOTICE").read_text(encoding="utf-8")
        (args.out / "NOTICE").write_bytes(with_english_words_notice(
            notice, english_words_notice(inputs, len(words), SCOWL_MAX_SIZE)).encode("utf-8"))
        clock.say(f"wrote {args.out}/en_words.txt ({len(words)} words) and its section of NOTICE")
        return 0
    # The Russian checks weigh the Russian list against the English words;
    # the English list's last places then go to the words the final Russian
    # list would convert.
    english_list = build_english_list(inputs, clock, args.en_size)
    russian = build_russian(inputs, clock, args.ru_size, english_list, args.min_name_forms)
    english = build_english_list(inputs, clock, args.en_size, russian).words
    technical = build_technical(inputs, clock, russian)
    more_english = english_words(inputs, english, ListModel("ru", russian))

    args.out.mkdir(parents=True, exist_ok=True)
    write_lines(args.out / "ru_freq.txt", russian)
    write_lines(args.out / "en_freq.txt", english)
    write_lines(args.out / "en_words.txt", more_english)
    write_lines(args.out / "tech_tokens.txt", technical)
    units_section = build_units(inputs, clock, args.out)
    notice = with_technical_notice(notice_text(inputs, len(russian), len(english)),
                                   technical_notice(inputs, len(technical), MIN_LETTERS))
    notice = with_english_words_notice(
        notice, english_words_notice(inputs, len(more_english), SCOWL_MAX_SIZE))
    notice = with_units_notice(notice, units_section)
    notice = with_ukrainian_notice(notice, build_ukrainian_list(inputs, clock, args.out,
                                                                args.uk_size, russian))
    (args.out / "NOTICE").write_bytes(notice.encode("utf-8"))
    clock.say(f"wrote {args.out}/ru_freq.txt, en_freq.txt, en_words.txt, tech_tokens.txt, "
              "units.txt, abbreviations.txt, uk_freq.txt and NOTICE")
    return 0


if __name__ == "__main__":
    sys.exit(main())

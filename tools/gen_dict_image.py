#!/usr/bin/env python3
"""Compiles a word list of detect/dicts into the image the program reads in
place (detect/lists/dict_image.h describes the layout).

Usage: python3 tools/gen_dict_image.py --lang LANG LIST.txt IMAGE.bin

The stems come from the Snowball library the program links (libstemmer,
Debian's libstemmer0d), called through ctypes; the program stems Russian with
its own rendering of the same algorithm, which its tests hold to libstemmer's
stems. A Russian image also gets the filter of its words' prefixes. Lines are read as buildDictImage reads them: trimmed of white
space, lower-cased by the simple mapping, comments, empty lines and words
outside the language's script skipped. The test dict_image_tests compiles the
built-in lists again with the program's own code and compares the bytes.
The output depends on nothing but the list and the stemmer: the same input
always gives the same bytes.
"""

import argparse
import ctypes
import ctypes.util
import os
import struct
import sys
import unicodedata

MAGIC = b"TAVOWL03"
MIN_SLOTS = 64
FILTER_BITS_PER_SLOT = 8
BITS_PER_FILTER_KEY = 6
MIN_FILTERED_PREFIX_CODE_POINTS = 3
MAX_LINE_BYTES = 64 * 1024
MAX_KEY_BYTES = 1 << 24
UTF8_KEYS, COMPACT_KEYS = 0, 1
MASK64 = (1 << 64) - 1
FNV_OFFSET = 0xCBF29CE484222325
FNV_PRIME = 0x100000001B3
MIX_MULTIPLIER = 0xFF51AFD7ED558CCD

# Unicode's White_Space property.
WHITE_SPACE = set(
    [chr(c) for c in range(0x09, 0x0E)]
    + [" ", "\u0085", "\u00a0", "\u1680"]
    + [chr(c) for c in range(0x2000, 0x200B)]
    + ["\u2028", "\u2029", "\u202f", "\u205f", "\u3000"]
)

SNOWBALL_ALGORITHMS = {"en": b"english", "ru": b"russian"}


class Stemmer:
    """One Snowball stemmer of libstemmer, or none for other languages."""

    def __init__(self, lang):
        self.stemmer = None
        algorithm = SNOWBALL_ALGORITHMS.get(lang)
        if algorithm is None:
            return
        lib = None
        for name in (ctypes.util.find_library("stemmer"), "libstemmer.so.0d", "libstemmer.so"):
            if not name:
                continue
            try:
                lib = ctypes.CDLL(name)
                break
            except OSError:
                continue
        if lib is None:
            sys.exit("gen_dict_image: libstemmer not found (Debian package libstemmer0d)")
        lib.sb_stemmer_new.restype = ctypes.c_void_p
        lib.sb_stemmer_new.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        lib.sb_stemmer_stem.restype = ctypes.POINTER(ctypes.c_ubyte)
        lib.sb_stemmer_stem.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.sb_stemmer_length.restype = ctypes.c_int
        lib.sb_stemmer_length.argtypes = [ctypes.c_void_p]
        self.lib = lib
        self.stemmer = lib.sb_stemmer_new(algorithm, b"UTF_8")
        if not self.stemmer:
            sys.exit("gen_dict_image: libstemmer has no stemmer for " + algorithm.decode())

    def stem(self, word):
        if self.stemmer is None or not word:
            return b""
        result = self.lib.sb_stemmer_stem(self.stemmer, word, len(word))
        if not result:
            return b""
        return ctypes.string_at(result, self.lib.sb_stemmer_length(self.stemmer))


def lower_simple(text):
    """Unicode's simple lower-case mapping, code point by code point."""
    out = []
    for c in text:
        lower = c.lower()
        # The one character whose full mapping differs from the simple one
        # in length: İ (simple mapping i).
        out.append(lower if len(lower) == 1 else "i" if c == "\u0130" else c)
    return "".join(out)


def is_script(c, script):
    return unicodedata.name(c, "").startswith(script + " ")


def matches_script(word, lang):
    if lang == "en":
        return all(c in "-'" or is_script(c, "LATIN") for c in word)
    if lang == "ru":
        return all(c == "-" or is_script(c, "CYRILLIC") for c in word)
    return True


def trim_space(text):
    begin, end = 0, len(text)
    while begin < end and text[begin] in WHITE_SPACE:
        begin += 1
    while end > begin and text[end - 1] in WHITE_SPACE:
        end -= 1
    return text[begin:end]


def word_hash(key):
    h = FNV_OFFSET
    for byte in key:
        h = ((h ^ byte) * FNV_PRIME) & MASK64
    h ^= h >> 33
    h = (h * MIX_MULTIPLIER) & MASK64
    h ^= h >> 33
    return h


def varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append(value & 0x7F | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def record_bytes(key, value):
    """The record of a key as UTF-8."""
    return len(varint(len(key))) + len(varint(value)) + len(key)


def compact_form(key):
    """The key with each code point of U+0400..U+047F as one byte 0x80 +
    (code point - 0x400), or None when a code point is neither that nor
    ASCII."""
    out = bytearray()
    try:
        text = key.decode("utf-8")
    except UnicodeDecodeError:
        return None
    for c in text:
        cp = ord(c)
        if cp < 0x80:
            out.append(cp)
        elif 0x400 <= cp < 0x480:
            out.append(0x80 + cp - 0x400)
        else:
            return None
    return bytes(out)


def tag_of(h):
    return (h >> 56) or 1


def table_bytes(keys):
    """A WordTable of (key, value) pairs in insertion order."""
    compact = [compact_form(key) for key, _ in keys]
    compact_keys = all(form is not None for form in compact) and any(
        len(form) < len(key) for form, (key, _) in zip(compact, keys))
    slot_count = max(MIN_SLOTS, (len(keys) * 4 + 2) // 3)
    filter_words = 1
    while filter_words * 64 < slot_count * FILTER_BITS_PER_SLOT:
        filter_words *= 2
    filter_bits = filter_words * 64
    slots = [0] * slot_count
    filter_words = [0] * filter_words
    records = bytearray()
    for (key, value), form in zip(keys, compact):
        h = word_hash(key)
        i = ((h & 0xFFFFFFFF) * slot_count) >> 32
        while slots[i] != 0:
            i = i + 1 if i + 1 < slot_count else 0
        slots[i] = len(records) | tag_of(h) << 24
        for bit in (h & (filter_bits - 1), (h >> 32) & (filter_bits - 1)):
            filter_words[bit // 64] |= 1 << (bit % 64)
        records += varint(len(key)) + varint(value) + (form if compact_keys else key)
    out = bytearray(struct.pack("<IIIII", slot_count, len(keys), len(filter_words), len(records),
                                COMPACT_KEYS if compact_keys else UTF8_KEYS))
    out += struct.pack("<%dI" % slot_count, *slots)
    out += struct.pack("<%dQ" % len(filter_words), *filter_words)
    out += records
    return bytes(out)


def finish_hash(h):
    h ^= h >> 33
    h = (h * MIX_MULTIPLIER) & MASK64
    h ^= h >> 33
    return h


def prefix_hashes(key):
    """The hashes of the prefixes of key (UTF-8) with at least
    MIN_FILTERED_PREFIX_CODE_POINTS code points, the key itself included."""
    out = []
    h = FNV_OFFSET
    code_points = 0
    for i, byte in enumerate(key):
        h = ((h ^ byte) * FNV_PRIME) & MASK64
        boundary = i + 1 == len(key) or key[i + 1] & 0xC0 != 0x80
        if boundary:
            code_points += 1
            if code_points >= MIN_FILTERED_PREFIX_CODE_POINTS:
                out.append(finish_hash(h))
    return out


def key_filter_bytes(hashes):
    """A KeyFilter of distinct hashes."""
    words = 0
    if hashes:
        words = 1
        while words * 64 < len(hashes) * BITS_PER_FILTER_KEY:
            words *= 2
    bits = words * 64
    filter_words = [0] * words
    for h in hashes:
        for bit in (h & (bits - 1), (h >> 32) & (bits - 1)):
            filter_words[bit // 64] |= 1 << (bit % 64)
    return struct.pack("<I", words) + struct.pack("<%dQ" % words, *filter_words)


def compile_list(lang, data):
    text = data.decode("utf-8", errors="replace")
    stemmer = Stemmer(lang)
    words, stems = {}, {}
    prefixes = set()
    word_bytes = stem_bytes = 0
    longest_word = longest_stem = 0
    accepted = 0
    lines = text.split("\n")
    for number, line in enumerate(lines, 1):
        line_bytes = len(line.encode("utf-8")) + (1 if number < len(lines) else 0)
        if line_bytes > MAX_LINE_BYTES:
            sys.exit("gen_dict_image: line %d is longer than 64 KiB" % number)
        lower = lower_simple(trim_space(line))
        if not lower or lower[0] == "#" or not matches_script(lower, lang):
            continue
        accepted += 1
        key = lower.encode("utf-8")
        stem = stemmer.stem(key)
        if (word_bytes + record_bytes(key, 0xFFFFFFFF) > MAX_KEY_BYTES
                or stem_bytes + record_bytes(stem, 0xFFFFFFFF) > MAX_KEY_BYTES):
            sys.exit("gen_dict_image: line %d and the lines after it do not fit in one list"
                     % number)
        if key in words:
            continue
        words[key] = accepted
        word_bytes += record_bytes(key, accepted)
        longest_word = max(longest_word, len(lower))
        if stem and stem not in stems:
            stems[stem] = 0
            stem_bytes += record_bytes(stem, 0)
            longest_stem = max(longest_stem, len(stem.decode("utf-8", errors="replace")))
        if lang == "ru":
            prefixes.update(prefix_hashes(key))
            folded = key.replace("ё".encode(), "е".encode())
            if folded != key:
                prefixes.update(prefix_hashes(folded))
    return (
        MAGIC
        + struct.pack("<II", longest_word, longest_stem)
        + table_bytes(list(words.items()))
        + table_bytes(list(stems.items()))
        + key_filter_bytes(prefixes)
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--lang", required=True, help="ru, en, or another language code")
    parser.add_argument("list", help="the word list, UTF-8, one word per line")
    parser.add_argument("image", help="the image to write")
    args = parser.parse_args()
    with open(args.list, "rb") as f:
        image = compile_list(args.lang, f.read())
    with open(args.image + ".tmp", "wb") as f:
        f.write(image)
    os.replace(args.image + ".tmp", args.image)


if __name__ == "__main__":
    main()

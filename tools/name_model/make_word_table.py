#!/usr/bin/env python3
"""Writes the word table of the name model: which letter runs are words, which of them are common
words, and which are the first letters of a word (an 8.3 name cuts a word short), from word lists
Debian ships.

A word is a run of 3 to 16 ASCII letters, case folded; words with other characters are left out
(names are code page 932, which has no accented letters, so a word such as "Bureau" is kept and
"Büro" is not).
Words that the name lists hold out (the CRC-32 rule of make_name_lists.py) are left out too, so
that the bench's held-out names never meet a word the table knows from the same list. The table
is a bit set of TABLE_BITS bits with three probes per entry (FNV-1a 64 of a tag byte and the
letters: 'w' for a whole word, 'c' for a word of the common list, 'p' for a prefix of 4 to 8
letters of a longer word); the build reads it as it stands and needs no word list. Prefixes come
from the first list only: 8.3 names cut English words short; the other lists (other languages)
add whole words. The common list (a smaller, graded list of the same language) marks the words
people use most; its words are held out by the same rule and are whole words as well.

Usage: make_word_table.py OUT.cc --common COMMONLIST WORDLIST [WORDLIST ...]
  e.g. make_word_table.py namekey/word_table.cc --common /usr/share/dict/american-english-small \
       /usr/share/dict/american-english /usr/share/dict/ngerman /usr/share/dict/french \
       /usr/share/dict/spanish
  (Debian packages wamerican-small, wamerican, wngerman, wfrench, wspanish)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_name_lists as lists  # noqa: E402

TABLE_BITS = 1 << 24
# The probes: three windows of the 64-bit hash (the last overlaps the second by eight bits).
PROBE_SHIFTS = (0, 24, 40)
MIN_WORD, MAX_WORD = 3, 16
MIN_PREFIX, MAX_PREFIX = 4, 8


def fnv1a(data):
    h = 0xCBF29CE484222325
    for byte in data:
        h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def probes(tag, letters):
    h = fnv1a(tag + letters)
    mask = TABLE_BITS - 1
    return tuple((h >> shift) & mask for shift in PROBE_SHIFTS)


def read_words(paths):
    words = set()
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as lines:
            for line in lines:
                word = line.strip()
                if not (MIN_WORD <= len(word) <= MAX_WORD) or not word.isascii() or not word.isalpha():
                    continue
                if lists.held_out(word):
                    continue
                words.add(word.lower())
    return words


def main():
    args = sys.argv[1:]
    if len(args) < 4 or args[1] != "--common":
        sys.exit(__doc__)
    out, common_path, paths = args[0], args[2], args[3:]
    first = read_words(paths[:1])
    common = read_words([common_path])
    words = first | common | read_words(paths[1:])
    prefixes = {w[:n] for w in first for n in range(MIN_PREFIX, min(MAX_PREFIX, len(w) - 1) + 1)}
    bits = bytearray(TABLE_BITS // 8)
    for tag, entries in ((b"w", words), (b"c", common), (b"p", prefixes)):
        for entry in entries:
            for bit in probes(tag, entry.encode("ascii")):
                bits[bit >> 3] |= 1 << (bit & 7)
    filled = sum(bin(b).count("1") for b in bits) / TABLE_BITS
    words64 = [int.from_bytes(bits[i:i + 8], "little") for i in range(0, len(bits), 8)]
    with open(out, "w") as cc:
        cc.write("// Written by tools/name_model/make_word_table.py from %s; regenerate rather than edit.\n"
                 % ", ".join(os.path.basename(p) for p in [common_path] + paths))
        cc.write("// %d words (%d common), %d prefixes, %.1f %% of the bits set.\n"
                 % (len(words), len(common), len(prefixes), 100 * filled))
        cc.write('#include "namekey/word_table.h"\n\nnamespace kovessa::namekey {\n\n')
        cc.write("const std::uint64_t WORD_TABLE_BITS[WORD_TABLE_WORDS] = {\n")
        for i in range(0, len(words64), 6):
            cc.write("    " + ", ".join("0x%016xu" % w for w in words64[i:i + 6]) + ",\n")
        cc.write("};\n\n}  // namespace kovessa::namekey\n")
    print(f"{len(words)} words ({len(common)} common), {len(prefixes)} prefixes, {100 * filled:.1f} % of the bits set")


if __name__ == "__main__":
    main()

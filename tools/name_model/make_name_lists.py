#!/usr/bin/env python3
"""Builds the file-name lists the name model is trained on and the held-out list its bench uses.

Sources (all from Debian packages, read locally, no network):
  * the base names of every file in the installed packages' file lists
    (/var/lib/dpkg/info/*.list);
  * Japanese nouns of the IPA dictionary (package ipadic-common, /usr/share/chasen/ipadic),
    converted to code page 932 and made into document-like file names with extensions, numbers
    and separators of the kinds people type;
  * English words (package wamerican, /usr/share/dict/american-english) made into document
    names the same way: words joined by blanks, underscores, hyphens or in camel case.

Every source word falls into the held-out part or the training part by a hash of the word, so
no word of the held-out list is ever seen by the model. Output: one name per line, code page
932 bytes, in OUTDIR/train_names.txt and OUTDIR/heldout_names.txt.

Usage: make_name_lists.py OUTDIR [--train N] [--heldout N]
"""
import argparse
import glob
import os
import random
import re
import zlib

FORBIDDEN = set(b'\\/:*?"<>|')
IPADIC = "/usr/share/chasen/ipadic"
# Dictionary files by kind of noun, and how often each kind is drawn: file names are mostly made
# of common nouns, less often of names of people, places and organisations.
NOUN_KINDS = [
    (["Noun.dic", "Noun.verbal.dic", "Noun.adjv.dic", "Noun.adverbal.dic"], 0.6),
    (["Noun.proper.dic", "Noun.org.dic"], 0.15),
    (["Noun.place.dic"], 0.15),
    (["Noun.name.dic"], 0.1),
]
ENGLISH_WORDS = "/usr/share/dict/american-english"

# Extensions of the files people send, with rough weights; the case is chosen per name.
DOCUMENT_EXTENSIONS = [
    ("txt", 12), ("doc", 10), ("xls", 9), ("pdf", 9), ("jpg", 9), ("zip", 6), ("lzh", 5),
    ("ppt", 4), ("htm", 4), ("html", 3), ("bmp", 3), ("gif", 3), ("png", 3), ("csv", 3),
    ("docx", 4), ("xlsx", 4), ("pptx", 2), ("exe", 2), ("wav", 2), ("mid", 1), ("mp3", 2),
    ("rtf", 1), ("jtd", 1), ("dat", 1), ("lha", 1), ("tif", 1), ("mpg", 1), ("avi", 1),
    ("eml", 1), ("log", 1), ("ini", 1), ("bak", 1), ("mdb", 1), ("ai", 1), ("psd", 1),
]


def held_out(word, parts=10):
    return zlib.crc32(word if isinstance(word, bytes) else word.encode("utf-8")) % parts == 0


def windows_name(name):
    return (name and all(0x20 <= b < 0x7F and b not in FORBIDDEN for b in name)
            and name[-1:] not in (b".", b" ") and len(name) <= 80)


def package_names():
    names = set()
    for path in glob.glob("/var/lib/dpkg/info/*.list"):
        with open(path, "rb") as listing:
            for line in listing:
                base = line.rstrip(b"\n").rsplit(b"/", 1)[-1]
                if windows_name(base):
                    names.add(base)
    return sorted(names)


def ipadic_words(file_names):
    words = set()
    pattern = re.compile(r"\(見出し語 \(([^ )]+)")
    for file_name in file_names:
        path = os.path.join(IPADIC, file_name)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8", errors="ignore") as dictionary:
            for line in dictionary:
                match = pattern.search(line)
                if not match:
                    continue
                try:
                    encoded = match.group(1).encode("cp932")
                except UnicodeEncodeError:
                    continue
                if 2 <= len(encoded) <= 24 and not any(b in FORBIDDEN for b in encoded if b < 0x80):
                    words.add(encoded)
    return sorted(words)


def extension(rng):
    total = sum(w for _, w in DOCUMENT_EXTENSIONS)
    pick = rng.uniform(0, total)
    for ext, weight in DOCUMENT_EXTENSIONS:
        pick -= weight
        if pick <= 0:
            break
    roll = rng.random()
    if roll < 0.2:
        ext = ext.upper()
    return b"." + ext.encode("ascii")


def english_words():
    if not os.path.exists(ENGLISH_WORDS):
        return []
    with open(ENGLISH_WORDS, encoding="utf-8", errors="ignore") as dictionary:
        return sorted({w.strip() for w in dictionary if re.fullmatch(r"[A-Za-z]{2,12}", w.strip())})


def english_name(rng, words):
    parts = [rng.choice(words) for _ in range(rng.choice([1, 2, 2, 3, 3, 4]))]
    style = rng.random()
    if style < 0.45:
        parts = [parts[0].capitalize()] + parts[1:] if rng.random() < 0.6 else parts
        name = " ".join(parts)
    elif style < 0.6:
        name = "_".join(parts)
    elif style < 0.7:
        name = "-".join(parts)
    elif style < 0.85:
        name = "".join(p.capitalize() for p in parts)
    else:
        name = " ".join(p.capitalize() for p in parts)
    if rng.random() < 0.08:
        name = name.upper()
    roll = rng.random()
    if roll < 0.12:
        name += rng.choice([" ", "_", "-", ""]) + str(rng.randint(1990, 2012))
    elif roll < 0.24:
        name += rng.choice([" ", "_", "-", ""]) + str(rng.randint(1, 20)).zfill(rng.choice([1, 2, 3]))
    elif roll < 0.28:
        name += " (" + str(rng.randint(1, 9)) + ")"
    elif roll < 0.32:
        name += rng.choice(["_v", " v", "-v"]) + str(rng.randint(1, 5))
    return name.encode("ascii") + extension(rng)


def pick_word(rng, kinds):
    pick = rng.random()
    for words, weight in kinds:
        pick -= weight
        if pick <= 0 and words:
            return rng.choice(words)
    return rng.choice(next(words for words, _ in kinds if words))


def japanese_name(rng, kinds):
    parts = [pick_word(rng, kinds) for _ in range(rng.choice([1, 1, 2, 2, 3]))]
    joiners = [b"", b"", b"", b"_", b"-", b" ", "・".encode("cp932"), "　".encode("cp932")]
    name = rng.choice(joiners).join(parts)
    roll = rng.random()
    if roll < 0.12:
        name = str(rng.randint(1995, 2012)).encode() + "年".encode("cp932") + name
    elif roll < 0.22:
        name = name + b"_" + str(rng.randint(1, 12)).zfill(rng.choice([1, 2])).encode()
    elif roll < 0.30:
        name = "第".encode("cp932") + str(rng.randint(1, 20)).encode() + "回".encode("cp932") + name
    elif roll < 0.36:
        name = name + "（" .encode("cp932") + str(rng.randint(1, 9)).encode() + "）".encode("cp932")
    elif roll < 0.42:
        name = str(rng.randint(1, 12)).zfill(2).encode() + str(rng.randint(1, 28)).zfill(2).encode() + name
    elif roll < 0.47:
        name = name + b"v" + str(rng.randint(1, 5)).encode()
    return name + extension(rng)


def ascii_variant(rng, name):
    # Old hosts wrote short names in capitals; keep some names that way.
    stem, dot, ext = name.rpartition(b".")
    if dot and 1 <= len(stem) <= 8 and 1 <= len(ext) <= 3 and rng.random() < 0.3:
        return name.upper()
    return name


def camera_name(rng):
    kind = rng.random()
    if kind < 0.4:
        return b"DSC" + str(rng.randint(0, 99999)).zfill(5).encode() + rng.choice([b".JPG", b".jpg"])
    if kind < 0.7:
        return b"IMG_" + str(rng.randint(0, 9999)).zfill(4).encode() + rng.choice([b".JPG", b".jpg", b".png"])
    return (b"P" + str(rng.randint(1, 12)).zfill(2).encode() + str(rng.randint(1, 31)).zfill(2).encode()
            + str(rng.randint(0, 9999)).zfill(4).encode() + b".JPG")


def build(kinds, english, packages, count, rng):
    names = []
    while len(names) < count:
        roll = rng.random()
        if roll < 0.4 and any(words for words, _ in kinds):
            names.append(japanese_name(rng, kinds))
        elif roll < 0.65 and english:
            names.append(english_name(rng, english))
        elif roll < 0.95 and packages:
            names.append(ascii_variant(rng, rng.choice(packages)))
        else:
            names.append(camera_name(rng))
    return [n for n in names if len(n) <= 255]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("--train", type=int, default=1000000)
    parser.add_argument("--heldout", type=int, default=4000)
    # Another seed draws other held-out names from the same held-out words: the calibration
    # names of the confidence (fit_confidence.py), apart from the bench's.
    parser.add_argument("--heldout-seed", type=int, default=2)
    options = parser.parse_args()
    kinds = [(ipadic_words(files), weight) for files, weight in NOUN_KINDS]
    english = english_words()
    packages = package_names()

    def split(words, keep_held_out):
        return [w for w in words if held_out(w) == keep_held_out]

    print(f"Japanese nouns {sum(len(w) for w, _ in kinds)}, English words {len(english)}, "
          f"package names {len(packages)} (one in ten of each held out)")
    os.makedirs(options.outdir, exist_ok=True)
    for file_name, part, count, seed in (("train_names.txt", False, options.train, 1),
                                         ("heldout_names.txt", True, options.heldout, options.heldout_seed)):
        rng = random.Random(seed)
        names = build([(split(words, part), weight) for words, weight in kinds], split(english, part),
                      split(packages, part), count, rng)
        with open(os.path.join(options.outdir, file_name), "wb") as out:
            for name in names:
                out.write(name + b"\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Builds a second list of held-out names by rules unlike those of the training names.

The training names (make_name_lists.py) join whole words with a few separators. People also
name files otherwise, and a recovery judged only on names made like its training names says
little about those. Each line here is KIND, a tab, and a name in code page 932:

  series    a numbered series: the stem, then '#' for each digit of the number, then the
            extension ("report#.doc", "chapter##.txt", "scan###.pdf"); the bench fills in
            consecutive numbers
  cut83     8.3 names cut from words, in capitals, often with digits ("QUARTE46.EXE")
  phrase    phrases of English words with a year ("order form 1998.zip")
  office    Japanese office words with the marks people add ("議事録2.pdf", "ﾃﾞｰﾀ（最終）.csv")

Only held-out words are used (the same CRC-32 rule as make_name_lists.py), so the model never saw
them. Usage: make_other_names.py OUT [--per-kind N] [--seed S]
"""
import argparse
import random
import unicodedata

import make_name_lists as lists

EXTENSIONS = ["doc", "xls", "txt", "pdf", "jpg", "zip", "lzh", "ppt", "csv", "htm", "exe", "bmp", "docx", "xlsx"]
OFFICE_MARKS = ["（最終）", "（修正）", "（案）", "_改", "_最新", "（控え）", "_確定版", "（2）", "_01", "_v2"]


def half_width_table():
    table = {}
    for code in range(0xFF61, 0xFFA0):
        full = unicodedata.normalize("NFKC", chr(code))
        table.setdefault(full, chr(code))
        for mark in ("\uFF9E", "\uFF9F"):
            composed = unicodedata.normalize("NFKC", chr(code) + mark)
            if len(composed) == 1:
                table.setdefault(composed, chr(code) + mark)
    return table


HALF_WIDTH = half_width_table()


def to_half_width(text):
    if all(c in HALF_WIDTH for c in text):
        return "".join(HALF_WIDTH[c] for c in text)
    return None


def ext(rng, upper=None, short=False):
    e = rng.choice([e for e in EXTENSIONS if len(e) <= 3] if short else EXTENSIONS)
    if upper is None:
        upper = rng.random() < 0.15
    return "." + (e.upper() if upper else e)


def series(rng, english, japanese):
    width = rng.choice([1, 1, 2, 2, 3, 4])
    if rng.random() < 0.3 and japanese:
        stem = rng.choice(japanese).decode("cp932")
    else:
        stem = rng.choice(english)
        stem = rng.choice([stem.lower(), stem.capitalize(), stem.upper()])
    return stem + rng.choice(["", "", "_", " ", "-"]) + "#" * width + ext(rng)


def cut83(rng, english):
    letters = "".join(rng.choice(english) for _ in range(rng.choice([1, 2, 2]))).upper()
    digits = rng.choice([0, 0, 1, 2, 2, 3])
    stem = letters[: 8 - digits] + "".join(str(rng.randint(0, 9)) for _ in range(digits))
    return stem + ext(rng, upper=rng.random() < 0.8, short=True)


def phrase(rng, english):
    words = [rng.choice(english).lower() for _ in range(rng.choice([2, 2, 3]))]
    if rng.random() < 0.5:
        words[0] = words[0].capitalize()
    year = str(rng.randint(1990, 2012))
    joined = " ".join(words)
    name = rng.choice([joined + " " + year, year + " " + joined, joined + " (" + year + ")"])
    return name + ext(rng, upper=False)


def office(rng, japanese):
    word = rng.choice(japanese).decode("cp932")
    if rng.random() < 0.2:
        word = to_half_width(word) or word
    roll = rng.random()
    if roll < 0.3:
        name = word + str(rng.randint(1, 20))
    elif roll < 0.6:
        name = word + rng.choice(OFFICE_MARKS)
    elif roll < 0.8:
        name = str(rng.randint(1995, 2012)) + "年度" + word
    else:
        name = "第" + str(rng.randint(1, 30)) + "回" + word
    return name + ext(rng, upper=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--per-kind", type=int, default=500)
    parser.add_argument("--seed", type=int, default=7)
    options = parser.parse_args()
    rng = random.Random(options.seed)
    english = [w for w in lists.english_words() if lists.held_out(w) and len(w) >= 3]
    # Office words are common nouns, not the names of people or places.
    japanese = [w for w in lists.ipadic_words(lists.NOUN_KINDS[0][0]) if lists.held_out(w)]
    makers = {
        "series": lambda: series(rng, english, japanese),
        "cut83": lambda: cut83(rng, english),
        "phrase": lambda: phrase(rng, english),
        "office": lambda: office(rng, japanese),
    }
    with open(options.out, "wb") as out:
        for kind, make in makers.items():
            made = 0
            while made < options.per_kind:
                try:
                    name = make().encode("cp932")
                except UnicodeEncodeError:
                    continue
                if len(name) > 200 or any(b in lists.FORBIDDEN for b in name if b < 0x80):
                    continue
                out.write(kind.encode() + b"\t" + name + b"\n")
                made += 1


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""How much of a kind of names any name-key recovery can get right: an upper bound, per kind.

A container's names share the key: byte i of every name is XORed with key[i mod 16]. Whoever
holds only the stored names sees each name up to a change of the key, and two keys are told
apart only by how likely the names they give are. An oracle that knows the rules that made the
names (make_other_names.py) and the words they were drawn from scores every key by the exact
probability of its names under those rules, and picks the most probable key (one of them at
random where several tie). The share of names it gets byte for byte is the most any recovery
can reach on that kind: no model knows more than the rules themselves.

The oracle is searched exactly: a depth-first walk over the key positions, keeping only the key
bytes under which every name still begins as the rules can make a name of its length, then the
exact probability of each surviving key's names. Two vocabularies:
  held-out  the words the names were drawn from (the held-out part of the word lists): an
            oracle that knows which words were held out knows more than any fair model can;
  all       every word of the list the held-out words come from: the generator as a model that
            knows the language but not which of its words were held out would see it; this is
            what a fair recovery can reach at most.
With container keys ("+ keys") the oracle also knows each file's signature, so its extension is
one of the extensions that share that signature.

Usage: reach_bound.py [--trials N] [--seed S] [--kinds cut83,office] [--vocabulary held-out,all]
"""
import argparse
import multiprocessing
import os
import random
import sys
from collections import Counter, defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_name_lists as lists  # noqa: E402
import make_other_names as other  # noqa: E402

KEY_POSITIONS = 16
PRINTABLE = range(0x20, 0x7F)
# Keys per container beyond which the walk stops and the container counts as unbounded (its
# names counted as reachable, which keeps the figure an upper bound).
MAX_KEYS = 20000
# Extensions a file's first bytes cannot tell apart (the bench's file data and the signature
# table): with container keys the extension is known up to its group.
SIGNATURE_GROUPS = [{"doc", "xls", "ppt"}, {"zip", "docx", "xlsx"}, {"txt", "csv"}, {"htm", "html"}]


def signature_group(extension):
    extension = extension.lower()
    for group in SIGNATURE_GROUPS:
        if extension in group:
            return group
    return {extension}


def split_extension(name):
    stem, dot, extension = name.rpartition(b".")
    return (stem, extension.decode("latin-1")) if dot else (name, "")


# ---- 8.3 cuts: capitals of one or two words cut to fill eight bytes with 0 to 3 digits ----------

SHORT_EXTENSIONS = [e for e in other.EXTENSIONS if len(e) <= 3]
DIGIT_COUNTS = {0: 2 / 6, 1: 1 / 6, 2: 2 / 6, 3: 1 / 6}  # rng.choice([0, 0, 1, 2, 2, 3])
WORD_COUNTS = {1: 1 / 3, 2: 2 / 3}                      # rng.choice([1, 2, 2])


class Cut83:
    def __init__(self, words):
        upper = [w.upper().encode("ascii") for w in words]
        self.total = len(upper)
        self.exact = Counter(upper)
        self.prefix = Counter()  # prefix -> words that begin so
        for w in upper:
            for n in range(1, len(w) + 1):
                self.prefix[w[:n]] += 1
        self.short = {e.encode() for e in SHORT_EXTENSIONS} | {e.upper().encode() for e in SHORT_EXTENSIONS}

    def begins_concatenation(self, letters):
        if letters in self.prefix:
            return True
        return any(letters[:j] in self.exact and letters[j:] in self.prefix for j in range(3, len(letters)))

    def is_concatenation(self, letters):
        if letters in self.exact:
            return True
        return any(letters[:j] in self.exact and letters[j:] in self.exact for j in range(3, len(letters) - 2))

    def letters_fit(self, letters, stem_length):
        # A stem of eight bytes may have cut the words short; a shorter one holds them whole.
        if stem_length == 8:
            return self.begins_concatenation(letters)
        return self.is_concatenation(letters)

    def prefix_fits(self, prefix, length):
        stem = length - 4
        if stem < 3:
            return False
        letters = 0
        while letters < min(len(prefix), stem) and 0x41 <= prefix[letters] <= 0x5A:
            letters += 1
        digits = letters
        while digits < min(len(prefix), stem) and 0x30 <= prefix[digits] <= 0x39:
            digits += 1
        if digits < min(len(prefix), stem):
            return False  # a letter after the digits, or neither
        if digits > letters or len(prefix) > stem:
            # The letters are complete.
            if stem - letters > 3 or letters < 3 or not self.letters_fit(prefix[:letters], stem):
                return False
        elif not self.begins_concatenation(prefix[:letters]):
            return False
        if len(prefix) > stem:
            if prefix[stem] != 0x2E:
                return False
            tail = prefix[stem + 1:]
            if not any(e.startswith(tail) for e in self.short):
                return False
        return True

    def probability(self, name, group):
        stem, extension = split_extension(name)
        if len(name) - len(stem) != 4 or extension.encode() not in self.short:
            return 0.0
        if group is not None and extension.lower() not in group:
            return 0.0
        p_extension = (1 / len(SHORT_EXTENSIONS)) * (0.8 if extension.isupper() else 0.2)
        letters = len(stem)
        while letters and 0x30 <= stem[letters - 1] <= 0x39:
            letters -= 1
        digits = len(stem) - letters
        word = stem[:letters]
        if digits > 3 or any(not 0x41 <= b <= 0x5A for b in word):
            return 0.0
        cut = len(stem) == 8
        m = letters
        total = self.total
        if cut:
            # Words that begin with the m letters have at least m letters; with two words, the
            # first may hold all m letters itself.
            one = self.prefix[word] / total
            two = self.prefix[word] / total
            for j in range(3, m):
                if word[:j] in self.exact:
                    two += self.exact[word[:j]] / total * self.prefix[word[j:]] / total
        else:
            one = self.exact[word] / total
            two = sum(self.exact[word[:j]] * self.exact[word[j:]] for j in range(3, m - 2)) / total ** 2
        p_letters = WORD_COUNTS[1] * one + WORD_COUNTS[2] * two
        return DIGIT_COUNTS[digits] * 0.1 ** digits * p_letters * p_extension

    def sample(self, rng, words):
        return other.cut83(rng, words).encode("ascii")


# ---- office words: a Japanese noun with a number, a mark, a year or a meeting's number ---------

class Office:
    def __init__(self, words):
        self.total = len(words)
        self.forms = Counter()  # form -> probability mass of drawing it
        for w in words:
            text = w.decode("cp932")
            half = other.to_half_width(text)
            self.forms[w] += 0.8 / self.total + (0.0 if half else 0.2 / self.total)
            if half:
                try:
                    self.forms[half.encode("cp932")] += 0.2 / self.total
                except UnicodeEncodeError:
                    self.forms[w] += 0.2 / self.total
        self.lengths = defaultdict(int)  # form prefix -> bit mask of full form lengths
        for form in self.forms:
            for n in range(1, len(form) + 1):
                self.lengths[form[:n]] |= 1 << len(form)
        enc = lambda t: t.encode("cp932")  # noqa: E731
        self.extensions = [(("." + e).encode(), 1 / len(other.EXTENSIONS)) for e in other.EXTENSIONS]
        numbers = lambda lo, hi: [(str(v).encode(), 1 / (hi - lo + 1)) for v in range(lo, hi + 1)]  # noqa: E731
        marks = [(enc(m), 1 / len(other.OFFICE_MARKS)) for m in other.OFFICE_MARKS]
        word = "WORD"
        self.templates = [
            (0.3, [word, numbers(1, 20)]),
            (0.3, [word, marks]),
            (0.2, [numbers(1995, 2012), [(enc("年度"), 1.0)], word]),
            (0.2, [[(enc("第"), 1.0)], numbers(1, 30), [(enc("回"), 1.0)], word]),
        ]

    def match(self, slots, name, known, at, length, group):
        """Feasibility (known < length) or probability (known == length) of the rest of a name."""
        if not slots:
            if at != length:
                return 0.0
            return 1.0
        if known < length and at >= known:
            return 1.0  # nothing more is known: assume the rest can be filled
        slot, rest = slots[0], slots[1:]
        total = 0.0
        if slot == "WORD":
            for f in range(1, min(25, length - at) + 1):
                seen = name[at:min(at + f, known)]
                if at + f <= known:
                    p = self.forms.get(seen, 0.0)
                else:
                    p = 1.0 if (self.lengths.get(seen, 0) >> f) & 1 else 0.0
                if p:
                    total += p * self.match(rest, name, known, at + f, length, group)
                    if known < length and total:
                        return total
            return total
        for text, p in slot:
            end = at + len(text)
            if end > length:
                continue
            seen = name[at:min(end, known)]
            if text[:len(seen)] != seen:
                continue
            if group is not None and slot is self.extensions and text[1:].decode() not in group:
                continue
            total += p * self.match(rest, name, known, end, length, group)
            if known < length and total:
                return total
        return total

    def fits(self, name, known, length, group):
        total = 0.0
        for weight, slots in self.templates:
            total += weight * self.match(slots + [self.extensions], name, known, 0, length, group)
            if known < length and total:
                return total
        return total

    def prefix_fits(self, prefix, length):
        return self.fits(prefix, len(prefix), length, None) > 0

    def probability(self, name, group):
        return self.fits(name, len(name), len(name), group)

    def sample(self, rng, words):
        return other.office(rng, words).encode("cp932")


# ---- the oracle ----------------------------------------------------------------------------------

def surviving_keys(model, names, key):
    """Every change of the key (as XOR deltas per position) under which all names fit the rules."""
    longest = max(len(n) for n in names)
    positions = [p for p in range(KEY_POSITIONS) if p < longest]
    found = []
    current = [bytearray(n) for n in names]
    deltas = [0] * KEY_POSITIONS

    def walk(depth):
        if len(found) > MAX_KEYS:
            return
        if depth == len(positions):
            found.append(list(deltas))
            return
        p = positions[depth]
        for candidate in PRINTABLE:
            delta = candidate ^ key[p]
            ok = True
            for n, name in enumerate(names):
                for i in range(p, len(name), KEY_POSITIONS):
                    current[n][i] = name[i] ^ delta
                if p < len(name) and not model.prefix_fits(bytes(current[n][:p + 1]), len(name)):
                    ok = False
                    break
            if ok:
                deltas[p] = delta
                walk(depth + 1)
        deltas[p] = 0
        for n, name in enumerate(names):
            for i in range(p, len(name), KEY_POSITIONS):
                current[n][i] = name[i]

    walk(0)
    return found


def apply(name, deltas):
    return bytes(b ^ deltas[i % KEY_POSITIONS] for i, b in enumerate(name))


def reachable(model, names, key, with_keys):
    """Per name, the chance the oracle gets it byte for byte (None: the walk was cut short)."""
    groups = [signature_group(split_extension(n)[1]) if with_keys else None for n in names]
    keys = surviving_keys(model, names, key)
    if len(keys) > MAX_KEYS:
        return None
    best = 0.0
    winners = []
    for deltas in keys:
        p = 1.0
        for name, group in zip(names, groups):
            p *= model.probability(apply(name, deltas), group)
            if p == 0:
                break
        if p > best * (1 + 1e-9):
            best, winners = p, [deltas]
        elif p >= best * (1 - 1e-9) and p > 0:
            winners.append(deltas)
    if not winners:
        return [0.0] * len(names)
    return [sum(apply(n, w) == n for w in winners) / len(winners) for n in names]


MODEL = None  # the model of the running setting, shared with the worker processes by fork


def trial(arguments):
    seed, t, source, with_keys = arguments
    rng = random.Random(seed * 1000003 + t)
    names = []
    while len(names) < 3:
        try:
            names.append(MODEL.sample(rng, source))
        except UnicodeEncodeError:
            continue
    key = [rng.choice(PRINTABLE) for _ in range(KEY_POSITIONS)]
    shares = reachable(MODEL, names, key, with_keys)
    return (1, [1.0] * len(names)) if shares is None else (0, shares)


def main():
    global MODEL
    parser = argparse.ArgumentParser()
    parser.add_argument("--trials", type=int, default=200)
    parser.add_argument("--seed", type=int, default=3)
    parser.add_argument("--kinds", default="cut83,office")
    parser.add_argument("--vocabulary", default="held-out,all")
    parser.add_argument("--jobs", type=int, default=4)
    options = parser.parse_args()
    english_all = [w for w in lists.english_words() if len(w) >= 3]
    english_held = [w for w in english_all if lists.held_out(w)]
    japanese_all = lists.ipadic_words(lists.NOUN_KINDS[0][0])
    japanese_held = [w for w in japanese_all if lists.held_out(w)]
    print("kind     vocabulary  evidence  names  reachable  walks cut short")
    for kind in options.kinds.split(","):
        source = english_held if kind == "cut83" else japanese_held
        for vocabulary in options.vocabulary.split(","):
            if kind == "cut83":
                MODEL = Cut83(english_all if vocabulary == "all" else english_held)
            else:
                MODEL = Office(japanese_all if vocabulary == "all" else japanese_held)
            for with_keys in (False, True):
                work = [(options.seed, t, source, with_keys) for t in range(options.trials)]
                with multiprocessing.Pool(options.jobs) as pool:
                    results = pool.map(trial, work, chunksize=4)
                cut = sum(c for c, _ in results)
                shares = [s for _, trial_shares in results for s in trial_shares]
                print("%-8s %-11s %-8s %6d %9.1f%% %8d" % (kind, vocabulary, "+ keys" if with_keys else "names",
                                                         len(shares), 100 * sum(shares) / len(shares), cut),
                      flush=True)


if __name__ == "__main__":
    main()

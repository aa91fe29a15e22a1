#!/usr/bin/env python3
"""Fits the map from a name's judgement to the chance that it comes out exactly right.

Input: the lines name_key_bench writes with NK_FEATURES=FILE, run over calibration names (names
drawn apart from the bench's held-out lists, e.g. make_name_lists.py --heldout-seed 5 and
make_other_names.py --seed 11): kind, names in the trial, with keys, the sum of log-posteriors
of the key positions the name uses, its log-probability per byte under the name model, the weight
of the recovery's evidence, 1 when the name came out exactly right, the name's length, the
name bytes of the recovery, the mean log-probability per byte of the recovery's names, the
share of the name's bytes above 0x7F and its word score per byte.

A logistic regression on the log-posterior, the log-probability per byte, ln of the evidence's
weight, ln of that weight per name byte (low where names repeat each other), ln of the name's
length, the mean plausibility of all the recovery's names, the share of code page 932 bytes (alone
and times the plausibility: double-byte names have their own scale) and the share in known
words, every kind and setting weighed alike so that none's calibration is bought with another's. Prints the constants for
namekey/key_recovery.cc and the calibration per kind and setting (names in the trial, keys).

Usage: fit_confidence.py FEATURES.tsv [MORE.tsv ...]
"""
import sys

import numpy as np


def load(paths):
    rows = []
    for path in paths:
        with open(path) as lines:
            for line in lines:
                kind, names, keys, posterior, plausibility, weight, exact, length, name_bytes, whole, high, words = \
                    line.rstrip("\n").split("\t")
                rows.append((kind, float(posterior), float(plausibility), float(weight), int(exact),
                             names + (" + keys" if keys == "1" else ""), float(length), float(name_bytes),
                             float(whole), float(high), float(words)))
    return rows


def design(rows):
    return np.array([[1.0, r[1], r[2], np.log(max(r[3], 1.0)), np.log(max(r[3], 1.0) / max(r[7], 1.0)),
                      np.log(max(r[6], 1.0)), r[8], r[9], r[9] * r[2], r[10]] for r in rows])


def fit(x, y, weights, ridge=1e-3):
    beta = np.zeros(x.shape[1])
    for _ in range(100):
        p = 1 / (1 + np.exp(-(x @ beta)))
        gradient = x.T @ (weights * (y - p)) - ridge * beta
        hessian = (x * (weights * p * (1 - p))[:, None]).T @ x + ridge * np.eye(x.shape[1])
        step = np.linalg.solve(hessian, gradient)
        beta += step
        if np.abs(step).max() < 1e-9:
            break
    return beta


def main():
    rows = load(sys.argv[1:])
    groups = sorted({(r[0], r[5]) for r in rows})
    per_group = {g: sum(1 for r in rows if (r[0], r[5]) == g) for g in groups}
    weights = np.array([len(rows) / (len(groups) * per_group[(r[0], r[5])]) for r in rows])
    x = design(rows)
    y = np.array([r[4] for r in rows], dtype=float)
    beta = fit(x, y, weights)
    names = ["CALIBRATION_BIAS", "CALIBRATION_POSTERIOR", "CALIBRATION_PLAUSIBILITY", "CALIBRATION_EVIDENCE",
             "CALIBRATION_REPETITION", "CALIBRATION_LENGTH", "CALIBRATION_WHOLE", "CALIBRATION_HIGH_BYTES",
             "CALIBRATION_HIGH_BYTE_PLAUSIBILITY", "CALIBRATION_WORDS"]
    for name, value in zip(names, beta):
        print(f"constexpr double {name} = {value:.4f};")
    p = 1 / (1 + np.exp(-(x @ beta)))
    for group in sorted({(r[0], r[5]) for r in rows}):
        mask = np.array([(r[0], r[5]) == group for r in rows])
        print(f"{group[0]:18s} {group[1]:>8s} names  {mask.sum():6d}  exact {100 * y[mask].mean():5.1f}%"
              f"  stated {100 * p[mask].mean():5.1f}%")


if __name__ == "__main__":
    main()

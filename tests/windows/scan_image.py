#!/usr/bin/env python3
"""Looks for pieces of a plaintext in a disk image: every 4096-byte piece of the file (a file
system block) and the last one, by their first 64 bytes. Prints what it finds; exit status 1
when any piece is there.

usage: scan_image.py PLAINTEXT IMAGE
"""
import sys

PIECE = 4096
PROBE = 64


def main():
    plaintext = open(sys.argv[1], "rb").read()
    image = open(sys.argv[2], "rb").read()
    offsets = list(range(0, len(plaintext), PIECE))
    if len(plaintext) > PROBE:
        offsets.append(len(plaintext) - PROBE)
    found = [offset for offset in offsets if image.find(plaintext[offset:offset + PROBE]) >= 0]
    for offset in found:
        print(f"piece at {offset} of the plaintext found in the image")
    print(f"{len(found)} of {len(offsets)} pieces found")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

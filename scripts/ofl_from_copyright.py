#!/usr/bin/env python3
"""Writes a font's OFL text from its Debian copyright file.

Debian keeps the licence only inside /usr/share/doc/<package>/copyright: the
copyright lines of the "Files: *" stanza, then the body of the OFL-1.1 licence.
"""
import sys


def stanzas(text):
    block = []
    for line in text.splitlines():
        if line.strip() == "":
            if block:
                yield block
                block = []
        else:
            block.append(line)
    if block:
        yield block


def field(block, name):
    """The value of a field with its continuation lines, de-indented."""
    out, inside = [], False
    for line in block:
        if line.startswith(name + ":"):
            inside = True
            first = line[len(name) + 1:].strip()
            if first:
                out.append(first)
        elif inside and line.startswith(" "):
            body = line[1:]
            out.append("" if body.strip() == "." else body)
        elif inside:
            break
    return out


def main(source, target):
    text = open(source, encoding="utf-8").read()
    copyright_lines, licence = [], []
    for block in stanzas(text):
        if block[0].startswith("Files: *") and not copyright_lines:
            copyright_lines = ["Copyright " + c.strip() for c in field(block, "Copyright")]
        if any(line.startswith("License: OFL-1.1") for line in block):
            body = field(block, "License")
            if len(body) > 1:
                licence = body[1:] if body[0] == "OFL-1.1" else body
    if not licence:
        sys.exit(f"no OFL-1.1 licence text in {source}")
    with open(target, "w", encoding="utf-8") as out:
        out.write("\n".join(copyright_lines + [""] + licence).strip() + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

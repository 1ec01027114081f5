#!/usr/bin/env python3
"""Writes the games explorer's game definition documents, one per resource language.

    make_game_definitions.py TEMPLATE DESCRIPTIONS VERSION OUTPUT_DIR

TEMPLATE is the document in UTF-8 with @DESCRIPTION@ and @VERSION@ standing for the
language's description and the program's version. DESCRIPTIONS holds one line per
language: the language identifier, a tab, the description ('#' begins a comment line).
For each language OUTPUT_DIR receives GameDefinition-<language>.xml: UTF-16LE after a
byte-order mark, the lines joined by CR LF, no line break after the last one and no
terminating zero, which is the form the games explorer reads from the resource.
"""
import pathlib
import re
import sys

LINE_COUNT = 40


def fail(message):
    sys.exit(f"make_game_definitions: {message}")


def read_descriptions(path):
    descriptions = {}
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line or line.startswith("#"):
            continue
        language, separator, text = line.partition("\t")
        if not separator or not language.isdigit() or not text or text != text.strip():
            fail(f"{path}:{number}: expected '<language>\\t<description>'")
        if language in descriptions:
            fail(f"{path}:{number}: language {language} given twice")
        descriptions[language] = text
    if not descriptions:
        fail(f"{path}: no languages")
    return descriptions


def escape_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def main(argv):
    if len(argv) != 5:
        fail("usage: make_game_definitions.py TEMPLATE DESCRIPTIONS VERSION OUTPUT_DIR")
    template_path, descriptions_path = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    version, output_dir = argv[3], pathlib.Path(argv[4])
    if not re.fullmatch(r"\d+\.\d+\.\d+\.\d+", version):
        fail(f"version '{version}' is not four numbers joined by dots")

    template = template_path.read_text(encoding="utf-8")
    lines = template.split("\n")
    if lines and lines[-1] == "":
        lines.pop()  # the file's own closing newline is no line of the document
    if len(lines) != LINE_COUNT or any("\r" in line or "\t" in line for line in lines):
        fail(f"{template_path}: expected {LINE_COUNT} lines, without CR or tab characters")
    document = "\r\n".join(lines)
    for placeholder in ("@DESCRIPTION@", "@VERSION@"):
        if document.count(placeholder) != 1:
            fail(f"{template_path}: {placeholder} must stand exactly once")
    document = document.replace("@VERSION@", version)

    output_dir.mkdir(parents=True, exist_ok=True)
    for language, description in read_descriptions(descriptions_path).items():
        text = document.replace("@DESCRIPTION@", escape_text(description))
        data = b"\xff\xfe" + text.encode("utf-16-le")
        (output_dir / f"GameDefinition-{language}.xml").write_bytes(data)


if __name__ == "__main__":
    main(sys.argv)

#!/usr/bin/python3
"""Makes the static Archivo Expanded SemiBold from the variable Archivo's woff2 subsets.

usage: make_archivo_expanded.py OUT.ttf SUBSET.woff2...

Each subset is instanced at wdth=125, wght=600; every subset after the first keeps only the code
points that no earlier subset has (otherwise the merge would keep duplicate glyphs and the Latin
kerning would go to the wrong ones); the pieces are merged in order and the name table is set to
family "Archivo Expanded", style "SemiBold". Needs Debian's python3-fonttools and python3-brotli.
"""

import os
import sys
import tempfile

from fontTools import subset
from fontTools.merge import Merger
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

FAMILY = "Archivo Expanded"
STYLE = "SemiBold"


def instance(path):
    font = TTFont(path)  # woff2 is decompressed on load (brotli)
    font.flavor = None
    return instancer.instantiateVariableFont(font, {"wdth": 125, "wght": 600}, updateFontNames=False)


def keep_only(font, unicodes):
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.glyph_names = True
    options.hinting = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)


def set_names(font):
    name = font["name"]
    keep = {0, 3, 5, 7, 8, 9, 11, 12, 13, 14}
    name.names = [n for n in name.names if n.nameID in keep]
    values = {
        1: FAMILY,
        2: STYLE,
        4: FAMILY + " " + STYLE,
        3: "2.001;OMNI;" + FAMILY.replace(" ", "") + "-" + STYLE,
        6: FAMILY.replace(" ", "") + "-" + STYLE,
        16: FAMILY,
        17: STYLE,
    }
    for name_id, text in values.items():
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)
    os2 = font["OS/2"]
    os2.usWeightClass = 600
    os2.usWidthClass = 7  # expanded (125 %)
    os2.fsSelection = (os2.fsSelection & ~0b1100001) & 0xFFFF  # neither regular, bold nor italic
    font["head"].macStyle = 0
    for table in ("STAT", "fvar", "avar", "MVAR", "HVAR", "gvar"):
        if table in font:
            del font[table]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out, sources = sys.argv[1], sys.argv[2:]

    with tempfile.TemporaryDirectory() as tmp:
        pieces = []
        seen = set()
        for index, source in enumerate(sources):
            font = instance(source)
            cmap = set(font.getBestCmap().keys())
            fresh = cmap - seen
            if not fresh:
                continue
            if index > 0:
                keep_only(font, sorted(fresh))
            seen |= fresh
            piece = os.path.join(tmp, "piece%d.ttf" % index)
            font.save(piece)
            pieces.append(piece)

        merged = Merger().merge(pieces)
        set_names(merged)
        merged.save(out)

    check = TTFont(out)
    print("%s: %d glyphs, %d code points" % (out, check["maxp"].numGlyphs, len(check.getBestCmap())))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes fonts/testface.ttf, a tiny TrueType font whose family ("Pellum Test Face") no system
has, so that registering it is seen as a new family. Run with the system Python
(python3-fonttools) from this folder."""
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def square():
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, 700))
    pen.lineTo((500, 700))
    pen.lineTo((500, 0))
    pen.closePath()
    return pen.glyph()


builder = FontBuilder(1000, isTTF=True)
builder.setupGlyphOrder([".notdef", "A"])
builder.setupCharacterMap({ord("A"): "A"})
builder.setupGlyf({".notdef": square(), "A": square()})
builder.setupHorizontalMetrics({".notdef": (600, 100), "A": (600, 100)})
builder.setupHorizontalHeader(ascent=800, descent=-200)
builder.setupNameTable({"familyName": "Pellum Test Face", "styleName": "Regular"})
builder.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
builder.setupPost()
builder.save("fonts/testface.ttf")

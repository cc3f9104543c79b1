"""Turns words into SVG path data, so the artwork carries its lettering as
outlines and never depends on a font being present where it is drawn.

Coordinates come out in the SVG's own units (y pointing down), rounded to two
decimals, using only absolute M, L, H, V, C and Z commands.
"""

from fontTools.pens.recordingPen import RecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

FONT_DIR = "/usr/share/fonts/opentype/urw-base35"
BOLD = FONT_DIR + "/NimbusSans-Bold.otf"
BOLD_NARROW = FONT_DIR + "/NimbusSansNarrow-Bold.otf"


def _num(value, places=2):
    """A number as short SVG text, rounded to the given decimal places."""
    text = "%.*f" % (places, value)
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


class Lettering:
    """One font, able to measure and outline a line of text."""

    def __init__(self, path):
        self.font = TTFont(path)
        self.unitsPerEm = self.font["head"].unitsPerEm
        self.capHeight = self.font["OS/2"].sCapHeight / self.unitsPerEm
        self.cmap = self.font.getBestCmap()
        self.glyphSet = self.font.getGlyphSet()
        self.advances = self.font["hmtx"].metrics
        self.kerning = self._readPairKerning()

    def _readPairKerning(self):
        pairs = {}
        if "GPOS" not in self.font:
            return pairs
        for lookup in self.font["GPOS"].table.LookupList.Lookup:
            if lookup.LookupType != 2:
                continue
            for sub in lookup.SubTable:
                if sub.Format != 1:
                    continue
                for first, pairSet in zip(sub.Coverage.glyphs, sub.PairSet):
                    for record in pairSet.PairValueRecord:
                        value = record.Value1
                        dx = getattr(value, "XAdvance", 0) if value is not None else 0
                        if dx:
                            pairs[(first, record.SecondGlyph)] = dx
        return pairs

    def _glyphNames(self, text):
        names = []
        for ch in text:
            if ord(ch) not in self.cmap:
                raise ValueError("the font has no glyph for %r" % ch)
            names.append(self.cmap[ord(ch)])
        return names

    def _layout(self, text):
        """Pen positions (in font units) of each glyph, and the total advance."""
        names = self._glyphNames(text)
        positions = []
        x = 0
        for i, name in enumerate(names):
            positions.append((name, x))
            x += self.advances[name][0]
            if i + 1 < len(names):
                x += self.kerning.get((name, names[i + 1]), 0)
        return positions, x

    def width(self, text, size):
        """Advance width of the text at the given font size (em size in units)."""
        return self._layout(text)[1] * size / self.unitsPerEm

    def inkBounds(self, text, size):
        """Horizontal extent (left, right) of the drawn outlines, relative to the pen start."""
        from fontTools.pens.boundsPen import BoundsPen
        positions, _ = self._layout(text)
        left, right = None, None
        for name, x in positions:
            pen = BoundsPen(self.glyphSet)
            self.glyphSet[name].draw(pen)
            if pen.bounds is None:
                continue
            gl, _, gr, _ = pen.bounds
            left = x + gl if left is None else min(left, x + gl)
            right = x + gr if right is None else max(right, x + gr)
        scale = size / self.unitsPerEm
        return (left or 0) * scale, (right or 0) * scale

    def sizeForCapHeight(self, capHeight):
        return capHeight / self.capHeight

    def pathData(self, text, x, baseline, size, align="left"):
        """SVG path data of the text with its baseline at y = baseline.

        align: "left" puts the first glyph's ink at x, "right" the last glyph's
        ink end at x, "centre" the middle of the ink at x. Aligning by ink
        rather than by advance keeps labels visually flush with what they
        line up against.
        """
        positions, _ = self._layout(text)
        left, right = self.inkBounds(text, size)
        if align == "left":
            origin = x - left
        elif align == "right":
            origin = x - right
        elif align == "centre":
            origin = x - (left + right) / 2
        else:
            raise ValueError(align)

        scale = size / self.unitsPerEm
        commands = []
        for name, penX in positions:
            recorder = RecordingPen()
            transform = (scale, 0, 0, -scale, origin + penX * scale, baseline)
            self.glyphSet[name].draw(TransformPen(recorder, transform))
            commands.extend(_format(recorder.value))
        return "".join(commands)


def _format(operations):
    out = []
    current = None
    for op, points in operations:
        if op == "moveTo":
            (x, y), = points
            out.append("M%s %s" % (_num(x), _num(y)))
            current = (_num(x), _num(y))
        elif op == "lineTo":
            (x, y), = points
            nx, ny = _num(x), _num(y)
            if current is not None and ny == current[1]:
                out.append("H%s" % nx)
            elif current is not None and nx == current[0]:
                out.append("V%s" % ny)
            else:
                out.append("L%s %s" % (nx, ny))
            current = (nx, ny)
        elif op == "curveTo":
            coords = " ".join("%s %s" % (_num(px), _num(py)) for px, py in points)
            out.append("C" + coords)
            current = (_num(points[-1][0]), _num(points[-1][1]))
        elif op == "qCurveTo":
            raise ValueError("quadratic outlines are not expected in a CFF font")
        elif op in ("closePath", "endPath"):
            out.append("Z")
            current = None
    return out

#!/usr/bin/env python3
"""Writes the editor's SVG artwork into resources/.

Run from anywhere with Debian's Python (it needs python3-fonttools):

    /usr/bin/python3 tools/glyphs/make_artwork.py

Every image is plain SVG 1.1 that a person can read and edit: shapes, a few
shadow filters and lettering as outlines (made by glyphs.py from the same bold
fonts that the plug-in embeds). The geometry that the editor's code draws over
an image (knob rings, graph curves) is computed here from the code's own
layout constants, so the two keep lining up.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glyphs import BOLD, BOLD_NARROW, Lettering  # noqa: E402
from glyphs import _num as _shortNum  # noqa: E402

RESOURCES = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources"))

bold = Lettering(BOLD)
narrow = Lettering(BOLD_NARROW)



def _num(value):
    # Shapes keep four decimals, enough for the sizes that the code draws against.
    return _shortNum(value, 4)


LIME = "#DFFF1B"
PANEL = "#ECECEC"
WELL = "#E4E4E4"
INK = "#353535"

# ---------------------------------------------------------------- documents


def document(width, height, body):
    return (
        '<svg width="%s" height="%s" viewBox="0 0 %s %s" fill="none" xmlns="http://www.w3.org/2000/svg">\n'
        % (width, height, width, height)
        + body
        + "</svg>\n"
    )


def write(name, text):
    with open(os.path.join(RESOURCES, name + ".svg"), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def lettering(font, text, x, baseline, size, fill, align="left", indent="  "):
    return '%s<path d="%s" fill="%s"/>\n' % (indent, font.pathData(text, x, baseline, size, align), fill)


def centredBaseline(font, size, centreY):
    """Baseline that centres capital letters on centreY."""
    return centreY + font.capHeight * size / 2


# ------------------------------------------------------------------ filters
# Shadows are built from SourceAlpha only: offset, blur, tint with a colour
# matrix, then composite. Inner shadows keep the part of the blurred, shifted
# alpha that falls inside the shape (arithmetic: SourceAlpha - shifted).


def tint(red, green, blue, alpha):
    return "0 0 0 0 %s  0 0 0 0 %s  0 0 0 0 %s  0 0 0 %s 0" % (_num(red), _num(green), _num(blue), _num(alpha))


def filterOpen(name, region):
    x, y, w, h = region
    return (
        '    <filter id="%s" x="%s" y="%s" width="%s" height="%s" filterUnits="userSpaceOnUse" '
        'color-interpolation-filters="sRGB">\n' % (name, _num(x), _num(y), _num(w), _num(h))
    )


def innerShadowFilter(name, region, dy, blur, alpha):
    return (
        filterOpen(name, region)
        + '      <feOffset in="SourceAlpha" dx="0" dy="%s" result="shifted"/>\n' % _num(dy)
        + '      <feGaussianBlur in="shifted" stdDeviation="%s" result="blurred"/>\n' % _num(blur)
        + '      <feComposite in="blurred" in2="SourceAlpha" operator="arithmetic" k2="-1" k3="1" result="rim"/>\n'
        + '      <feColorMatrix in="rim" type="matrix" values="%s" result="shade"/>\n' % tint(0, 0, 0, alpha)
        + '      <feBlend in="shade" in2="SourceGraphic" mode="normal"/>\n'
        + "    </filter>\n"
    )


def raisedFilter(name, region, darkAlpha, lightAlpha, innerAlpha=None):
    """Two drop shadows, dark below right and light above left, so a face
    looks raised out of a panel of its own colour; optionally an inner shadow
    on the face's lower edge as well."""
    text = (
        filterOpen(name, region)
        + '      <feOffset in="SourceAlpha" dx="2" dy="3" result="darkOffset"/>\n'
        + '      <feGaussianBlur in="darkOffset" stdDeviation="3.5" result="darkBlur"/>\n'
        + '      <feColorMatrix in="darkBlur" type="matrix" values="%s" result="dark"/>\n' % tint(0, 0, 0, darkAlpha)
        + '      <feOffset in="SourceAlpha" dx="-2" dy="-2" result="lightOffset"/>\n'
        + '      <feGaussianBlur in="lightOffset" stdDeviation="3" result="lightBlur"/>\n'
        + '      <feColorMatrix in="lightBlur" type="matrix" values="%s" result="light"/>\n' % tint(1, 1, 1, lightAlpha)
        + '      <feBlend in="light" in2="dark" mode="normal" result="shadows"/>\n'
    )
    if innerAlpha is None:
        text += '      <feBlend in="SourceGraphic" in2="shadows" mode="normal"/>\n'
    else:
        text += (
            '      <feComposite in="shadows" in2="SourceAlpha" operator="out" result="outside"/>\n'
            + '      <feOffset in="SourceAlpha" dx="0" dy="-2" result="liftOffset"/>\n'
            + '      <feGaussianBlur in="liftOffset" stdDeviation="2" result="liftBlur"/>\n'
            + '      <feComposite in="liftBlur" in2="SourceAlpha" operator="arithmetic" k2="-1" k3="1" result="rim"/>\n'
            + '      <feColorMatrix in="rim" type="matrix" values="%s" result="shade"/>\n' % tint(0, 0, 0, innerAlpha)
            + '      <feBlend in="SourceGraphic" in2="outside" mode="normal" result="face"/>\n'
            + '      <feBlend in="shade" in2="face" mode="normal"/>\n'
        )
    return text + "    </filter>\n"


# -------------------------------------------------------------------- logo


def logo():
    # A ring for the O and a V inside it: the mark of Orvane. One path,
    # nonzero winding: the ring's inner circle runs the other way round.
    ring = "M50 3a47 47 0 1 1 0 94a47 47 0 1 1 0 -94z" "m0 10a37 37 0 1 0 0 74a37 37 0 1 0 0 -74z"
    vee = "M27 31h12.5l10.5 23.5l10.5 -23.5h12.5l-19 42h-8z"
    return '<svg viewBox="0 0 100 100" xmlns="http://www.w3.org/2000/svg">\n  <path d="%s%s"/>\n</svg>\n' % (ring, vee)


# ---------------------------------------------------------- editor chrome


def title():
    size = bold.sizeForCapHeight(48)
    body = lettering(bold, "Halvo Tonveil", 2, centredBaseline(bold, size, 38.5), size, "black")
    return document(508, 77, body)


def heading(text, width):
    size = bold.sizeForCapHeight(15)
    body = lettering(bold, text, 1, centredBaseline(bold, size, 14), size, "black")
    return document(width, 28, body)


# --------------------------------------------------------------- EQ graph
# The graph component is 1010 x 266 at design size and draws this 1011 x 270
# image centred and aspect-fitted into itself; the curves use a plot that
# spans 0.99 of the width and 0.78 of the height, +18 dB at 0.055 h. The grid
# lines are placed where those curves put the same frequencies and levels.

GRAPH_W, GRAPH_H = 1010.0, 266.0
GRID_W, GRID_H = 1011.0, 270.0
FIT = min(GRAPH_W / GRID_W, GRAPH_H / GRID_H)
FIT_X = (GRAPH_W - GRID_W * FIT) / 2
FIT_Y = (GRAPH_H - GRID_H * FIT) / 2
PLOT_W = 0.99 * GRAPH_W
PLOT_X = (GRAPH_W - PLOT_W) * 0.5
PLOT_H = 0.78 * GRAPH_H
PLOT_Y = (GRAPH_H - PLOT_H) * 0.5 - 0.055 * GRAPH_H

FREQUENCY_ANCHORS = [
    (20, 0.06), (30, 0.115), (40, 0.154), (50, 0.184), (60, 0.208), (70, 0.228), (80, 0.247),
    (90, 0.264), (100, 0.278), (200, 0.367), (300, 0.42), (400, 0.458), (500, 0.489), (600, 0.516),
    (700, 0.537), (800, 0.5544), (900, 0.568), (1000, 0.582), (2000, 0.676), (3000, 0.73),
    (4000, 0.77), (5000, 0.799), (6000, 0.822), (7000, 0.845), (8000, 0.86), (9000, 0.875),
    (10000, 0.89), (20000, 0.982),
]


def gridX(fraction):
    return (fraction * PLOT_W + PLOT_X - FIT_X) / FIT


def gridY(level):
    return (PLOT_Y + PLOT_H - (level + 18.0) / 36.0 * PLOT_H - FIT_Y) / FIT


def eqGraphGrid():
    frameStroke = 0.709325
    frameW, frameH = 1009.29, 239.84
    frameX = (GRID_W - frameW) / 2
    frameY = frameStroke / 2
    top, bottom = frameY, frameY + frameH
    fraction = dict(FREQUENCY_ANCHORS)
    left, right = gridX(fraction[20]), gridX(fraction[20000])
    levels = [18, 12, 6, 0, -6, -12, -18]

    lines = "".join("M%s %sV%s" % (_num(gridX(f)), _num(top), _num(bottom)) for _, f in FREQUENCY_ANCHORS)
    lines += "".join("M%s %sH%s" % (_num(left), _num(gridY(level)), _num(right)) for level in levels)

    label = "#8D8D8D"
    size = bold.sizeForCapHeight(8)
    body = '  <rect x="%s" y="%s" width="%s" height="%s" stroke="#B7B7B7" stroke-width="%s"/>\n' % (
        _num(frameX), _num(frameY), _num(frameW), _num(frameH), _shortNum(frameStroke, 6))
    body += '  <g opacity="0.5">\n    <path d="%s" stroke="#B7B7B7" stroke-width="%s"/>\n  </g>\n' % (lines, _shortNum(frameStroke, 6))
    for level in levels:
        text = "0" if level == 0 else ("+%d" % level if level > 0 else "\u2212%d" % -level)
        body += lettering(bold, text, left - 6, centredBaseline(bold, size, gridY(level)), size, label, "right")
    size = bold.sizeForCapHeight(9)
    baseline = bottom + 8 + 9
    for hz, text in [(100, "100 Hz"), (1000, "1 kHz"), (10000, "10 kHz"), (20000, "20 kHz")]:
        x = gridX(fraction[hz])
        halfInk = (lambda b: (b[1] - b[0]) / 2)(bold.inkBounds(text, size))
        if x + halfInk > frameX + frameW:
            body += lettering(bold, text, frameX + frameW, baseline, size, label, "right")
        else:
            body += lettering(bold, text, x, baseline, size, label, "centre")
    return document(1011, 270, body)


# ----------------------------------------------------------------- switch
# The switch is placed 59.04 x 32 on the editor; its track fills that.

TRACK_W, TRACK_H = 59.041, 32.0
SWITCH_KNOB_R = 11.0205


def switch(on, trackColour):
    height = 33 if on else 32
    x = (60 - TRACK_W) / 2
    y = (height - TRACK_H) / 2
    knobX = x + TRACK_W - TRACK_H / 2 if on else x + TRACK_H / 2
    body = "  <defs>\n" + innerShadowFilter("trackShadow", (0, 0, 60, height), 1.5, 1.5, 0.22) + "  </defs>\n"
    body += '  <g filter="url(#trackShadow)">\n'
    body += '    <rect x="%s" y="%s" width="%s" height="%s" rx="16" fill="%s"/>\n' % (
        _num(x), _num(y), _num(TRACK_W), _num(TRACK_H), trackColour)
    body += "  </g>\n"
    body += '  <circle cx="%s" cy="%s" r="%s" fill="%s"/>\n' % (_num(knobX), _num(y + TRACK_H / 2), _num(SWITCH_KNOB_R), INK)
    return document(60, height, body)


# ------------------------------------------------------------------ knobs
# Custom knob: 100 x 108, face centred at (50, 44.9141). The code draws the
# value arc around that centre with radius 0.43 and width 0.145 of a 55-unit
# knob square (23.65 and 7.98 units), the value text in the middle. The well
# under the arc is slightly larger than the arc's outer edge.

KNOB_CX, KNOB_CY, KNOB_FACE_R = 50.0, 44.9141, 34.4141
KNOB_SQUARE = 55.0
ARC_OUTER = KNOB_SQUARE * 0.43 + KNOB_SQUARE * 0.145 / 2
WELL_R = ARC_OUTER + 1.0


def knobLabelSize():
    # One size for all five labels, set by the widest so that it clears the box.
    widest = max(bold.width(t, 1) for t in ["Sub", "Bass", "Mid", "Upper Mid", "Treble"])
    return min(bold.sizeForCapHeight(9.5), 55.0 / widest)


def knob(label):
    size = knobLabelSize()
    body = "  <defs>\n"
    body += raisedFilter("faceShadow", (0, 0, 100, 108), 0.2, 0.9)
    body += innerShadowFilter("wellShadow", (0, 0, 100, 108), 1.5, 2, 0.18)
    body += "  </defs>\n"
    body += '  <rect width="100" height="108" rx="10" fill="%s"/>\n' % PANEL
    body += '  <g filter="url(#faceShadow)">\n'
    body += '    <circle cx="%s" cy="%s" r="%s" fill="%s"/>\n' % (_num(KNOB_CX), _num(KNOB_CY), _num(KNOB_FACE_R), PANEL)
    body += "  </g>\n"
    body += '  <g filter="url(#wellShadow)">\n'
    body += '    <circle cx="%s" cy="%s" r="%s" fill="%s"/>\n' % (_num(KNOB_CX), _num(KNOB_CY), _num(WELL_R), WELL)
    body += "  </g>\n"
    body += lettering(bold, label, 9, 100, size, INK)
    body += '  <rect x="67.5" y="88.5" width="24" height="15" rx="3" stroke="%s"/>\n' % INK
    return document(100, 108, body)


# Master knob: 89 x 88, face centred at (45.9141, 44.9141); its value ring
# (radius 0.26481, width 0.1 of an 87-unit square) lies inside the face.

MASTER_CX, MASTER_CY = 45.9141, 44.9141


def masterKnob(colour, enabled):
    body = "  <defs>\n"
    body += raisedFilter("faceShadow", (0, 0, 89, 88), 0.25 if enabled else 0.2, 0.9, 0.12 if enabled else 0.08)
    body += "  </defs>\n"
    body += '  <g filter="url(#faceShadow)">\n'
    body += '    <circle cx="%s" cy="%s" r="%s" fill="%s"/>\n' % (_num(MASTER_CX), _num(MASTER_CY), _num(KNOB_FACE_R), colour)
    body += "  </g>\n"
    return document(89, 88, body)


# ------------------------------------------------- preset selection area
# The area is 436 x 106: the drop-downs and timbre buttons fill x >= 102 in
# two rows of 50; the backdrop labels the rows in the column to their left.


def macroBackdrop(colour, height):
    size = bold.sizeForCapHeight(10)
    body = '  <path d="M93 4V%s" stroke="%s" stroke-width="1.5"/>\n' % (_num(height - 4), colour)
    body += lettering(bold, "Headphone", 2, centredBaseline(bold, size, 25), size, colour)
    body += lettering(bold, "Timbre", 2, centredBaseline(bold, size, 81 * height / 107), size, colour)
    return document(437, height, body)


def dropdownBox():
    return document(165, 51, '  <rect width="165" height="51" rx="8" fill="%s"/>\n' % PANEL)


def timbreButton(text, box, ink):
    # Left-aligned with the drop-downs' text above them (13 units in).
    size = bold.sizeForCapHeight(9.5)
    body = '  <rect width="165" height="51" rx="8" fill="%s"/>\n' % box
    body += lettering(bold, text, 13, centredBaseline(bold, size, 25.5), size, ink)
    return document(165, 51, body)


# ------------------------------------------------------- master controls
# The area is 152.35 x 95: the bypass switch at (10.31, 20.85), the save
# button at (10.31, 58.42), the gain knob square at (65.54, 2.91, 87.1).


def masterBackdrop():
    size = bold.sizeForCapHeight(7)
    body = '  <rect width="153" height="95" rx="8" fill="%s"/>\n' % PANEL
    body += lettering(bold, "Bypass", 11, 15.5, size, INK)
    knobCentre = 65.54 + 0.512775 * 87.1
    body += lettering(bold, "Output", knobCentre, 91.5, size, INK, "centre")
    return document(153, 95, body)


def saveButton(box, dot):
    size = narrow.sizeForCapHeight(6.5)
    body = '  <rect width="59" height="26" rx="4" fill="%s"/>\n' % box
    body += '  <circle cx="9" cy="13" r="3" fill="%s"/>\n' % dot
    body += lettering(narrow, "Save as", 17, 11.5, size, INK)
    body += lettering(narrow, "Default", 17, 21, size, INK)
    return document(59, 26, body)


# ------------------------------------------------------------------ main


def main():
    os.makedirs(RESOURCES, exist_ok=True)
    write("logo", logo())
    write("title", title())
    write("presetHeader", heading("Headphone Correction", 369))
    write("customHeader", heading("Custom EQ", 407))
    write("eqGraphGrid", eqGraphGrid())

    write("switchOn", switch(True, LIME))
    write("switchOnMasterBypassed", switch(True, PANEL))
    write("switchOff", switch(False, PANEL))

    for name, label in [("Sub", "Sub"), ("Bass", "Bass"), ("Mid", "Mid"), ("UpperMid", "Upper Mid"), ("Treble", "Treble")]:
        write("knob" + name, knob(label))
    write("masterKnob", masterKnob(LIME, True))
    write("masterKnobDisabled", masterKnob(PANEL, False))

    write("macroBackdrop", macroBackdrop("black", 107))
    write("macroBackdropDisabled", macroBackdrop("#CACACA", 106))
    write("headphoneDropdown", dropdownBox())
    write("earpadsDropdown", dropdownBox())
    for name, text in [("transparent", "Transparent"), ("natural", "Natural")]:
        write(name + "Off", timbreButton(text, PANEL, INK))
        write(name + "On", timbreButton(text, INK, PANEL))
        write(name + "DisabledOff", timbreButton(text, PANEL, "#ACACAC"))
        write(name + "DisabledOn", timbreButton(text, "#989898", PANEL))

    write("masterBackdrop", masterBackdrop())
    write("saveOffUp", saveButton("#D9D9D9", "#FAFAFA"))
    write("saveOffDown", saveButton("#C4C4C4", "#FAFAFA"))
    write("saveOnUp", saveButton("#D9D9D9", "#333333"))
    write("saveOnDown", saveButton("#C4C4C4", "#333333"))


if __name__ == "__main__":
    main()

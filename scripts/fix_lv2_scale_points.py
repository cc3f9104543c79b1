#!/usr/bin/env python3
"""Gives every scale point in an LV2 plug-in description the value that
selects its entry within the parameter's declared range.

The framework's LV2 client declares a discrete parameter with its own range
(0 to 2 for a three-entry choice) but writes the scale points' values
normalised to 0..1 (0, 0.5, 1). A host that offers those entries as a menu
then sends 0.5 for the second entry, which the plug-in reads as the first,
and the last entry cannot be chosen at all. Entry i of n is the value
minimum + i * (maximum - minimum) / (n - 1) of the declared range, which is
what the plug-in's own parameter maps to entry i (its discrete ranges are
linear with a step of one entry).

Only the values of scale points change; every other byte of the file stays
as the framework wrote it. Running the script again changes nothing.

Usage: fix_lv2_scale_points.py DESCRIPTION.ttl
"""

import re
import sys

# One parameter block as the framework writes it: "plug:ID\n\ta lv2:Parameter ;"
# up to the " .\n" that ends the statement.
PARAMETER = re.compile(r"^plug:\S+\n\ta lv2:Parameter ;\n.*?\s\.\n", re.S | re.M)
MINIMUM = re.compile(r"\tlv2:minimum (\S+) ;")
MAXIMUM = re.compile(r"\tlv2:maximum (\S+?)(?:\t| ;|\n)")
SCALE_POINT = re.compile(r"(\[\n\t\trdfs:label \"[^\"\n]*\" ;\n\t\trdf:value )(\S+)( ;\n\t\])")


def number(text):
    """Formats a value as the framework's writer does (a C++ stream of a
    float: six significant digits, no trailing zeros)."""
    return "%g" % float(text)


def fix_block(block, name):
    points = list(SCALE_POINT.finditer(block))
    if not points:
        return block, 0

    if block.count("lv2:scalePoint") != 1 or block.count("rdf:value") != len(points):
        raise ValueError(f"{name}: scale points not in the expected form")

    minimum = MINIMUM.search(block)
    maximum = MAXIMUM.search(block)
    if minimum is None or maximum is None:
        raise ValueError(f"{name}: scale points without a declared range")

    low, high = float(minimum.group(1)), float(maximum.group(1))
    count = len(points)
    if count < 2 or not high > low:
        raise ValueError(f"{name}: {count} scale points over the range {low} .. {high}")

    pieces, last = [], 0
    for index, point in enumerate(points):
        value = low + index * (high - low) / (count - 1)
        pieces.append(block[last:point.start(2)])
        pieces.append(number(value))
        last = point.end(2)
    pieces.append(block[last:])
    return "".join(pieces), count


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2

    path = argv[1]
    with open(path, "r", encoding="utf-8", newline="") as f:
        original = f.read()

    pieces, last, fixed = [], 0, 0
    for match in PARAMETER.finditer(original):
        block, count = fix_block(match.group(0), match.group(0).split("\n", 1)[0])
        pieces.append(original[last:match.start()])
        pieces.append(block)
        last = match.end()
        fixed += 1 if count else 0
    pieces.append(original[last:])
    result = "".join(pieces)

    if fixed == 0:
        print(f"{path}: no parameter with scale points found", file=sys.stderr)
        return 1

    if result != original:
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(result)

    print(f"{path}: scale points of {fixed} parameters set to their ranges")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

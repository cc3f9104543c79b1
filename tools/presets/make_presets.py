#!/usr/bin/env python3
"""Writes the embedded equaliser documents into resources/.

The twelve headphone presets share one layout: a header, the root
"NodeState_24-bandEQ", 97 PARAM lines (Bypass, then freq/gain/q/type band by
band) and the closing root tag without a line end. Bands after the last
active one are disabled with the neutral values 1000 Hz, 0 dB, Q 1. Every
document has a fixed byte count and line end; the script refuses to write a
document that misses them, so the band data below can be edited safely.

The R30 speaker unit shares the R10 driver, so its documents are byte copies
of the R10 ones.

Usage: tools/presets/make_presets.py [--check] [--response]
  --check     compare the files in resources/ with what would be written
  --response  print each curve's summed response at a few frequencies
"""

import math
import pathlib
import sys

LOW_SHELF, HIGH_SHELF, PEAK, DISABLED = 0, 1, 2, 3
L, H, P = LOW_SHELF, HIGH_SHELF, PEAK

# (speaker, earpad, timbre) -> (line end, byte count, bands as (type, Hz, dB, Q))
PRESETS = {
    # R10, P40, Transparent: the default configuration.
    (0, 0, 0): ("\n", 3767, [
        (P, 21.06, -0.29, 2.02),
        (P, 53.77, 1.97, 1.25),
        (L, 75.15, 1.77, 2.22),
        (P, 121.00, -2.41, 2.65),
        (P, 181.73, -1.75, 0.90),
        (P, 226.93, -0.38, 1.08),
        (P, 445.72, 1.28, 1.82),
        (P, 595.55, 1.35, 3.20),
        (P, 959.16, -1.98, 2.60),
        (P, 1411.19, 0.22, 2.79),
        (P, 2904.38, -4.93, 1.25),
        (P, 4270.15, 0.78, 5.52),
        (P, 5492.87, -3.81, 2.52),
        (P, 7616.52, -5.59, 3.35),
        (P, 9281.19, 1.39, 1.03),
        (H, 10691.55, -4.78, 0.47),
    ]),
    # R10, P40, Natural: the same driver with a warmer target: a little more
    # low end, the presence region pulled back further, a soft top octave.
    (0, 0, 1): ("\r\n", 3871, [
        (P, 26.40, 1.20, 0.90),
        (P, 62.85, 2.35, 0.80),
        (P, 118.30, -1.85, 1.60),
        (P, 210.45, -0.95, 1.10),
        (P, 452.10, 1.10, 1.70),
        (P, 1010.65, -1.40, 2.30),
        (P, 1480.20, 0.45, 0.10),
        (P, 2950.75, -4.10, 1.30),
        (P, 5380.40, -3.20, 2.80),
        (P, 7720.15, -4.60, 3.40),
        (H, 12352.60, -2.75, 0.65),
        (P, 18640.79, 2.10, 1.50),
    ]),
    # R10, P60, Transparent: the deeper pad leaks sub-bass and moves the
    # ear-canal resonance down, so a broad sub-bass lift and a lower dip.
    (0, 1, 0): ("\r\n", 3865, [
        (L, 29.40, 9.35, 0.71),
        (P, 48.25, -1.30, 1.40),
        (P, 67.80, 0.85, 1.60),
        (P, 96.70, 1.15, 1.90),
        (P, 143.85, -2.05, 2.10),
        (P, 262.30, 0.85, 1.30),
        (P, 388.90, 0.95, 2.40),
        (P, 684.15, -1.10, 3.10),
        (P, 985.40, 0.60, 2.20),
        (P, 1795.60, 1.45, 2.70),
        (P, 2480.35, -3.60, 1.60),
        (P, 3740.80, 1.30, 3.90),
        (P, 4915.25, -2.85, 2.90),
        (P, 6410.70, -4.25, 3.60),
        (P, 8120.45, 1.05, 2.40),
        (P, 9655.30, -2.30, 4.10),
        (H, 9980.65, -3.15, 0.60),
        (P, 16385.20, 1.85, 1.20),
    ]),
    # R10, P60, Natural.
    (0, 1, 1): ("\n", 3765, [
        (P, 22.80, 2.85, 0.85),
        (L, 48.40, 1.60, 0.80),
        (P, 71.20, -0.90, 1.50),
        (P, 96.50, 0.65, 1.70),
        (P, 152.20, -1.55, 1.80),
        (P, 298.65, 0.50, 1.20),
        (P, 510.30, 0.85, 2.10),
        (P, 812.45, -1.25, 2.60),
        (P, 1640.10, 0.70, 1.40),
        (P, 2620.85, -3.35, 1.50),
        (P, 3895.40, 0.95, 4.20),
        (P, 5120.60, -2.60, 2.40),
        (P, 6690.25, -5.10, 3.00),
        (P, 8455.70, 1.20, 2.00),
        (H, 9420.35, -4.90, 0.55),
        (P, 14290.65, 1.40, 1.60),
    ]),
    # R20, P40, Transparent: the R20 driver has a stronger presence peak
    # near 3 kHz and less mid-bass, so a deep broad cut and a bass lift.
    (1, 0, 0): ("\r\n", 3867, [
        (L, 36.10, 3.40, 0.70),
        (P, 58.35, 1.25, 1.50),
        (P, 84.80, 0.80, 2.00),
        (P, 168.45, -2.20, 1.70),
        (P, 245.60, 0.90, 1.40),
        (P, 356.20, 0.45, 2.20),
        (P, 540.75, 1.05, 2.80),
        (P, 790.30, -1.35, 2.40),
        (P, 990.55, 0.55, 3.00),
        (P, 1985.40, -1.80, 2.10),
        (P, 3105.25, -6.90, 1.45),
        (P, 4480.90, 1.60, 4.40),
        (P, 5760.35, -3.45, 2.70),
        (P, 7180.60, -2.40, 3.80),
        (P, 8890.15, 2.05, 1.70),
        (P, 9740.80, -1.70, 4.60),
        (P, 12690.45, 1.15, 2.60),
        (H, 14520.30, -2.60, 0.50),
    ]),
    # R20, P40, Natural.
    (1, 0, 1): ("\n", 3767, [
        (P, 23.85, 2.10, 1.10),
        (P, 57.40, 1.45, 1.20),
        (L, 92.65, 2.20, 0.90),
        (P, 175.30, -1.90, 1.90),
        (P, 320.15, 0.75, 1.60),
        (P, 605.90, 0.55, 2.50),
        (P, 985.25, 0.60, 2.00),
        (P, 1870.70, 0.45, 2.30),
        (P, 3020.45, -5.85, 1.35),
        (P, 4395.10, 1.25, 4.80),
        (P, 5645.85, -3.95, 2.60),
        (P, 7340.20, -3.10, 3.20),
        (P, 8615.55, 1.60, 1.50),
        (P, 9760.40, -2.45, 4.30),
        (H, 12140.75, -3.40, 0.60),
        (P, 15870.35, 0.95, 1.40),
    ]),
    # R20, P60, Transparent: a narrow pad resonance near 8 kHz.
    (1, 1, 0): ("\r\n", 3868, [
        (P, 31.20, 5.20, 0.95),
        (P, 47.60, 1.10, 1.40),
        (P, 66.45, -1.05, 1.60),
        (P, 98.70, 1.40, 1.30),
        (P, 205.85, -1.75, 2.30),
        (P, 415.40, 0.80, 1.90),
        (P, 728.65, -1.15, 2.70),
        (P, 985.30, 0.90, 2.10),
        (P, 2045.15, -2.10, 1.80),
        (P, 3210.60, -6.20, 1.40),
        (P, 4605.45, 1.85, 3.90),
        (P, 5920.80, -3.70, 2.80),
        (P, 8210.45, -3.05, 8.66),
        (P, 9540.70, 1.75, 1.60),
        (P, 11320.15, -1.55, 3.40),
        (H, 13460.90, -2.95, 0.55),
    ]),
    # R20, P60, Natural.
    (1, 1, 1): ("\n", 3766, [
        (P, 28.70, 4.60, 1.00),
        (P, 46.30, 1.20, 1.30),
        (P, 74.25, 2.90, 1.10),
        (P, 98.50, -0.20, 1.50),
        (P, 231.80, -1.45, 2.00),
        (P, 480.65, 0.65, 1.80),
        (P, 640.20, 0.40, 2.40),
        (P, 995.75, 0.70, 1.90),
        (P, 2210.40, -2.35, 1.70),
        (P, 3330.85, -5.40, 1.30),
        (P, 4725.30, 1.50, 4.10),
        (P, 6075.65, -4.05, 2.50),
        (P, 8320.90, -1.80, 6.50),
        (P, 9870.25, 1.30, 1.70),
        (P, 11640.55, 0.85, 3.60),
        (H, 12980.40, -5.40, 0.50),
    ]),
}

BAND_COUNT = 24
DISABLED_BAND = (DISABLED, 1000.0, 0.0, 1.0)

CUSTOM_DEFAULT_BYTES = 880
CUSTOM_DEFAULT_BANDS = [
    (P, 28.0, 0.0, 0.60),
    (P, 160.0, 0.0, 0.68),
    (P, 800.0, 0.0, 0.72),
    (P, 2500.0, 0.0, 0.80),
    (H, 4500.0, 0.0, 0.80),
]

HEADER = '<?xml version="1.0" encoding="UTF-8"?>'


def number(value):
    return f"{value:.2f}"


def preset_document(line_end, bands):
    padded = list(bands) + [DISABLED_BAND] * (BAND_COUNT - len(bands))
    lines = [HEADER, "", "<NodeState_24-bandEQ>", '  <PARAM id="Bypass" value="0.00" />']
    for index, (kind, freq, gain, q) in enumerate(padded, start=1):
        for name, value in (("freq", freq), ("gain", gain), ("q", q), ("type", kind)):
            lines.append(f'  <PARAM id="{name}_{index:02d}" value="{number(value)}" />')
    return line_end.join(lines + ["</NodeState_24-bandEQ>"])


def custom_default_document():
    # The writer's form: ascending identifiers, "/>" without a blank, CR LF
    # after every line including the last.
    params = [("Bypass", 0.0)]
    for column, name in ((1, "freq"), (2, "gain"), (3, "q"), (0, "type")):
        params += [(f"{name}_{i:02d}", band[column]) for i, band in enumerate(CUSTOM_DEFAULT_BANDS, start=1)]
    lines = [HEADER, "", "<NodeState_5-bandEQ>"]
    lines += [f'  <PARAM id="{pid}" value="{number(v)}"/>' for pid, v in params]
    lines.append("</NodeState_5-bandEQ>")
    return "".join(line + "\r\n" for line in lines)


def documents():
    docs = {}
    for (speaker, earpad, timbre), (line_end, size, bands) in PRESETS.items():
        text = preset_document(line_end, bands)
        if len(text) != size:
            raise SystemExit(f"preset_{speaker}_{earpad}_{timbre}: {len(text)} bytes, expected {size}")
        freqs = [b[1] for b in bands]
        if freqs != sorted(freqs) or len(set(freqs)) != len(freqs):
            raise SystemExit(f"preset_{speaker}_{earpad}_{timbre}: bands not in ascending frequency order")
        docs[f"preset_{speaker}_{earpad}_{timbre}.xml"] = text
        if speaker == 0:
            docs[f"preset_2_{earpad}_{timbre}.xml"] = text
    custom = custom_default_document()
    if len(custom) != CUSTOM_DEFAULT_BYTES:
        raise SystemExit(f"customEqDefaults: {len(custom)} bytes, expected {CUSTOM_DEFAULT_BYTES}")
    docs["customEqDefaults.xml"] = custom
    return docs


def band_db(kind, f0, gain_db, q, f, fs):
    """Magnitude in dB of one cookbook biquad at frequency f."""
    a = 10.0 ** (gain_db / 40.0)
    w0 = 2.0 * math.pi * f0 / fs
    cw, sw = math.cos(w0), math.sin(w0)
    if kind == PEAK:
        alpha = sw / (2.0 * q)
        b = (1 + alpha * a, -2 * cw, 1 - alpha * a)
        d = (1 + alpha / a, -2 * cw, 1 - alpha / a)
    else:
        beta = sw * math.sqrt(a) / q
        if kind == LOW_SHELF:
            b = (a * ((a + 1) - (a - 1) * cw + beta), 2 * a * ((a - 1) - (a + 1) * cw), a * ((a + 1) - (a - 1) * cw - beta))
            d = ((a + 1) + (a - 1) * cw + beta, -2 * ((a - 1) + (a + 1) * cw), (a + 1) + (a - 1) * cw - beta)
        else:
            b = (a * ((a + 1) + (a - 1) * cw + beta), -2 * a * ((a - 1) + (a + 1) * cw), a * ((a + 1) + (a - 1) * cw - beta))
            d = ((a + 1) - (a - 1) * cw + beta, 2 * ((a - 1) - (a + 1) * cw), (a + 1) - (a - 1) * cw - beta)
    z = complex(math.cos(2 * math.pi * f / fs), -math.sin(2 * math.pi * f / fs))
    num = b[0] + b[1] * z + b[2] * z * z
    den = d[0] + d[1] * z + d[2] * z * z
    return 20.0 * math.log10(abs(num / den))


def print_responses(fs=48000.0):
    probes = [20, 30, 50, 100, 200, 500, 1000, 2000, 3000, 5000, 7000, 8000, 10000, 14000, 18000, 20000]
    print("Hz      " + " ".join(f"{p:>6}" for p in probes))
    grid = [20.0 * 2 ** (i / 48.0) for i in range(int(48 * math.log2(1000)) + 1)]
    for key, (_, _, bands) in PRESETS.items():
        resp = lambda f: sum(band_db(b[0], b[1], b[2], b[3], f, fs) for b in bands)
        curve = [resp(f) for f in grid]
        step = max(abs(x - y) for x, y in zip(curve, curve[1:]))
        print(f"{key} " + " ".join(f"{resp(p):6.2f}" for p in probes)
              + f"   min {min(curve):6.2f} max {max(curve):6.2f} step {step:4.2f}")


def main():
    root = pathlib.Path(__file__).resolve().parents[2] / "resources"
    docs = documents()
    if "--response" in sys.argv:
        print_responses()
        return
    if "--check" in sys.argv:
        stale = [n for n, t in docs.items() if not (root / n).exists() or (root / n).read_bytes() != t.encode("ascii")]
        if stale:
            raise SystemExit("out of date: " + ", ".join(sorted(stale)))
        print("resources/ matches")
        return
    root.mkdir(exist_ok=True)
    for name, text in sorted(docs.items()):
        (root / name).write_bytes(text.encode("ascii"))
        print(f"wrote resources/{name} ({len(text)} bytes)")


if __name__ == "__main__":
    main()

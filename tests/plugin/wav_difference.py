#!/usr/bin/env python3
"""Compares the samples of two 32-bit float WAV files of the same shape,
optionally after skipping leading seconds. Prints the largest absolute
difference and "identical" when the sample bytes are equal bit for bit,
else "different"; exits 1 when the files cannot be compared.

Usage: wav_difference.py A.wav B.wav [SKIP-SECONDS]
"""

import struct
import sys


def read_float_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    position, fmt, samples = 12, None, None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack_from("<I", data, position + 4)[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:  # extensible: the real format is in the sub-format GUID
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b"data":
            samples = body
        position += 8 + size + (size & 1)
    if fmt is None or samples is None or fmt[0] != 3 or fmt[3] != 32:
        raise ValueError(f"{path}: not 32-bit float samples")
    return fmt[1], fmt[2], samples


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        channels_a, rate_a, a = read_float_wav(argv[1])
        channels_b, rate_b, b = read_float_wav(argv[2])
    except (OSError, ValueError, struct.error) as error:
        print(error, file=sys.stderr)
        return 1
    if (channels_a, rate_a, len(a)) != (channels_b, rate_b, len(b)):
        print("the files differ in channels, rate or length", file=sys.stderr)
        return 1
    skip = int(float(argv[3]) * rate_a) * channels_a * 4 if len(argv) == 4 else 0
    count = (len(a) - skip) // 4
    xs = struct.unpack_from(f"<{count}f", a, skip)
    ys = struct.unpack_from(f"<{count}f", b, skip)
    largest = max((abs(x - y) for x, y in zip(xs, ys)), default=0.0)
    print(largest, "identical" if a[skip:] == b[skip:] else "different")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

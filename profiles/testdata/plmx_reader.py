#!/usr/bin/env python3
"""Independent reader of compiled-profile (.plmx) files, for the tests.

Usage: plmx_reader.py FILE.plmx SAMPLES.json
Prints one JSON object with every field of the file, and the key recomputed from the
samples (a list of [inputValue, K, KC, KM, KY, L, a, b] rows).
"""
import json
import struct
import sys

MASK = (1 << 64) - 1


def fnv1a_words(samples):
    h = 0xCBF29CE484222325
    words = [len(samples)] + [struct.unpack('<Q', struct.pack('<d', v))[0] for row in samples for v in row]
    for w in words:
        h = ((h ^ w) * 0x100000001B3) & MASK
    return h


def main():
    data = open(sys.argv[1], 'rb').read()
    samples = json.load(open(sys.argv[2]))
    magic, version, key, resolution, l, a, b, *rest = struct.unpack_from('<IIQIIII6dI', data, 0)
    bounds, n = rest[:6], rest[6]
    offset = struct.calcsize('<IIQIIII6dI')
    cells = [list(struct.unpack_from('<5f', data, offset + 20 * i)) for i in range(n)]
    offset += 20 * n
    (m,) = struct.unpack_from('<I', data, offset)
    offset += 4
    nodes = [list(struct.unpack_from('<8f', data, offset + 32 * i)) for i in range(m)]
    print(json.dumps({
        'magicBytes': data[:4].hex(), 'magic': magic, 'version': version, 'key': '%016x' % key,
        'resolution': resolution, 'steps': [l, a, b], 'bounds': bounds, 'cells': cells, 'nodes': nodes,
        'length': len(data), 'expectedLength': 88 + 20 * n + 32 * m, 'sampleKey': '%016x' % fnv1a_words(samples),
    }))


main()

#!/usr/bin/env python3
"""Reference values for the identifier tests, computed independently of the C++ code.

Prints the built-in fixed seed (160 blocks of 16 bytes, each marked as an RFC 4122 version-4
identifier, as standard Base64), the first identifiers that CreateUnique gives after seeding
with it (Python's own MT19937 as the reference engine), and MD5-derived identifiers.
"""
import base64
import hashlib
import random
import struct


def mark(block):
    block[8] = (block[8] & 0x3F) | 0x80
    block[6] = (block[6] & 0x0F) | 0x40
    return block


def fixed_seed():
    seed = bytearray()
    for i in range(160):
        seed += mark(bytearray(hashlib.sha256(b"Lumora fixed identifier seed %d" % i).digest()[:16]))
    return bytes(seed)


def engine_from_seed(seed):
    words = [int.from_bytes(seed[4 * i:4 * i + 4], "big") for i in range(640)]
    state = words[:624]
    y = state[396] ^ state[623]
    y = ((((y ^ 0x9908B0DF) << 1) | 1) if y & 0x80000000 else (y << 1)) & 0xFFFFFFFF
    state[0] = (state[0] & 0x80000000) | (y & 0x7FFFFFFF)
    if not any(state):
        state[0] = 0x80000000
    engine = random.Random()
    engine.setstate((3, tuple(state) + (624,), None))
    return engine


def create_unique(engine):
    block = bytearray()
    for _ in range(4):
        block += struct.pack("<I", engine.getrandbits(32))
    return mark(block).hex().upper()


def uid_bytes(p1, p2):
    return struct.pack("<QQ", p1, p2)


def combine(a, b):
    d = hashlib.md5(uid_bytes(*a) + uid_bytes(*b)).digest()
    return struct.unpack("<QQ", d)


def from_name(base, name):
    h = 5381
    for c in name:
        h = (h * 33 + c) & 0xFFFFFFFF
    v = (h & 0x7FFFFFFF) + 1000
    if v > 0x7FFFFFFF:
        v -= 1 << 32
    return combine(base, (v & 0xFFFFFFFFFFFFFFFF, 0))


def text(uid):
    return "%016X%016X" % uid


seed = fixed_seed()
print("seed:", base64.b64encode(seed).decode())
engine = engine_from_seed(seed)
print("unique:", [create_unique(engine) for _ in range(3)])
print("combine (0,0),(0,8):", text(combine((0, 0), (0, 8))))
print("combine (1,2),(3,4):", text(combine((1, 2), (3, 4))))
for name in [b"QS Colors", b"Process graph / Metric", b"", b"\xc3\xa9", b"glicsa"]:
    print("name", name, text(from_name((0, 0), name)))

"""Request bytes as clients send them, for dbtap's Python session scripts.

The Windows end-to-end session (tests/windows/session.py) and the screenshot
session (docs/screenshot-session.py) are socket peers written in Python; the
C++ tests, benchmarks and fuzz seeds build their bytes with RequestBytes.h.
XDR fields (big-endian 32-bit integers, counted byte strings padded to four
bytes) and parameter-block entries with a one-byte length. Text is
Windows-1252, one byte a character.
"""
import struct


def i32(value):
    return struct.pack(">i", value)


def xdr(data):
    if isinstance(data, str):
        data = data.encode("cp1252")
    return i32(len(data)) + data + b"\0" * ((4 - len(data) % 4) % 4)


def dpb_text(code, text):
    data = text.encode("cp1252") if isinstance(text, str) else text
    return bytes([code, len(data)]) + data


"""Request bytes as clients send them, for dbtap's Python test and seed scripts.

XDR fields (big-endian 32-bit integers, counted byte strings padded to four
bytes) and parameter-block entries (one-byte and four-byte lengths). Text is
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


def dpb_wide_text(code, text):
    data = text.encode("cp1252")
    return bytes([code]) + struct.pack("<I", len(data)) + data

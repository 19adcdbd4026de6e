#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into corpus/<target>/.

The seeds are realistic requests and blocks as clients send them, plus a few
cut-off ones. Run it again after changing a seed; the files are committed.
"""
import pathlib
import shutil
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "support"))
from xdr_bytes import dpb_text, dpb_wide_text, i32, xdr  # noqa: E402


DPB = (bytes([1]) + dpb_text(28, "SYSDBA") + dpb_text(29, "masterkey")
       + dpb_text(48, "WIN1252") + bytes([63, 1, 3]) + bytes([5, 4, 0x4B, 0, 0, 0])
       + dpb_text(60, "RDB$ADMIN"))
DPB_ENC = bytes([1]) + dpb_text(28, "SYSDBA") + dpb_text(30, "QP2cC3hb") + bytes([4, 2, 0, 16])
# Version 2, the wide layout: four-byte little-endian lengths. Read with
# one-byte lengths, the walk would land on the password's "0" (lc_ctype) and
# show its last character.
DPB_WIDE = (bytes([2]) + dpb_wide_text(29, "abcdefg0!q") + dpb_wide_text(28, "SYSDBA")
            + dpb_wide_text(48, "UTF8") + bytes([63, 1, 0, 0, 0, 3]))
TPB = bytes([3, 9, 2, 6])
TPB_READ_COMMITTED = bytes([3, 8, 15, 17, 7])
TPB_LOCK = bytes([3, 9, 11, 6]) + b"TABLE1" + bytes([3])
DB_ITEMS = bytes([14, 15, 62, 63, 1])
SQL_ITEMS = bytes([21, 4, 1, 19])
SELECT = "SELECT r.RDB$RELATION_NAME, r.RDB$OWNER_NAME FROM RDB$RELATIONS r WHERE r.RDB$SYSTEM_FLAG = 0 ORDER BY 1"
UPDATE = "UPDATE CUSTOMER SET NAME = 'Müller – €' WHERE ID = ?\r\n  AND STATUS <> 'X'"

REQUESTS = {
    "connect": i32(1) + i32(19) + i32(2) + i32(36) + xdr("/var/lib/firebird/data/employee.fdb") + i32(4),
    "connect_later_arch": i32(1) + i32(19) + i32(3) + i32(44) + xdr("C:\\DB\\TEST.GDB") + i32(10),
    "attach": i32(19) + i32(0) + xdr("employee") + xdr(DPB),
    "attach_enc": i32(19) + i32(0) + xdr("C:\\DB\\TEST.GDB") + xdr(DPB_ENC),
    "attach_wide": i32(19) + i32(0) + xdr("employee") + xdr(DPB_WIDE),
    "transaction": i32(29) + i32(1) + xdr(TPB),
    "transaction_lock": i32(29) + i32(1) + xdr(TPB_LOCK),
    "commit": i32(30) + i32(7),
    "rollback": i32(31) + i32(-1),
    "info_database": i32(40) + i32(1) + i32(0) + xdr(DB_ITEMS) + i32(32768),
    "allocate": i32(62) + i32(1),
    "execute": i32(63) + i32(3) + i32(7) + xdr(b"") + i32(0) + i32(0),
    "fetch": i32(65) + i32(3) + xdr(bytes([5, 2, 4, 0, 9, 0, 7, 0])) + i32(0) + i32(200),
    "free": i32(67) + i32(3) + i32(2),
    "prepare": i32(68) + i32(7) + i32(3) + i32(3) + xdr(SELECT) + xdr(bytes([4, 7])) + i32(65535),
    "prepare_update": i32(68) + i32(7) + i32(4) + i32(3) + xdr(UPDATE),
    "info_sql": i32(70) + i32(3) + i32(0) + xdr(SQL_ITEMS) + i32(1024),
    "detach": i32(21) + i32(1),
    "cancel": i32(91) + i32(1),
    "two_requests": i32(30) + i32(7) + i32(65) + i32(3),
    "prepare_cut": (i32(68) + i32(7) + i32(3) + i32(3) + xdr(SELECT))[:40],
    "prepare_huge_length": i32(68) + i32(7) + i32(3) + i32(3) + i32(0x7FFFFFFF) + b"SELECT",
    "attach_cut": (i32(19) + i32(0) + xdr("employee") + xdr(DPB))[:36],
}

SEEDS = {
    "FuzzTraceRequest": REQUESTS,
    "FuzzDecodeDPB": {"attach": DPB, "attach_enc": DPB_ENC, "wide": DPB_WIDE,
                      "version_only": bytes([1]),
                      "cut": DPB[:14], "trace_stop": bytes([1, 28, 2, 65, 66, 15, 0, 63, 1, 3])},
    "FuzzDecodeTPB": {"concurrency": TPB, "read_committed": TPB_READ_COMMITTED, "lock": TPB_LOCK},
    "FuzzDecodeDatabaseInfoItems": {"items": DB_ITEMS, "gaps": bytes([9, 10, 46, 4, 64])},
    "FuzzDecodeSqlInfoItems": {"items": SQL_ITEMS},
    "FuzzAnsiText": {"select": SELECT.encode("cp1252"), "update": UPDATE.encode("cp1252"),
                     "undefined": bytes([0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x80, 0xFF]),
                     "zero": b"AB\0CD"},
}


def main():
    root = pathlib.Path(__file__).resolve().parent / "corpus"
    shutil.rmtree(root, ignore_errors=True)
    for target, seeds in SEEDS.items():
        folder = root / target
        folder.mkdir(parents=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()

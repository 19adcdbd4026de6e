#!/usr/bin/env python3
"""Drives one client session through a running dbtap, for the screenshot.

A stand-in database server listens on 127.0.0.1:3050 and answers every block
with a plain op_response; a client connects to dbtap on 127.0.0.1:3051 and
sends the requests of a short session (connect, attach, a query, commit,
detach), waiting for the answer to each, so dbtap traces one request per block.

    python3 docs/screenshot-session.py          (dbtap must be running)
"""
import pathlib
import socket
import sys
import threading

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "support"))
from xdr_bytes import dpb_text, i32, xdr  # noqa: E402

SERVER_PORT = 3050
DBTAP_PORT = 3051
DATABASE = b"/var/lib/firebird/data/employee.fdb"


clumplet = dpb_text  # a parameter-block entry with a one-byte length


OP_RESPONSE = i32(9) + i32(0) + i32(0) + xdr(b"") + i32(0)

REQUESTS = [
    # op_connect: op_attach, CONNECT_VERSION3, arch_generic, path, 1 protocol,
    # then the user identification and the protocol entry.
    i32(1) + i32(19) + i32(3) + i32(1) + xdr(DATABASE) + i32(1)
    + xdr(b"\x01\x06SYSDBA\x04\x05dbtap") + i32(13) + i32(1) + i32(0) + i32(5) + i32(2),
    # op_attach: database object 0, path, DPB
    i32(19) + i32(0) + xdr(DATABASE)
    + xdr(bytes([1]) + clumplet(28, b"SYSDBA") + clumplet(29, b"masterkey")
          + clumplet(48, b"UTF8") + clumplet(63, b"\x03")),
    # op_info_database: handle 1, incarnation 0, items, buffer length
    i32(40) + i32(1) + i32(0) + xdr(bytes([14, 32, 12, 1])) + i32(1024),
    # op_transaction: database 1, TPB version3 write concurrency wait
    i32(29) + i32(1) + xdr(bytes([3, 9, 2, 6])),
    # op_allocate_statement: database 1
    i32(62) + i32(1),
    # op_prepare_statement: transaction 2, statement 3, dialect 3, SQL, items, buffer
    i32(68) + i32(2) + i32(3) + i32(3)
    + xdr(b"SELECT EMP_NO, FIRST_NAME, LAST_NAME FROM EMPLOYEE WHERE DEPT_NO = '600'")
    + xdr(bytes([21, 4, 7, 9, 11, 12, 13, 14, 16, 17, 18, 8, 5, 1])) + i32(32768),
    # op_info_sql: statement 3, incarnation 0, items, buffer length
    i32(70) + i32(3) + i32(0) + xdr(bytes([21, 1])) + i32(256),
    # op_execute: statement 3, transaction 2, no input message
    i32(63) + i32(3) + i32(2) + xdr(b"") + i32(0) + i32(0),
    # op_fetch: statement 3, output BLR, message 0, 200 rows
    i32(65) + i32(3) + xdr(b"") + i32(0) + i32(200),
    # op_free_statement: statement 3, DSQL_close
    i32(67) + i32(3) + i32(1),
    # op_commit: transaction 2
    i32(30) + i32(2),
    # op_detach: database 1
    i32(21) + i32(1),
]


def serve(listener):
    connection, _ = listener.accept()
    with connection:
        while connection.recv(65536):
            connection.sendall(OP_RESPONSE)


def main():
    listener = socket.create_server(("127.0.0.1", SERVER_PORT))
    server = threading.Thread(target=serve, args=(listener,), daemon=True)
    server.start()
    with socket.create_connection(("127.0.0.1", DBTAP_PORT), timeout=5) as client:
        for request in REQUESTS:
            client.sendall(request)
            client.recv(65536)
    server.join(timeout=5)
    listener.close()


if __name__ == "__main__":
    main()

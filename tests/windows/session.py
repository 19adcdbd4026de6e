#!/usr/bin/env python3
"""Client and server ends of dbtap's end-to-end check on Windows (under Wine).

  session.py serve PORT        a test server on 127.0.0.1:PORT; every block it
                               receives is answered with a reply of its own
  session.py talk PORT         one client session through dbtap: three requests
                               (connect, attach with a password, prepare with a
                               CR LF inside the SQL); checks that the server got
                               every byte sent and the client every byte replied
  session.py hold PORT N       N clients connected through dbtap and idle; prints
                               how many were closed, once all are or 15 s passed
"""
import pathlib
import socket
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from xdr_bytes import dpb_text, i32, xdr  # noqa: E402


SQL = "UPDATE CUSTOMER SET NAME = 'Müller' WHERE ID = ?\r\n  AND STATUS <> 'X'"
REQUESTS = [
    i32(1) + i32(19) + i32(2) + i32(36) + xdr("C:\\DB\\EMPLOYEE.FDB") + i32(4),
    i32(19) + i32(0) + xdr("C:\\DB\\EMPLOYEE.FDB")
    + xdr(bytes([1]) + dpb_text(28, "SYSDBA") + dpb_text(29, "masterkey")),
    i32(68) + i32(7) + i32(4) + i32(3) + xdr(SQL),
]


def reply_to(block):
    """The server's answer to a block: its length and its bytes reversed."""
    return b"REPLY" + i32(len(block)) + block[::-1]


def receive_exactly(sock, length):
    data = b""
    while len(data) < length:
        chunk = sock.recv(length - len(data))
        if not chunk:
            raise ConnectionError("closed after %d of %d bytes" % (len(data), length))
        data += chunk
    return data


def serve(port):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(64)
    log = open("server-received.bin", "wb")

    def answer(conn):
        with conn:
            while True:
                block = conn.recv(65536)
                if not block:
                    return
                log.write(block)
                log.flush()
                conn.sendall(reply_to(block))

    while True:
        conn, _ = listener.accept()
        threading.Thread(target=answer, args=(conn,), daemon=True).start()


def talk(port):
    with socket.create_connection(("127.0.0.1", port), timeout=15) as sock:
        for request in REQUESTS:
            sock.sendall(request)
            expected = reply_to(request)
            got = receive_exactly(sock, len(expected))
            if got != expected:
                sys.exit("reply changed on the way: %r" % got[:40])
    with open("server-received.bin", "rb") as received:
        if received.read() != b"".join(REQUESTS):
            sys.exit("the server did not receive the requests unchanged")
    print("session relayed unchanged both ways")


def hold(port, count):
    clients = [socket.create_connection(("127.0.0.1", port), timeout=15) for _ in range(count)]
    for client in clients:  # each one really relayed before the window closes
        client.sendall(REQUESTS[0])
        receive_exactly(client, len(reply_to(REQUESTS[0])))
    print("holding", flush=True)
    closed = 0
    deadline = time.monotonic() + 15
    for client in clients:
        client.settimeout(max(0.1, deadline - time.monotonic()))
        try:
            if client.recv(1) == b"":
                closed += 1
        except ConnectionResetError:
            closed += 1
        except socket.timeout:
            pass
    print("closed", closed, "of", count)


if __name__ == "__main__":
    command, port = sys.argv[1], int(sys.argv[2])
    if command == "serve":
        serve(port)
    elif command == "talk":
        talk(port)
    else:
        hold(port, int(sys.argv[3]))

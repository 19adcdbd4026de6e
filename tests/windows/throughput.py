#!/usr/bin/env python3
"""Relay throughput, for scripts/bench-windows.sh.

  throughput.py serve PORT            a sink and source on 127.0.0.1:PORT: a
                                      client's first byte asks for 'U'pload (the
                                      server reads until the client closes) or
                                      'D'ownload (the server sends 8 bytes of
                                      length, then that many bytes)
  throughput.py measure DIRECT RELAY  MB/s both ways, direct and through the
                                      relay, alternating, median of 5 rounds
"""
import socket
import statistics
import struct
import sys
import threading
import time

CHUNK = 1 << 20
BLOCK = b"\x00" * CHUNK


def serve(port):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(16)

    def handle(conn):
        with conn:
            kind = conn.recv(1)
            if kind == b"U":
                buffer = bytearray(CHUNK)
                while conn.recv_into(buffer):
                    pass
                conn.sendall(b"k")
            elif kind == b"D":
                length = struct.unpack(">Q", conn.recv(8))[0]
                view = memoryview(BLOCK)
                while length > 0:
                    conn.sendall(view[:min(length, CHUNK)])
                    length -= min(length, CHUNK)

    while True:
        conn, _ = listener.accept()
        threading.Thread(target=handle, args=(conn,), daemon=True).start()


def upload(port, length):
    with socket.create_connection(("127.0.0.1", port)) as sock:
        started = time.perf_counter()
        sock.sendall(b"U")
        view = memoryview(BLOCK)
        left = length
        while left > 0:
            sock.sendall(view[:min(left, CHUNK)])
            left -= min(left, CHUNK)
        sock.shutdown(socket.SHUT_WR)
        sock.recv(1)  # the server has read everything
        return length / (time.perf_counter() - started) / 1e6


def download(port, length):
    with socket.create_connection(("127.0.0.1", port)) as sock:
        started = time.perf_counter()
        sock.sendall(b"D" + struct.pack(">Q", length))
        buffer = bytearray(CHUNK)
        left = length
        while left > 0:
            got = sock.recv_into(buffer)
            if not got:
                raise ConnectionError("closed early")
            left -= got
        return length / (time.perf_counter() - started) / 1e6


def measure(direct, relay):
    length = 512 << 20
    for name, run in (("upload (traced)", upload), ("download (untraced)", download)):
        figures = {"direct": [], "dbtap.exe": []}
        for _ in range(5):
            figures["direct"].append(run(direct, length))
            figures["dbtap.exe"].append(run(relay, length))
        d, r = statistics.median(figures["direct"]), statistics.median(figures["dbtap.exe"])
        print("%-20s direct %7.0f MB/s   through dbtap.exe %7.0f MB/s   (%.0f %%)"
              % (name, d, r, 100 * r / d))


if __name__ == "__main__":
    if sys.argv[1] == "serve":
        serve(int(sys.argv[2]))
    else:
        measure(int(sys.argv[2]), int(sys.argv[3]))

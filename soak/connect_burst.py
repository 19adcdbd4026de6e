#!/usr/bin/env python3
"""Opens N connections at once through the soak's relay host and counts how
many reach the server within 15 s. A listener with a short queue leaves a
burst in the kernel (accept queue full, SYN cookies, resets); the relay's
queue is as long as the system allows. Run it in a network namespace of its
own:

  unshare -n sh -c 'ip link set lo up; \
    python3 soak/connect_burst.py 64 build-soak/soak/dbtap_soak; \
    nstat -az | grep -E "ListenOverflows|Syncookies"'
"""
import socket
import subprocess
import sys
import time

count, soak = int(sys.argv[1]), sys.argv[2]
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(4096)
host = subprocess.Popen([soak, "relay-host", "0", str(server.getsockname()[1])],
                        stdout=subprocess.PIPE, text=True)
relay_port = int(host.stdout.readline().split()[1])

clients = []
for _ in range(count):
    client = socket.socket()
    client.setblocking(False)
    try:
        client.connect(("127.0.0.1", relay_port))
    except BlockingIOError:
        pass
    clients.append(client)
time.sleep(0.5)
for client in clients:
    try:
        client.send(b"12345678")
    except OSError:
        pass

accepted = []
server.setblocking(False)
until = time.time() + 15
while time.time() < until:
    try:
        accepted.append(server.accept()[0])
    except BlockingIOError:
        time.sleep(0.01)
print(f"{count} connects at once: {len(accepted)} reached the server within 15 s")
host.terminate()
host.wait()

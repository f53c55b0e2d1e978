#!/usr/bin/env python3
"""The text hook with a real WebSocket client: the demo played headless with --text-hook;
a client connected from the start receives the first three messages in order, a client that
connects later receives them as the backlog, a request that is no WebSocket upgrade is refused,
the port listens on 127.0.0.1 and nowhere else, and a second game asking for the same port plays
on without it.

usage: text_hook_test.py TPX GAME_DIR
"""
import asyncio
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

import websockets

EXPECTED = [
    "ようこそ、ＴＰＸのデモへ。\nクリックで次へ。",
    "彼女が一歩前に出た。\nホイールを上に回すと、前のページが読める。",
    "二人は場所を入れ替えた。\nCtrlを押している間は、文字がすぐに出る。",
]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


async def connect(url, deadline):
    while True:
        try:
            return await websockets.connect(url, open_timeout=5)
        except OSError:
            if time.monotonic() > deadline:
                raise
            await asyncio.sleep(0.05)


async def receive(url, count, deadline):
    ws = await connect(url, deadline)
    try:
        return [await asyncio.wait_for(ws.recv(), timeout=30) for _ in range(count)]
    finally:
        await ws.close()


def listening_addresses(port):
    """The local addresses of every socket listening on `port` (IPv4 and IPv6)."""
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            lines = open(table).read().splitlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            address, hexport = fields[1].split(":")
            if int(hexport, 16) == port and fields[3] == "0A":
                found.append(address)
    return found


def refused_plain_request(port):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        return s.recv(100).startswith(b"HTTP/1.1 400")


def main():
    tpx, game = sys.argv[1], sys.argv[2]
    port = free_port()
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        inputs = os.path.join(tmp, "input.txt")
        with open(inputs, "w") as f:
            f.write("70 click 400 300\n150 click 400 300\n")
        engine = subprocess.Popen([tpx, "--headless", "--step", "16", "--input", inputs, "--save-dir",
                                   os.path.join(tmp, "saves"), "--text-hook", str(port), game],
                                  stdout=subprocess.DEVNULL)
        try:
            url = "ws://127.0.0.1:%d/" % port
            first = asyncio.run(receive(url, 3, time.monotonic() + 30))
            if first != EXPECTED:
                failures.append("the first client received %r" % first)
            late = asyncio.run(receive(url, 3, time.monotonic() + 30))
            if late != EXPECTED:
                failures.append("the late client received %r" % late)
            if not refused_plain_request(port):
                failures.append("a plain HTTP request was not refused with 400")
            addresses = listening_addresses(port)
            if addresses != ["0100007F"]:
                failures.append("listening on %r, not on 127.0.0.1 alone" % addresses)
            # A second game asking for the same port plays on without the hook, and says so.
            second = subprocess.run([tpx, "--headless", "--step", "16", "--ticks", "30", "--save-dir",
                                     os.path.join(tmp, "saves2"), "--text-hook", str(port), game],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
            if second.returncode != 0 or b"text hook: cannot listen on 127.0.0.1:%d" % port not in second.stderr:
                failures.append("a port in use: status %d, %r" % (second.returncode, second.stderr[-300:]))
        finally:
            engine.send_signal(signal.SIGTERM)
            status = engine.wait(timeout=60)
        if status != 0:
            failures.append("the engine ended with status %d" % status)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

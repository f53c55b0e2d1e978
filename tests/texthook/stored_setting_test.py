#!/usr/bin/env python3
"""The text hook turned on by the player's stored setting, not the command line: with
text-hook = PORT in $XDG_CONFIG_HOME/tpx/readers.conf the demo played headless serves its first
three messages to a real WebSocket client on 127.0.0.1; without the file nothing listens there.

usage: stored_setting_test.py TPX GAME_DIR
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


async def receive(url, count, deadline):
    while True:
        try:
            ws = await websockets.connect(url, open_timeout=5)
            break
        except OSError:
            if time.monotonic() > deadline:
                raise
            await asyncio.sleep(0.05)
    try:
        return [await asyncio.wait_for(ws.recv(), timeout=30) for _ in range(count)]
    finally:
        await ws.close()


def refused(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        return False
    except OSError:
        return True


def run(tpx, game, tmp, config, extra):
    inputs = os.path.join(tmp, "input.txt")
    with open(inputs, "w") as f:
        f.write("70 click 400 300\n150 click 400 300\n")
    env = dict(os.environ, XDG_CONFIG_HOME=config)
    return subprocess.Popen([tpx, "--headless", "--step", "16", "--input", inputs, "--save-dir",
                             os.path.join(tmp, "saves")] + extra + [game],
                            stdout=subprocess.DEVNULL, env=env)


def stop(engine, failures):
    engine.send_signal(signal.SIGTERM)
    status = engine.wait(timeout=60)
    if status != 0:
        failures.append("the engine ended with status %d" % status)


def main():
    tpx, game = sys.argv[1], sys.argv[2]
    port = free_port()
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        config = os.path.join(tmp, "config")
        os.makedirs(os.path.join(config, "tpx"))
        with open(os.path.join(config, "tpx", "readers.conf"), "w") as f:
            f.write("# the reader's page listens here\ntext-hook = %d\n" % port)
        engine = run(tpx, game, tmp, config, [])
        try:
            got = asyncio.run(receive("ws://127.0.0.1:%d/" % port, 3, time.monotonic() + 30))
            if got != EXPECTED:
                failures.append("the client received %r" % got)
        finally:
            stop(engine, failures)
        # The command line's port wins over the stored one.
        other = free_port()
        engine = run(tpx, game, tmp, config, ["--text-hook", str(other)])
        try:
            got = asyncio.run(receive("ws://127.0.0.1:%d/" % other, 1, time.monotonic() + 30))
            if got != EXPECTED[:1]:
                failures.append("the command line's port received %r" % got)
            if not refused(port):
                failures.append("the stored port listens although the command line gave another")
        finally:
            stop(engine, failures)
        # Without the file: off.
        os.remove(os.path.join(config, "tpx", "readers.conf"))
        engine = run(tpx, game, tmp, config, ["--ticks", "200"])
        time.sleep(1.0)
        if not refused(port):
            failures.append("something listens without the setting")
        stop(engine, [])
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""A kill while a burst of input is worked through loses nothing that was safe.

Forty records are stored one line at a time, each at its own prompt (each
checkpointed there).  Then the program gets a burst at once: 65,000-byte
values loaded over those forty records (and into forty new ones), three
rounds, as piped lines (mode "lines") or as a script run from one line
(mode "script").  While it works through them the program is killed
(SIGKILL).  The container must then open (the program rolls back what the
kill interrupted), the independent walk must find no fault, and each of
the forty records must hold either its old value or one of the new ones,
whole; a new record either one of the new values or nothing.

usage: burst_kill_test.py <program> <data dir> <container_check> [kills]
"""

import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

ENV = dict(os.environ, LC_ALL="C", TZ="UTC")
RECORDS = 40
ROUNDS = 3
SIZE = 65000


def old_value(key):
    return b"old-value-%d" % key


def new_value(round_):
    # Distinct in every 8-byte piece, so that a value made of two rounds'
    # bytes, or of stale bytes, is no round's value.
    return b"".join(b"%d:%06d" % (round_, i) for i in range(SIZE // 8 + 1))[:SIZE]


def records_of(path):
    """{key: value bytes} of the first top-level entry of a format-3
    container, read straight from the file by the layout alone."""
    data = open(path, "rb").read()

    def i32(pos):
        return struct.unpack_from("<i", data, pos)[0]

    node = i32(27)
    dau, pre_alloc, stamped = data[node + 33], data[node + 34], data[node + 73]
    header = 9 if stamped else 5
    rec_size = header + 8 * dau
    found, block, seen = {}, i32(node + 8), set()
    while block > 0 and block not in seen:
        seen.add(block)
        for i in range(pre_alloc):
            slot = block + i * rec_size
            if data[slot + header - 1] != 1:
                continue
            pos, _, length = struct.unpack_from("<iHH", data, slot + header)
            if pos + length > len(data):
                raise SystemExit(f"record {i32(slot)}: its value lies past the end of the file")
            found[i32(slot)] = data[pos:pos + length]
        block = i32(block + pre_alloc * rec_size)
    return found


def burst(mode):
    """What the burst feeds the program, and the script file it runs."""
    lines, script, asks = [b"open b.zoz", b"cd \\a"], [], []
    stored = set(range(1, RECORDS + 1))
    for round_ in range(ROUNDS):
        for key in range(1, RECORDS + 1):
            for target in (key, 100 + key) if round_ > 0 else (key,):
                script.append(b"load %d n%d.txt" % (target, round_))
                asks.append(target in stored)  # "Replace it?"
                stored.add(target)
    if mode == "lines":
        # The answer is the next byte; the Enter after it is an empty line.
        for line, ask in zip(script, asks):
            lines.append(line)
            if ask:
                lines.append(b"y")
        return b"\n".join(lines) + b"\n", None
    answers = b"y" * sum(asks)
    return b"\n".join(lines + [b"run burst.vor"]) + b"\n" + answers, b"\n".join(script) + b"\n"


def main():
    program, data_dir, checker = (os.path.realpath(arg) for arg in sys.argv[1:4])
    kills = int(sys.argv[4]) if len(sys.argv) > 4 else 30
    seed = int(os.environ.get("TV_CRASH_SEED", "20261225"))
    chance = random.Random(seed)
    work = tempfile.mkdtemp(prefix="tv_burst_")
    try:
        shutil.copy(program, os.path.join(work, "tessaravault"))
        for name in os.listdir(data_dir):
            shutil.copy(os.path.join(data_dir, name), work)
        for round_ in range(ROUNDS):
            with open(os.path.join(work, "n%d.txt" % round_), "wb") as out:
                out.write(new_value(round_))
        news = {new_value(round_) for round_ in range(ROUNDS)}

        # The forty records, one at each prompt.
        setup = [b"new b.zoz", b"md a", b"cd \\a"]
        setup += [b"%d=%s" % (key, old_value(key)) for key in range(1, RECORDS + 1)]
        session = subprocess.Popen(["./tessaravault"], cwd=work, env=ENV, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        for line in setup:
            session.stdin.write(line + b"\n")
            session.stdin.flush()
            time.sleep(0.003)
        session.stdin.close()
        session.wait()
        container = os.path.join(work, "b.zoz")
        journal = container + "-journal"
        shutil.copy(container, container + ".base")

        rolled_back = 0
        for kill in range(kills):
            mode = "lines" if kill % 2 == 0 else "script"
            feed, script = burst(mode)
            if script is not None:
                with open(os.path.join(work, "burst.vor"), "wb") as out:
                    out.write(script)
            shutil.copy(container + ".base", container)
            if os.path.exists(journal):
                os.remove(journal)
            process = subprocess.Popen(["./tessaravault"], cwd=work, env=ENV,
                                       stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            writer = threading.Thread(target=lambda: _feed(process, feed))
            writer.start()
            time.sleep(chance.uniform(0.005, 0.25))
            process.send_signal(signal.SIGKILL)
            process.wait()
            writer.join()
            where = f"kill {kill} (seed {seed}, {mode})"
            if os.path.exists(journal) and os.path.getsize(journal) > 0:
                rolled_back += 1
            opened = subprocess.run(["./tessaravault"], input=b"open b.zoz\n", cwd=work, env=ENV,
                                    capture_output=True, check=False)
            if b"[b.zoz V" not in opened.stdout:
                raise SystemExit(f"{where}: the program cannot open it:\n"
                                 f"{opened.stdout.decode('latin-1')}")
            if os.path.exists(journal):
                raise SystemExit(f"{where}: the journal is still there after the open")
            walk = subprocess.run([checker, container], capture_output=True, text=True,
                                  check=False)
            if walk.returncode != 0:
                raise SystemExit(f"{where}: the walk finds faults:\n{walk.stdout}")
            found = records_of(container)
            for key in range(1, RECORDS + 1):
                if found.get(key) != old_value(key) and found.get(key) not in news:
                    got = found.get(key)
                    shown = "none" if got is None else f"{len(got)} bytes {got[:24]!r}"
                    raise SystemExit(f"{where}: record {key} is neither old nor new: {shown}")
            for key in range(101, 101 + RECORDS):
                if key in found and found[key] not in news:
                    raise SystemExit(f"{where}: record {key} holds a torn value")
        print(f"{kills} kills in bursts, every container sound; {rolled_back} rolled back")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def _feed(process, feed):
    try:
        process.stdin.write(feed)
        process.stdin.close()
    except (BrokenPipeError, OSError):
        pass


if __name__ == "__main__":
    main()

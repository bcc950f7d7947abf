#!/usr/bin/env python3
"""A program killed with SIGKILL at any instant leaves a sound container.

A session of creates, stores, deletes, moves and renames is fed to the real
program one line at a time, each line only after the prompt of the one
before (the prompt is the program's word that the command is kept).  At a
random point, during a command or between two, the program is killed.  The
container must then open, the independent walk must find no fault and
counters that agree (after the program opened it, rolling back what the
kill left half written), and the tree must be that of every acknowledged
command: exactly, or with the one command that was running when the kill
came complete as well.

usage: crash_test.py <program> <data dir> <container_check> [kills]
"""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SESSION = [
    "new k.zoz",
    "md a",
    "put 1 first",
    "put 2 second",
    "cd \\",
    "md b",
    "md \\b\\c",
    "put \\b\\c\\3 third",
    "cd \\a",
    "3=three",
    "del 1",
    "cd \\",
    "ren \\b bee",
    "move \\bee\\c \\a",
    "put \\a\\c\\4 four",
    "rd \\bee",
    "md \\d",
    "put \\d\\5 five",
    "del \\a\\c\\4",
    "ren \\a\\c cc",
    "cd \\a\\cc",
    "6=six",
    "7=seven",
    "cd \\",
    "move \\a\\cc \\d",
    "md \\e",
    "put \\e\\8 eight",
    "del \\d\\5",
    "undel \\d",
    "rekey \\d\\5 50",
    "md \\e\\f",
    "put \\e\\f\\9 nine",
    "rd \\a",
]

ENV = dict(os.environ, LC_ALL="C", TZ="UTC")


def walk(checker, path):
    """The checker's verdict and tree for a container file."""
    done = subprocess.run([checker, path], capture_output=True, text=True, check=False)
    return done.returncode, done.stdout


def references(work, checker):
    """The tree after the first n lines of the session, closed normally."""
    trees = [None]
    for count in range(1, len(SESSION) + 1):
        for name in os.listdir(work):
            if name.endswith(".zoz"):
                os.remove(os.path.join(work, name))
        script = "".join(line + "\n" for line in SESSION[:count])
        subprocess.run(["./tessaravault"], input=script.encode(), cwd=work, env=ENV,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        code, tree = walk(checker, os.path.join(work, "k.zoz"))
        if code != 0:
            raise SystemExit(f"the reference after {count} lines is not sound:\n{tree}")
        trees.append(tree)
    return trees


class Session:
    """The program on pipes, fed a line at a time."""

    def __init__(self, work):
        self.process = subprocess.Popen(["./tessaravault"], cwd=work, env=ENV,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        os.set_blocking(self.process.stdout.fileno(), False)
        self.output = b""

    def read(self):
        try:
            chunk = os.read(self.process.stdout.fileno(), 65536)
        except BlockingIOError:
            return False
        self.output += chunk
        return bool(chunk)

    def send(self, line):
        self.mark = len(self.output)
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()

    def acknowledged(self):
        """True once the prompt after the last line sent has appeared."""
        since = self.output[self.mark:]
        return b"\n" in since and since.endswith(b">")

    def wait_for_prompt(self, limit=10.0):
        end = time.monotonic() + limit
        while not self.acknowledged():
            if not self.read():
                if time.monotonic() > end:
                    raise SystemExit(f"no prompt; output so far:\n{self.output.decode('latin-1')}")
                time.sleep(0.0002)

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()
        while self.read():
            pass
        self.process.stdin.close()
        self.process.stdout.close()


def main():
    program, data_dir, checker = (os.path.realpath(arg) for arg in sys.argv[1:4])
    kills = int(sys.argv[4]) if len(sys.argv) > 4 else 200
    seed = int(os.environ.get("TV_CRASH_SEED", "20261222"))
    chance = random.Random(seed)
    work = tempfile.mkdtemp(prefix="tv_crash_")
    try:
        shutil.copy(program, os.path.join(work, "tessaravault"))
        for name in os.listdir(data_dir):
            shutil.copy(os.path.join(data_dir, name), work)
        trees = references(work, checker)
        container = os.path.join(work, "k.zoz")
        for kill in range(kills):
            os.remove(container)
            session = Session(work)
            session.send(SESSION[0])
            session.wait_for_prompt()
            done = 1 + chance.randrange(len(SESSION) - 1)  # lines acknowledged before the last
            for line in SESSION[1:done]:
                session.send(line)
                session.wait_for_prompt()
            session.send(SESSION[done])
            # Mostly within the command or its checkpoint, sometimes after.
            time.sleep(chance.uniform(0.0, 0.0004 if chance.random() < 0.7 else 0.003))
            session.kill()
            acknowledged = done + 1 if session.acknowledged() else done
            where = f"kill {kill} (seed {seed}) after {acknowledged} lines, at {SESSION[done]!r}"
            # The open rolls back what a kill in the middle of a checkpoint
            # or a write-back left half done (the journal beside it).
            opened = subprocess.run(["./tessaravault"], input=b"open k.zoz\n", cwd=work, env=ENV,
                                    capture_output=True, check=False)
            if b"[k.zoz V" not in opened.stdout:
                raise SystemExit(f"{where}: the program cannot open it:\n"
                                 f"{opened.stdout.decode('latin-1')}")
            if os.path.exists(container + "-journal"):
                raise SystemExit(f"{where}: the journal is still there after the open")
            code, tree = walk(checker, container)
            if code != 0:
                raise SystemExit(f"{where}: the walk finds faults:\n{tree}")
            allowed = [trees[acknowledged]]
            if acknowledged == done:
                allowed.append(trees[done + 1])
            if tree not in allowed:
                raise SystemExit(f"{where}: the tree is\n{tree}\nnot\n" + "\nor\n".join(allowed))
        print(f"{kills} kills, every container sound")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

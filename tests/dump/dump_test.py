#!/usr/bin/env python3
"""--dump through the real program: a container written out as a script
makes, run in an empty directory, a container with the same entries,
records and value bytes.

For every format a container is made by the program itself (every type
letter, empty values, values of 65,535 and of 65,530 bytes, binary values
read with load, names at their length limits, extreme keys, stamped and
plain entries, deleted entries and records, which are not carried).  Its
dump runs in an empty directory; the dump of the copy must equal the dump
of the original byte for byte, and the independent reader must find the
same geometry and value bytes in both files.  The dump reads only: the
original file keeps every byte.  Protected entries: without a person at
the terminal their contents are left out (status 1, said in the script and
on standard error); with the password typed at the prompt of a terminal
they are carried, and the password is never written.  Values that no
command can store are left out and said so.  Piped into the program's
standard input, the dump makes the same container as run as a script.

usage: dump_test.py <program> <data dir> <container_check>
"""

import os
import pty
import random
import select
import shutil
import subprocess
import sys
import tempfile
import time

PROGRAM, DATA_DIR, CHECKER = (os.path.realpath(a) for a in sys.argv[1:4])
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def run(args, cwd, stdin=b"", env=None):
    """Runs the program in batch mode; returns (status, stdout, stderr)."""
    done = subprocess.run([os.path.join(BIN, "tessaravault")] + args, cwd=cwd, input=stdin,
                          capture_output=True, env=env or ENV, timeout=120)
    return done.returncode, done.stdout, done.stderr


def contents(path):
    done = subprocess.run([CHECKER, "--contents", path], capture_output=True, timeout=60)
    return done.returncode, done.stdout


def fresh_dir(name):
    path = os.path.join(WORK, name)
    os.makedirs(path)
    return path


def binary(size, seed):
    rng = random.Random(seed)
    return bytes(rng.randrange(256) for _ in range(size))


def make_container(fmt, where):
    """Makes t.zoz of the format in where; returns the commands' status."""
    files = {
        "zip.bin": b"PK\x03\x04" + binary(300, 1),
        "raw.bin": b"\x00\x01" + binary(200, 2),
        "one.bin": b"\x00",
        "ctl.bin": b"\r\n\t \x1b\x7f\xff",
        "empty.bin": b"",
        "even.bin": binary(65530, 3),
        "most8.bin": binary(32766, 4),
    }
    for name, data in files.items():
        with open(os.path.join(where, name), "wb") as out:
            out.write(data)
    name_limit = 18 if fmt == 0 else 19
    long_name = ("n%d" % fmt + "abcdefghijklmnopqrstuvwxyz")[:name_limit]
    # Long lines go in a script (a typed line holds 395 characters); lines
    # whose words would start a comment in a script are typed.
    script = ["new t.zoz -v=%d" % fmt]
    typed = []
    if fmt == 3:
        script += [
            "md \\all -&=16 -n=3",
            "put.cilbwdCILBWDo,O;pP \\all\\1 -5,127,-128 -300,7 70000,-1 200,0 60000 4000000000"
            " ff,80 7fff,8000 12345678 aa,0 beef cafebabe a,b,,c x;;y; #include:zip.bin"
            " #include:raw.bin",
            "md \\wide -&=40 -n=2 -y",
            # Values 1 and 32 empty: the first and the last that type letters reach.
            "put.P------------------------------P \\wide\\3 - "
            + " ".join("w%d" % i for i in range(1, 31)) + " - "
            + " ".join("w%d" % i for i in range(32, 40)),
            "load \\wide\\4 empty.bin one.bin ctl.bin empty.bin zip.bin",
            "put.P \\wide\\5 -",
            "md \\big -&=3 -n=1",
            "put \\big\\1 " + "x" * 65535 + " " + "y" * 40000,
            "load \\big\\2 even.bin most8.bin one.bin",
        ]
        # The text "#include:none" as its bytes: put would read a file of
        # that name (and fail without one); the dump writes it so again.
        typed += ["put \\all\\2 \"quoted\" theorem rem x=rem a//b int:5"
                  " uH8:23,69,6e,63,6c,75,64,65,3a,6e,6f,6e,65 a\"",
                  "md \\all\\sub -&=2 -y=3"]
    else:
        pairs = ["ci", "lb", "wd", "CI", "LB", "WD"]
        words = {"c": "-5,127", "i": "-300,7", "l": "70000", "b": "200", "w": "60000",
                 "d": "4000000000", "C": "ff", "I": "7fff", "L": "12345678", "B": "aa",
                 "W": "beef", "D": "cafebabe"}
        script += ["md \\all 25 3", "md \\short 13", "md \\stamped 17 2", "md \\plain 21"]
        for key, pair in enumerate(pairs):
            script.append("put.%s \\all\\%d %s %s" % (pair, key, words[pair[0]], words[pair[1]]))
        script += [
            "put.o,O; \\all\\10 a,b,,c x;;y;",
            "put.pP \\all\\11 #include:zip.bin #include:raw.bin",
            "put.P \\all\\12 - second",
            "load \\stamped\\1 ctl.bin",
            "load \\plain\\1 even.bin most8.bin",
            "put \\short\\1 " + "x" * 65535,
        ]
        typed += ["put \\plain\\2 \"quoted\" rem"]
    script += [
        "md \\%s" % long_name,
        "put \\%s\\-2147483648 lowest" % long_name,
        "put \\%s\\2147483647 highest" % long_name,
        "put \\%s\\0 zero" % long_name,
        "md \\%s\\prices.ll" % long_name,
        "md \\gone",
        "put \\gone\\1 lost",
        "rd \\gone",
        "put \\%s\\7 deleted" % long_name,
        "del \\%s\\7" % long_name,
        "md \\last",
        "waste 4096",
        "cd \\%s\\prices.ll" % long_name,
    ]
    with open(os.path.join(where, "mk.vor"), "w") as out:
        out.write("\n".join(script) + "\n")
    status, _, err = run(["-q", "-b", "mk.vor"], where, ("\n".join(typed) + "\n").encode())
    check(status == 0, "format %d: the container is made (%r)" % (fmt, err[-300:]))


def round_trip(fmt):
    where = fresh_dir("f%d" % fmt)
    make_container(fmt, where)
    original = os.path.join(where, "t.zoz")
    with open(original, "rb") as f:
        before = f.read()
    status, dump, err = run(["--dump", "t.zoz"], where)
    check(status == 0 and err == b"", "format %d: --dump ends with 0, silently (%r)" % (fmt, err))
    with open(original, "rb") as f:
        check(f.read() == before, "format %d: the dump leaves the container as it was" % fmt)
    check(not os.path.exists(original + "-journal"), "format %d: no journal is left" % fmt)
    check(len(dump) > 65531, "format %d: the dump is longer than a file image" % fmt)
    check(b"lost" not in dump and b"deleted" not in dump and b"\\gone" not in dump,
          "format %d: deleted entries and records are not carried" % fmt)

    again = fresh_dir("r%d" % fmt)
    with open(os.path.join(again, "..", "t%d.vor" % fmt), "wb") as out:
        out.write(dump)
    status, _, err = run(["-q", "-b", "../t%d.vor" % fmt], again)
    check(status == 0, "format %d: the dump runs (%r)" % (fmt, err[-300:]))
    copy = os.path.join(again, "t.zoz")
    check(os.listdir(again) == ["t.zoz"], "format %d: the run makes t.zoz alone" % fmt)

    status, dump_of_copy, _ = run(["--dump", "t.zoz"], again)
    check(status == 0 and dump_of_copy == dump, "format %d: the copy dumps the same" % fmt)
    (ok_a, walk_a), (ok_b, walk_b) = contents(original), contents(copy)
    check(ok_a == 0 and ok_b == 0, "format %d: both files are sound" % fmt)
    check(walk_a == walk_b and b"6e" in walk_a,
          "format %d: the same geometry and value bytes in both files" % fmt)
    with open(copy, "rb") as f:
        check(f.read(24) == before[:24], "format %d: the copy has the same head" % fmt)

    # Piped in, the dump runs as the script does: its // lines are
    # comments, its long lines are read whole.
    piped = fresh_dir("pipe%d" % fmt)
    status, _, err = run(["-q", "-b"], piped, dump)
    check(status == 0 and err == b"", "format %d: the piped dump runs (%r)" % (fmt, err[-300:]))
    status, dump_of_piped, _ = run(["--dump", "t.zoz"], piped)
    check(status == 0 and dump_of_piped == dump, "format %d: the piped copy dumps the same" % fmt)
    check(contents(os.path.join(piped, "t.zoz")) == (ok_a, walk_a),
          "format %d: the piped copy holds the same geometry and bytes" % fmt)


def make_protected(fmt, where):
    script = ["new s.zoz -v=%d" % fmt, "md \\open", "put \\open\\1 plain", "md \\safe",
              "put \\safe\\1 secret", "md \\safe\\inner", "put \\safe\\inner\\2 deep",
              "cd \\safe", "pass", "pw%d" % fmt, "cd \\"]
    status, _, err = run(["-q", "-b"], where, ("\n".join(script) + "\n").encode())
    check(status == 0, "format %d: the protected container is made (%r)" % (fmt, err))


def dump_at_terminal(where, answer):
    """--dump with standard input and error on a terminal: answers the
    password prompt with answer; returns (status, dump, what the terminal
    showed)."""
    master, slave = pty.openpty()
    with open(os.path.join(where, "out.vor"), "wb") as out:
        child = subprocess.Popen([os.path.join(BIN, "tessaravault"), "--dump", "s.zoz"],
                                 cwd=where, stdin=slave, stdout=out, stderr=slave, env=ENV)
    os.close(slave)
    shown = b""
    deadline = time.time() + 20
    answered = False
    while time.time() < deadline:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        if not answered and b"Password:" in shown:
            os.write(master, answer + b"\r")
            answered = True
        if child.poll() is not None and not ready:
            break
    status = child.wait(timeout=20)
    os.close(master)
    with open(os.path.join(where, "out.vor"), "rb") as f:
        return status, f.read(), shown


def protected(fmt):
    where = fresh_dir("p%d" % fmt)
    make_protected(fmt, where)

    status, dump, err = run(["--dump", "s.zoz"], where)
    check(status == 1, "format %d: a protected entry left out makes the status 1" % fmt)
    check(b"// \\safe has a password that was not given" in dump and b"md \\safe " in dump
          and b"secret" not in dump and b"inner" not in dump and b"put \\open\\1 plain" in dump,
          "format %d: without a person the entry is made, its contents are not" % fmt)
    check(b"\\safe has a password" in err, "format %d: standard error says so (%r)" % (fmt, err))
    again = fresh_dir("q%d" % fmt)
    with open(os.path.join(again, "s.vor"), "wb") as out:
        out.write(dump)
    status, _, _ = run(["-q", "-b", "s.vor"], again)
    check(status == 0, "format %d: the dump without the contents runs" % fmt)
    status, copied, _ = run(["--dump", "s.zoz"], again)
    check(status == 0 and b"md \\safe " in copied and b"password" not in copied,
          "format %d: the copy has the entry, without a password" % fmt)

    password = b"pw%d" % fmt
    status, dump, shown = dump_at_terminal(where, password)
    check(status == 0, "format %d: with the password the dump is whole (%r)" % (fmt, shown))
    check(b"safe Password:" in shown, "format %d: the prompt is on the terminal" % fmt)
    check(b"put \\safe\\1 secret" in dump and b"put \\safe\\inner\\2 deep" in dump
          and b"// \\safe has a password: it is made here without one." in dump,
          "format %d: the contents behind the password are carried" % fmt)
    check(password not in dump and password not in shown,
          "format %d: the password is neither in the dump nor shown" % fmt)

    status, dump, shown = dump_at_terminal(where, b"wrong")
    check(status == 1 and b"Incorrect password" in shown and b"secret" not in dump,
          "format %d: a wrong password leaves the contents out" % fmt)

    # The prompt has the line keys of a terminal: Ctrl-U takes back what
    # was typed before it.
    status, dump, shown = dump_at_terminal(where, b"wrong\x15" + password)
    check(status == 0 and b"put \\safe\\1 secret" in dump,
          "format %d: Ctrl-U at the prompt takes back what was typed (%r)" % (fmt, shown))


def left_out():
    where = fresh_dir("left")
    with open(os.path.join(where, "odd.bin"), "wb") as out:
        out.write(binary(32767, 5))
    with open(os.path.join(where, "empty.bin"), "wb") as out:
        pass
    with open(os.path.join(where, "one.bin"), "wb") as out:
        out.write(b"1")
    words = " ".join(["one.bin"] * 32 + ["empty.bin", "one.bin"])
    script = ["new l.zoz", "md \\e -&=34", "load \\e\\1 odd.bin", "load \\e\\2 " + words,
              "put \\e\\3 kept"]
    status, _, err = run(["-q", "-b"], where, ("\n".join(script) + "\n").encode())
    check(status == 0, "the container with values no command stores is made (%r)" % err)
    status, dump, err = run(["--dump", "l.zoz"], where)
    check(status == 1, "values left out make the status 1")
    check(b"// Left out: \\e\\1: value 1 of 32767 bytes" in dump
          and b"// Left out: \\e\\2: value 33 is empty" in dump and b"put \\e\\3 kept" in dump,
          "each value that cannot be written is said, the rest is carried (%r)" % dump[-600:])
    check(err.count(b"not in the dump") == 2, "standard error names both (%r)" % err)

    status, _, err = run(["--dump", "nothere"], where)
    check(status == 1 and b"Cannot find nothere" in err, "a missing container: status 1 (%r)" % err)
    status, _, err = run(["--dump"], where)
    check(status == 2 and b"--dump needs a container" in err, "--dump alone is refused")


WORK = tempfile.mkdtemp()
BIN = os.path.join(WORK, "program")
ENV = {"PATH": "/usr/bin:/bin", "HOME": WORK, "LANG": "C", "TERM": "dumb", "TZ": "UTC"}
try:
    os.makedirs(BIN)
    shutil.copy(PROGRAM, os.path.join(BIN, "tessaravault"))
    for name in os.listdir(DATA_DIR):
        shutil.copy(os.path.join(DATA_DIR, name), BIN)
    for fmt in range(4):
        round_trip(fmt)
    for fmt in (2, 3):
        protected(fmt)
    left_out()
finally:
    shutil.rmtree(WORK)
sys.exit(1 if failures else 0)

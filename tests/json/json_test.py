#!/usr/bin/env python3
"""--json through the real program: containers made by the program itself
(every format, every type letter, empty, Chinese, binary and awkward
values), names with quotes, backslashes and bytes that are no text patched
into the file, protected entries (closed in batch, opened by a password
typed on a pseudo-terminal), subtrees named by a path, and damaged files.
Every document is parsed with the json module, every value is turned back
into its bytes and compared with what was stored, and every container must
keep every byte through the export.

usage: json_test.py <program> <data dir> <fixture dir> <case>
cases: formats, types, values, names, protected, subtree, damaged
"""

import base64
import json
import os
import pty
import random
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

PROGRAM, DATA, FIXTURES, CASE = sys.argv[1:5]
FIXTURES = os.path.abspath(FIXTURES)
DATA = os.path.abspath(DATA)
ISO = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")
NUMBER_TYPES = "cilbwdCILBWD"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(args, stdin=b"", env=None, timeout=20):
    full = dict(os.environ, LC_ALL="C")
    full.update(env or {})
    done = subprocess.run([PROGRAM] + args, input=stdin, capture_output=True, env=full,
                          timeout=timeout)
    return done.returncode, done.stdout, done.stderr


def build(name, lines, fmt=3):
    """Makes the container name with the program: new, then the lines."""
    script = b"new %s -v=%d\n" % (name.encode(), fmt) + b"".join(l + b"\n" for l in lines)
    status, out, err = run(["-q", "-b"], script + b"quit\n")
    assert status == 0, (name, out, err)
    return name


def export(container, path=None, env=None, expect=0):
    """--json on the container: the status must be expect; the container
    keeps every byte and no journal is left.  Gives the document (None for
    a failure status, after checking that standard output stayed empty)."""
    before = open(container, "rb").read() if os.path.exists(container) else None
    args = ["--json", container] + ([path] if path is not None else [])
    status, out, err = run(args, env=env)
    check(status == expect, f"{args}: status {status}, not {expect}; stderr {err!r}")
    if before is not None:
        check(open(container, "rb").read() == before, f"{args}: the container changed")
    check(not os.path.exists(container + "-journal"), f"{args}: a journal is left")
    if status != 0:
        check(out == b"", f"{args}: output on a failure: {out[:200]!r}")
        return None
    try:
        return json.loads(out.decode("utf-8"))
    except (ValueError, UnicodeDecodeError) as error:
        check(False, f"{args}: not JSON ({error}): {out[:300]!r}")
        return None


def shown(container, address):
    """The values of a record as the program's display line shows them."""
    status, out, err = run([container, "-c", "cd \\", "-c", address])
    assert status == 0, (address, out, err)
    return out.decode("latin-1").split("\n")[:-1]


def value_bytes(value):
    """The bytes a value object stands for (typed numbers excepted)."""
    form = value["form"]
    if form == "text":
        return value["text"].encode("gb2312")
    if form == "base64":
        return base64.b64decode(value["base64"], validate=True)
    if form == "list":
        return b"\0".join(item.encode("gb2312") for item in value["items"])
    raise AssertionError(form)


def entries_by_path(document):
    found = {}

    def walk(entries):
        for entry in entries:
            found[entry["path"]] = entry
            walk(entry.get("children", []))

    walk(document["entries"])
    return found


def check_shape(document, fmt):
    """What every document of a sound container holds."""
    check(document["format"] == fmt, f"format {document['format']}, not {fmt}")
    for path, entry in entries_by_path(document).items():
        counts = entry["counts"]
        check(ISO.match(entry["stamp"] or ""), f"{path}: stamp {entry['stamp']}")
        if "records" in entry:
            check(counts["records"] == len(entry["records"]), f"{path}: record count")
            if fmt == 0:
                check(counts["children"] is None, f"{path}: format 0 keeps no child count")
            else:
                check(counts["children"] == len(entry["children"]), f"{path}: child count")
            for record in entry["records"]:
                for value in record["values"]:
                    if value["form"] != "typed":
                        check(len(value_bytes(value)) == value["length"],
                              f"{path}\\{record['key']}: length {value}")
        check(entry["path"].endswith("\\" + entry["name"]), f"{path}: path and name")


# ---- Cases ----

def case_formats():
    """Formats 0-3: made by new -v=N, and the store's own fixtures."""
    widths = {0: b"21", 1: b"25", 2: b"21", 3: b"2"}
    for fmt in range(4):
        name = f"f{fmt}.zoz"
        lines = [b"md pairs " + widths[fmt], b"put 1 one \xd6\xd0\xce\xc4", b"2=",
                 b"md \\pairs\\inner", b"put \\pairs\\inner\\3 three", b"cd \\", b"md empty", b"cd \\"]
        if fmt >= 2:
            lines += [b"md safe", b"put 4 hidden", b"pass", b"pw", b"cd \\"]
        build(name, lines, fmt)
        document = export(name)
        check_shape(document, fmt)
        entries = entries_by_path(document)
        check(sorted(entries) == sorted(["\\pairs", "\\pairs\\inner", "\\empty"] +
                                        (["\\safe"] if fmt >= 2 else [])), f"{name}: {entries}")
        pairs = entries["\\pairs"]["records"]
        check([r["key"] for r in pairs] == [1, 2], f"{name}: keys")
        check([value_bytes(v) for v in pairs[0]["values"]] == [b"one", b"\xd6\xd0\xce\xc4"],
              f"{name}: record 1 {pairs[0]}")
        check([v["length"] for v in pairs[1]["values"]] == [0, 0], f"{name}: empty record")
        # Stamped records (formats 0 and 1 here) carry their stamps.
        stamped = fmt in (0, 1)
        check(("stamp" in pairs[0]) == stamped, f"{name}: record stamps {pairs[0]}")
        if stamped:
            check(ISO.match(pairs[0]["stamp"]), f"{name}: record stamp")
        check(entries["\\pairs\\inner"]["records"][0]["values"][0]["text"] == "three",
              f"{name}: inner record")
        if fmt >= 2:
            safe = entries["\\safe"]
            check(safe["protected"] and "records" not in safe and "children" not in safe,
                  f"{name}: protected entry shown {safe}")
    # The fixtures of every format, their stamps in a zone of their own:
    # 2010-06-15 13:45:30 UTC in seconds, and as a packed local time.
    berlin = {"TZ": "Europe/Berlin"}
    for fixture, fmt, stamp in [("format0.zoz", 0, "2010-06-15T15:45:30+02:00"),
                                ("format1.zoz", 1, "2010-06-15T15:45:30+02:00"),
                                ("format2.zoz", 2, "2010-06-15T15:45:30+02:00"),
                                ("format3.zoz", 3, "2010-06-15T15:45:30+02:00"),
                                ("legacy.voz", 0, "2010-06-15T13:45:30+02:00"),
                                ("oldstyle.zoz", 2, "2010-06-15T13:45:30+02:00")]:
        shutil.copy(os.path.join(FIXTURES, fixture), fixture)
        document = export(fixture, env=berlin)
        check_shape(document, fmt)
        first = document["entries"][0]
        check(first["stamp"] == stamp, f"{fixture}: stamp {first['stamp']}, not {stamp}")
    docs = entries_by_path(export("format3.zoz"))["\\docs"]["records"][0]
    check([value_bytes(v) for v in docs["values"]] == [b"a", b"", b"ccc"], f"format3: {docs}")


def case_types():
    """Every type letter, from the entry's name, agrees with the display."""
    numbers = "n." + NUMBER_TYPES
    build("types.zoz", [
        b"md %s 12" % numbers.encode(), b"cd \\",
        b"%s\\1=-5 -300 -70000 200 60000 4000000000 7f 7fff 7fffffff ff ffff ffffffff"
        % numbers.encode(),
        b"%s\\2=1,2,3 -1/-2 9\\8 0" % numbers.encode(),
        b"md s.o|O+pP 4", b"cd \\",
        b"s.o|O+pP\\1=a|b||c x+y #include:z.zip #include:raw.bin",
        b"s.o|O+pP\\2=|only| +",
        # Words that are not whole elements of the name's types, and bytes
        # that are no list of texts.
        b"md odd.lo 2", b"load 1 three.txt bin.dat",
    ])
    document = export("types.zoz")
    check_shape(document, 3)
    entries = entries_by_path(document)
    for record in entries["\\" + numbers]["records"]:
        values = record["values"]
        check([v["type"] for v in values] == list(NUMBER_TYPES), f"types {values}")
        # The numbers of value i as the display shows value i.
        display = shown("types.zoz", f"{numbers}\\{record['key']}")
        texts = [v["text"] if v["form"] == "typed" else "" for v in values]
        check(texts[:len(display)] == display, f"record {record['key']}: {texts} vs {display}")
        check(all(v["form"] == "typed" for v in values if v["length"] > 0), f"forms {values}")
    lists = {r["key"]: r["values"] for r in entries["\\s.o|O+pP"]["records"]}
    check([v["type"] for v in lists[1]] == ["o", "O", "p", "P"], f"list types {lists[1]}")
    check(lists[1][0]["items"] == ["a", "b", "c"] and lists[1][1]["items"] == ["x", "y"],
          f"lists {lists[1]}")
    # p and P keep the file without its first two bytes, as stored.
    check(value_bytes(lists[1][2]) == b"\x03\x04zipped\x00\x01", f"p {lists[1][2]}")
    check(value_bytes(lists[1][3]) == b"raw bytes", f"P {lists[1][3]}")
    check(lists[2][0]["items"] == ["only"] and lists[2][1]["length"] == 0, f"short {lists[2]}")
    odd = entries["\\odd.lo"]["records"][0]["values"]
    check(odd[0]["form"] == "text" and odd[0]["type"] == "l" and odd[0]["text"] == "abc",
          f"3 bytes as 32-bit numbers {odd[0]}")
    check(odd[1]["form"] == "base64" and value_bytes(odd[1]) == b"a\0\x01b", f"list {odd[1]}")


def case_values():
    """Empty, Chinese, binary and awkward values; each one whole."""
    files = {
        "quotes.txt": b'say "hi" \\ back\\',
        "lines.txt": b"tab\there\r\nnext line\n",
        "binary.bin": bytes(range(256)),
        "control.bin": b"a\x01b",
        "lead.bin": b"\x80abc",
        "cut.bin": b"ab\xd6",
        "gap.bin": b"\xaa\xa1",  # a GB2312 row that holds no character
        "mixed.txt": b"a\xd6\xd0b\xce\xc4",
        "del.bin": b"x\x7fy",
        "nul.bin": b"\0",
    }
    for name, data in files.items():
        with open(name, "wb") as f:
            f.write(data)
    names = list(files)
    build("values.zoz", [b"md v %d" % len(names),
                         b"load 1 " + b" ".join(n.encode() for n in names),
                         b"2=", b"put 3 \xc4\xe3\xba\xc3 plain"])
    document = export("values.zoz")
    check_shape(document, 3)
    records = {r["key"]: r["values"] for r in document["entries"][0]["records"]}
    forms = {"quotes.txt": "text", "lines.txt": "text", "binary.bin": "base64",
             "control.bin": "base64", "lead.bin": "base64", "cut.bin": "base64",
             "gap.bin": "base64", "mixed.txt": "text", "del.bin": "base64",
             "nul.bin": "base64"}
    for name, value in zip(names, records[1]):
        check(value["form"] == forms[name], f"{name}: form {value}")
        check(value_bytes(value) == files[name], f"{name}: bytes {value}")
        check(value["length"] == len(files[name]), f"{name}: length")
    check(records[1][7]["text"] == "a中b文", f"mixed {records[1][7]}")
    check(all(v == {"length": 0, "form": "text", "text": ""} for v in records[2]),
          f"empty {records[2]}")
    check(records[3][0]["text"] == "你好" and records[3][1]["text"] == "plain", f"{records[3]}")


def patch_name(container, old, new):
    """Writes new over the name old in the container (same length)."""
    assert len(old) == len(new)
    data = bytearray(open(container, "rb").read())
    at = data.find(old + b"\0")
    assert at > 0 and data.find(old + b"\0", at + 1) < 0, old
    data[at:at + len(old)] = new
    open(container, "wb").write(bytes(data))


def case_names():
    """Names with quotes, backslashes, control characters and bytes that
    are no text, only a damaged or foreign file can hold; Chinese names."""
    build("names.zoz", [b"md QQQQQQ", b"md RRRRRRR", b"put RRRRRRR\\1 x", b"cd \\",
                        b"md SSSS", b"cd \\", b"md \xd6\xd0\xce\xc4.l", b"put 7 1",
                        b"cd \\"])
    patch_name("names.zoz", b"QQQQQQ", b'a"b\\c\x07')
    patch_name("names.zoz", b"RRRRRRR", b"x\x80y\xd6\xd0z\xff")
    patch_name("names.zoz", b"SSSS", b"t.l\"")
    document = export("names.zoz")
    check_shape(document, 3)
    entries = entries_by_path(document)
    quoted = entries.get('\\a"b\\c\x07')
    check(quoted is not None and quoted["name"] == 'a"b\\c\x07' and "nameBase64" not in quoted,
          f"quoted name: {list(entries)}")
    odd = entries.get('\\a"b\\c\x07\\x\ufffdy中z\ufffd')
    check(odd is not None and base64.b64decode(odd["nameBase64"]) == b"x\x80y\xd6\xd0z\xff",
          f"name with bytes that are no text: {list(entries)}")
    chinese = entries.get("\\中文.l")
    check(chinese is not None and chinese["records"][0]["values"][0] ==
          {"length": 1, "form": "text", "type": "l", "text": "1"}, f"chinese entry {chinese}")
    check("\\t.l\"" in entries, f"quote after the type letters: {list(entries)}")


def case_protected():
    """A protected entry: closed without a person, open with its password
    typed on a terminal, closed again after a wrong one."""
    build("safe.zoz", [b"md open", b"put 1 visible", b"cd \\", b"md safe", b"put 1 secret",
                       b"md inner", b"put \\safe\\inner\\2 deeper", b"pass", b"pw", b"cd \\"])
    document = export("safe.zoz")
    safe = entries_by_path(document)["\\safe"]
    check(safe["protected"] is True and "records" not in safe and "children" not in safe,
          f"closed: {safe}")
    check(safe["counts"]["records"] == 1, f"counts of a closed entry: {safe}")
    check(entries_by_path(document)["\\open"]["protected"] is False, "open entry")
    # Below a protected entry no path finds anything.
    export("safe.zoz", "safe\\inner", expect=1)
    # The piped input is never read as a password.
    status, out, err = run(["--json", "safe.zoz"], stdin=b"pw\n")
    check(status == 0 and "records" not in entries_by_path(json.loads(out))["\\safe"],
          "a password from a pipe")

    for typed, opens in [(b"pw", True), (b"wrong", False)]:
        status, out, screen = on_terminal(["--json", "safe.zoz"], typed)
        check(status == 0, f"terminal {typed}: status {status}")
        check(typed not in out and typed not in screen, f"terminal {typed}: the password shows")
        check(b"safe Password:" in screen, f"terminal {typed}: no prompt: {screen!r}")
        entries = entries_by_path(json.loads(out))
        if opens:
            check(entries["\\safe"]["records"][0]["values"][0]["text"] == "secret" and
                  entries["\\safe\\inner"]["records"][0]["values"][0]["text"] == "deeper",
                  f"opened: {entries}")
        else:
            check(b"Incorrect password !" in screen, f"wrong password: {screen!r}")
            check("records" not in entries["\\safe"] and "\\safe\\inner" not in entries,
                  f"wrong password opened it: {entries}")
    # The entry named by the path asks too.
    status, out, screen = on_terminal(["--json", "safe.zoz", "\\safe"], b"pw")
    check(status == 0 and [e["path"] for e in json.loads(out)["entries"]] == ["\\safe"] and
          "records" in json.loads(out)["entries"][0], f"path to a protected entry: {out!r}")


def on_terminal(args, typed):
    """Runs the program with standard input and standard error on a
    pseudo-terminal and standard output on a pipe; types typed and Enter
    at the password prompt.  Gives the status, the output and the screen."""
    master, slave = pty.openpty()
    env = dict(os.environ, TERM="dumb", LC_ALL="C")
    process = subprocess.Popen([PROGRAM] + args, stdin=slave, stderr=slave,
                               stdout=subprocess.PIPE, env=env)
    os.close(slave)
    screen = b""

    def read_for(seconds, until=None):
        nonlocal screen
        deadline = time.time() + seconds
        while time.time() < deadline and (until is None or until not in screen):
            ready, _, _ = select.select([master], [], [], 0.05)
            if ready:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    return
                if not chunk:
                    return
                screen += chunk

    read_for(10, b"Password:")
    os.write(master, typed + b"\r")
    out = process.stdout.read()
    status = process.wait(timeout=10)
    read_for(0.3)
    os.close(master)
    return status, out, screen


def case_subtree():
    """A path names the entry exported, as the program resolves paths."""
    build("tree.zoz", [b"md novels", b"put 1 Emma", b"md old", b"put \\novels\\old\\2 Pamela",
                       b"cd \\", b"md poems"])
    whole = export("tree.zoz")
    check([e["name"] for e in whole["entries"]] == ["novels", "poems"] and whole["path"] == "\\",
          "whole tree")
    for path in ["novels", "\\novels", "/novels", "NOVELS", "./novels"]:
        document = export("tree.zoz", path)
        if document is None:
            continue
        check(document["path"] == "\\novels" and len(document["entries"]) == 1 and
              document["entries"][0]["path"] == "\\novels", f"{path}: {document}")
        check(document["entries"][0]["children"][0]["path"] == "\\novels\\old", f"{path} child")
    old = export("tree.zoz", "novels/old")
    check(old["entries"][0]["records"][0]["values"][0]["text"] == "Pamela" and
          old["entries"][0]["path"] == "\\novels\\old", f"nested path {old}")
    for path in ["\\", "/", "."]:
        check(export("tree.zoz", path) == whole, f"{path} is the whole tree")
    for path in ["nowhere", "novels\\nowhere"]:
        status, out, err = run(["--json", "tree.zoz", path])
        check(status == 1 and out == b"" and b"No such entry." in err, f"{path}: {err!r}")
    # -chi gives the messages of the Chinese message file.
    status, out, err = run(["-chi", "--json", "tree.zoz", "nowhere"])
    check(status == 1 and out == b"" and err.startswith(b"nowhere\n") and
          b"No such entry." not in err and len(err) > len(b"nowhere\n"), f"-chi: {err!r}")
    status, out, err = run(["--json", "missing.zoz"])
    check(status == 1 and out == b"" and b"Cannot find missing.zoz" in err, f"missing: {err!r}")
    # The name is tried with .zoz as open tries it.
    check(export("tree") == whole, "name without .zoz")
    status, out, err = run(["--json"])
    check(status == 2 and out == b"" and b"--json needs a container" in err, f"no name: {err!r}")


def case_damaged():
    """Damaged files: valid JSON for what can be read, status 1 for what
    does not open, never a crash, never a changed byte."""
    for fixture in sorted(os.listdir(FIXTURES)):
        if not fixture.endswith((".zoz", ".voz")):
            continue
        shutil.copy(os.path.join(FIXTURES, fixture), fixture)
        status, out, err = run(["--json", fixture])
        check(status in (0, 1), f"{fixture}: status {status}")
        if status == 0:
            json.loads(out)
        check(open(fixture, "rb").read() == open(os.path.join(FIXTURES, fixture), "rb").read(),
              f"{fixture}: changed")
    for fixture in ["not_container.zoz", "negative_total.zoz", "head_only.zoz"]:
        export(fixture, expect=1)

    build("base.zoz", [b"md a 2", b"put 1 one uno", b"put 2 two dos", b"md \\a\\b", b"put \\a\\b\\3 x",
                       b"cd \\", b"md c", b"put 4 four", b"cd \\", b"md d"])
    data = open("base.zoz", "rb").read()
    node = {}
    for name in [b"a", b"b", b"c", b"d"]:
        node[name] = data.find(name + b"\0" * 19) - 36
        assert node[name] > 0
    i32 = lambda pos: int.from_bytes(data[pos:pos + 4], "little", signed=True)
    put = lambda image, pos, value: image.__setitem__(slice(pos, pos + 4),
                                                      value.to_bytes(4, "little", signed=True))

    def damaged(name, image):
        open(name, "wb").write(bytes(image))
        return export(name)

    # The last top-level entry leads back to the first: each written once.
    image = bytearray(data)
    put(image, node[b"d"] + 24, node[b"a"])
    document = damaged("sibling_loop.zoz", image)
    check([e["name"] for e in document["entries"]] == ["a", "c", "d"] and document.get("damaged"),
          f"sibling loop {document}")
    # A child that is its own parent's first child again.
    image = bytearray(data)
    put(image, node[b"b"] + 12, node[b"b"])
    document = damaged("child_loop.zoz", image)
    b = entries_by_path(document)["\\a\\b"]
    check(b["children"] == [] and b.get("damaged"), f"child loop {b}")
    # A record chain that leads past the end of the file.
    image = bytearray(data)
    put(image, node[b"c"] + 8, len(data) + 1000)
    document = damaged("chain_past_end.zoz", image)
    c = entries_by_path(document)["\\c"]
    check(c["records"] == [] and c.get("damaged"), f"chain past the end {c}")
    # A value that lies partly past the end of the file: the bytes there.
    extent = data.rfind(b"four")
    image = bytearray(data[:extent + 2])
    document = damaged("short_value.zoz", image)
    value = entries_by_path(document)["\\c"]["records"][0]["values"][0]
    check(value["text"] == "fo" and value["length"] == 2 and value.get("damaged"),
          f"short value {value}")
    # Every cut of the file and a few hundred random damages.
    rng = random.Random(1234)
    cases = [data[:n] for n in range(27, len(data), 7)]
    for _ in range(300):
        image = bytearray(data)
        for _ in range(rng.randint(1, 8)):
            image[rng.randrange(27, len(image))] = rng.randrange(256)
        cases.append(bytes(image))
    for n, image in enumerate(cases):
        name = f"random{n}.zoz"
        open(name, "wb").write(image)
        status, out, err = run(["--json", name])
        check(status in (0, 1), f"{name}: status {status} {err[-300:]!r}")
        if status == 0:
            try:
                json.loads(out.decode("utf-8"))
            except (ValueError, UnicodeDecodeError) as error:
                check(False, f"{name}: not JSON: {error}")
        check(open(name, "rb").read() == image, f"{name}: changed")
        os.remove(name)


def main():
    work = tempfile.mkdtemp()
    global PROGRAM
    program_dir = os.path.join(work, "program")
    os.mkdir(program_dir)
    shutil.copy(PROGRAM, os.path.join(program_dir, "tessaravault"))
    for name in os.listdir(DATA):
        shutil.copy(os.path.join(DATA, name), program_dir)
    PROGRAM = os.path.join(program_dir, "tessaravault")
    cwd = os.path.join(work, "cwd")
    os.mkdir(cwd)
    os.chdir(cwd)
    with open("z.zip", "wb") as f:
        f.write(b"PK\x03\x04zipped\x00\x01")
    with open("raw.bin", "wb") as f:
        f.write(b"..raw bytes")
    with open("three.txt", "wb") as f:
        f.write(b"abc")
    with open("bin.dat", "wb") as f:
        f.write(b"a\0\x01b")
    try:
        globals()["case_" + CASE]()
    finally:
        shutil.rmtree(work)
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

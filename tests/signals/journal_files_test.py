#!/usr/bin/env python3
"""What lies at a container's journal name is used only when it is the
container's own journal: of the right user, a regular file, made for this
container.  A crashed container that the user may not write is shown as
its last checkpoint left it, with nothing written.

A crash is made here as the program leaves one: the container as its last
checkpoint left it (C), then changed by a later session (T), and a journal
that holds C's images of the pages T changed.  Every program run has a
time limit, so that a FIFO that held an open up fails the test instead of
hanging it.  The cases with a second user need root (status 77 without).

usage: journal_files_test.py <program> <data dir>
"""

import os
import pwd
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import zlib

PAGE = 16384
LIMIT = 20  # seconds for any one run of the program


def fail(text):
    print(text, file=sys.stderr)
    sys.exit(1)


def run(args, stdin="", user=None):
    """Runs the program in the current directory (as user, a pwd entry, when given)."""
    command = ["./tessaravault"] + args
    if user is not None:
        command = ["setpriv", "--reuid", str(user.pw_uid), "--regid", str(user.pw_gid),
                   "--clear-groups"] + command
    try:
        done = subprocess.run(command, input=stdin.encode(), capture_output=True, timeout=LIMIT)
    except subprocess.TimeoutExpired:
        fail("the program hung: %s" % " ".join(args))
    return done.returncode, (done.stdout + done.stderr).decode("latin-1")


def read(name):
    with open(name, "rb") as f:
        return f.read()


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def journal_for(checkpoint, torn, salt=0x1234567):
    """The journal a session leaves that took checkpoint to torn in place."""
    length = len(checkpoint)
    pages = (length + PAGE - 1) // PAGE
    sampled = range(pages) if pages <= 16 else [k * (pages - 1) // 15 for k in range(16)]
    crc = 0
    for index in sampled:
        crc = zlib.crc32(checkpoint[index * PAGE:min(length, (index + 1) * PAGE)], crc)
    header = b"TVJRNL2\n" + struct.pack("<IIqI", PAGE, salt, length, crc) + bytes(16)
    header += struct.pack("<I", zlib.crc32(header))
    entries = b""
    for position in range(0, length, PAGE):
        image = checkpoint[position:position + PAGE]
        if torn[position:position + len(image)] == image:
            continue
        head = struct.pack("<qI", position, len(image))
        check = zlib.crc32(image, zlib.crc32(head, zlib.crc32(struct.pack("<I", salt))))
        entries += head + struct.pack("<I", check) + image
    return header + entries


def replace(records):
    """put lines that replace records, each with its yes."""
    lines = []
    for record in records:
        lines += ["put " + record, "y"]
    return lines


def session(*lines):
    return "\n".join(lines) + "\nquit\n"


def main():
    program, data_dir = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp()
    try:
        os.chmod(work, 0o755)
        shutil.copy(program, os.path.join(work, "tessaravault"))
        for name in os.listdir(data_dir):
            shutil.copy(os.path.join(data_dir, name), work)
        os.chdir(work)
        cases(os.geteuid() == 0)
    finally:
        os.chdir("/")
        shutil.rmtree(work, ignore_errors=True)


def cases(root):
    # C: three pages and more; T: every record rewritten and more added.
    run([], session("new c.zoz", "md a", "cd \\a",
                    *["put %d %s" % (i, ("v%d-" % i) * 20) for i in range(400)]))
    checkpoint = read("c.zoz")
    shutil.copy("c.zoz", "t.zoz")
    run([], session("open t.zoz", "cd \\a",
                    *replace(("%d %s" % (i, ("w%d+" % i) * 20) for i in range(0, 400, 7))),
                    *["put x%d new" % i for i in range(200)]))
    torn = read("t.zoz")
    assert len(torn) >= len(checkpoint) and torn[:len(checkpoint)] != checkpoint
    journal = journal_for(checkpoint, torn)
    os.rename("c.zoz", "b.zoz")
    status, checkpoint_dump = run(["--dump", "b.zoz"])
    assert status == 0, checkpoint_dump

    def crash(name="b.zoz"):
        write(name, torn)
        write(name + "-journal", journal)

    # The crash itself, opened by its owner: back as the checkpoint.
    crash()
    status, out = run([], session("open b.zoz"))
    if "back as its last checkpoint" not in out or read("b.zoz") != checkpoint:
        fail("the owner's open did not roll the crash back:\n" + out)

    # --dump, --json and --check only read: they show the checkpoint and
    # write nothing, even where they could.
    crash()
    for args in (["--dump", "b.zoz"], ["--json", "b.zoz"], ["--check", "b.zoz"]):
        status, out = run(args)
        if status != 0 or read("b.zoz") != torn or read("b.zoz-journal") != journal:
            fail("%s wrote to the crashed container (status %d):\n%s" % (args[0], status, out))
        if args[0] == "--dump" and checkpoint_dump not in out:
            fail("--dump of the crash does not show its checkpoint:\n" + out[:2000])
        if args[0] == "--check" and "as that checkpoint left it" not in out:
            fail("--check does not say what it checked:\n" + out)

    # Another container copied over the crashed one: the stale journal is
    # kept aside, never applied, and the copy is what opens.
    crash()
    run([], session("new o.zoz", "md other", "put 1 one"))
    shutil.copy("o.zoz", "b.zoz")
    other = read("o.zoz")
    status, out = run([], session("open b.zoz"))
    if "kept as b.zoz-journal.unmatched-1" not in out:
        fail("a stale journal was not kept aside:\n" + out)
    if read("b.zoz-journal.unmatched-1") != journal or os.path.exists("b.zoz-journal"):
        fail("the stale journal is not where it was said to be")
    if run(["--dump", "b.zoz"])[1] != run(["--dump", "o.zoz"])[1].replace("o.zoz", "b.zoz"):
        fail("the stale journal was applied to the copy")
    os.remove("b.zoz-journal.unmatched-1")

    # A link, a FIFO or a directory at the journal's name, before the open:
    # never followed, never waited on, not applied; the container opens for
    # reading only.
    for kind in ("link", "fifo", "directory"):
        write("b.zoz", checkpoint)
        if kind == "link":
            os.symlink("target", "b.zoz-journal")
        elif kind == "fifo":
            os.mkfifo("b.zoz-journal")
        else:
            os.mkdir("b.zoz-journal")
        status, out = run([], session("open b.zoz", "cd \\a", "put 1 changed", "y"))
        if "is not a regular file" not in out or "reading only" not in out:
            fail("%s at the journal's name: no refusal:\n%s" % (kind, out))
        if read("b.zoz") != checkpoint or os.path.exists("target"):
            fail("%s at the journal's name: something was written" % kind)
        for args in (["--dump", "b.zoz"], ["--json", "b.zoz"], ["--check", "b.zoz"]):
            run(args)  # a hang fails the test
        if kind == "directory":
            os.rmdir("b.zoz-journal")
        else:
            os.remove("b.zoz-journal")

    # Planted after the open, before the journal is made: the session's
    # changes fail as a write does, nothing goes through the name, and the
    # container stays as its last checkpoint left it.
    for kind in ("link", "fifo"):
        write("b.zoz", checkpoint)
        os.mkfifo("in")
        holder = subprocess.Popen(["./tessaravault", "b.zoz"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if kind == "link":
            os.symlink("target", "b.zoz-journal")
        else:
            os.mkfifo("b.zoz-journal")
        try:
            out, _ = holder.communicate(
                session("cd \\a", *replace("%d %s" % (i, "z" * 90) for i in range(0, 400, 3))).encode(),
                timeout=LIMIT)
        except subprocess.TimeoutExpired:
            holder.kill()
            fail("%s planted after the open: the program hung" % kind)
        if os.path.exists("target") or read("b.zoz") != checkpoint:
            fail("%s planted after the open: written through:\n%s" % (kind, out.decode()))
        os.remove("b.zoz-journal")
        os.remove("in")

    # The journal has the container's permission bits, whatever the umask
    # (and, made by root, the container's owner).
    owners = [(0o600, 0o022, None), (0o640, 0o077, None)]
    if root:
        owners.append((0o600, 0o022, pwd.getpwnam("nobody")))
    for mode, umask, owner in owners:
        write("b.zoz", checkpoint)
        os.chmod("b.zoz", mode)
        if owner is not None:
            os.chown("b.zoz", owner.pw_uid, owner.pw_gid)
        old = os.umask(umask)
        holder = subprocess.Popen(["./tessaravault", "b.zoz"], stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.umask(old)
        holder.stdin.write(("cd \\a\n" + "".join(line + "\n" for line in replace(
            "%d %s" % (i, "y" * 90) for i in range(0, 400, 3)))).encode())
        holder.stdin.flush()
        seen = None
        for _ in range(500):
            if os.path.exists("b.zoz-journal"):
                seen = os.stat("b.zoz-journal")
                break
            subprocess.run(["sleep", "0.01"])
        holder.stdin.write(b"quit\n")
        holder.stdin.close()
        holder.wait(timeout=LIMIT)
        if seen is None or stat.S_IMODE(seen.st_mode) != mode:
            fail("a journal beside a %o container has mode %s"
                 % (mode, oct(stat.S_IMODE(seen.st_mode)) if seen else "none"))
        if owner is not None and seen.st_uid != owner.pw_uid:
            fail("root's journal beside another user's container is not that user's")
        os.chown("b.zoz", 0, 0)

    if not root:
        print("not root: the cases with another user are skipped")
        sys.exit(77)
    nobody = pwd.getpwnam("nobody")

    # A 48-byte journal written by another user (a checkpoint length that
    # would cut the file): never applied, never removed, and the container
    # opens for reading only.
    os.chmod(".", 0o1777)
    write("b.zoz", checkpoint)
    os.chmod("b.zoz", 0o644)
    write("b.zoz-journal", journal[:48])
    os.chown("b.zoz-journal", nobody.pw_uid, nobody.pw_gid)
    for _ in range(2):
        status, out = run([], session("open b.zoz", "cd \\a", "put 1 changed", "y"))
        if "belongs to another user: not applied" not in out:
            fail("another user's journal was not refused:\n" + out)
        if "reading only" not in out or read("b.zoz") != checkpoint:
            fail("another user's journal: the container was written:\n" + out)
        if read("b.zoz-journal") != journal[:48]:
            fail("another user's journal was changed or removed")
    os.remove("b.zoz-journal")
    os.chmod(".", 0o755)

    # A crashed container opened by a user who may not write it: shown as
    # its last checkpoint, nothing written.
    crash()
    os.chmod("b.zoz", 0o644)
    os.chmod("b.zoz-journal", 0o644)
    status, out = run(["--dump", "b.zoz"], user=nobody)
    if status != 0 or checkpoint_dump not in out:
        fail("a reader's --dump of the crash is not its checkpoint (status %d):\n%s"
             % (status, out[:2000]))
    status, out = run([], session("open b.zoz", "cd \\a", "type 1"), user=nobody)
    if "shown as its last checkpoint" not in out or ("v1-" * 20) not in out:
        fail("a reader's open of the crash does not show its checkpoint:\n" + out[-2000:])
    if read("b.zoz") != torn or read("b.zoz-journal") != journal:
        fail("a reader changed the crashed container or its journal")

    # A user who may write the crashed container but not read its journal:
    # nothing is applied, and the container opens for reading only.
    os.chmod("b.zoz", 0o666)
    os.chmod("b.zoz-journal", 0o600)
    status, out = run([], session("open b.zoz", "cd \\a", "put 1 changed", "y"), user=nobody)
    if "cannot be read: not applied" not in out or "reading only" not in out:
        fail("an unreadable journal was not refused:\n" + out)
    if read("b.zoz") != torn or read("b.zoz-journal") != journal:
        fail("an unreadable journal: the container or the journal changed")


if __name__ == "__main__":
    main()

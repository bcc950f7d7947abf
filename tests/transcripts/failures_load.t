# A value file that cannot be read (missing, a directory) stores nothing:
# not its name in its place, not the other values, not over the record
# that was there.  The line fails and says why, in English; so does a
# #include: word of put, and one of an assignment line.
args: -q v.zoz
status: 1
setup: printf 'new v.zoz\nmd a -&=2\nput 1 old one\nquit\n' | "$PROGRAM_DIR/tessaravault" > /dev/null
setup: mkdir adir
setup: printf 'fine' > ok.txt
--- input
load 2 missing.txt
load 3 adir
load 1 ok.txt missing.txt
put 4 x #include:missing.txt
5=#include:adir y
dir
1
load 6 ok.txt
6
--- output
Cannot read missing.txt: nothing is stored.
Cannot read adir: nothing is stored.
Cannot read missing.txt: nothing is stored.
Cannot read missing.txt: nothing is stored.
Cannot read adir: nothing is stored.
1              6
old
one
fine
--- stderr
line 1: load 2 missing.txt: Cannot read missing.txt: nothing is stored.
line 2: load 3 adir: Cannot read adir: nothing is stored.
line 3: load 1 ok.txt missing.txt: Cannot read missing.txt: nothing is stored.
line 4: put 4 x #include:missing.txt: Cannot read missing.txt: nothing is stored.
line 5: 5=#include:adir y: Cannot read adir: nothing is stored.

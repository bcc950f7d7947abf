# An open that fails (no such file, a directory, a file that is no
# container, a damaged head) is a failure: the status is 1 and, with -q,
# the messages go to standard error too.  The container open before stays
# open, the failure says which, and the next lines go to it; a script ends
# at the failed open.  With no container open nothing stays open.
args: -q docs
status: 1
setup: cp "$SOURCE_DIR/tests/store/fixtures/format3.zoz" docs.zoz
setup: head -c 40 "$SOURCE_DIR/tests/store/fixtures/format3.zoz" > cut.zoz
setup: mkdir adir
setup: printf 'Some words, in a line of text.\n' > notes.txt
setup: printf 'open nothere\necho never\n' > opens.vor
--- input
open nothere
open adir
open notes.txt
open cut
stat
run opens.vor
close
open nothere
echo end
--- output
Cannot find nothere (also tried .zoz and .voz).
docs.zoz stays open.
Cannot find adir (also tried .zoz and .voz).
docs.zoz stays open.
notes.txt
looks like a text file, not a container.
docs.zoz stays open.
Read error, bad header or wrong password.
docs.zoz stays open.
[docs.zoz V2.0]  222  records:1  entries:2  top:1  2010-06-15 13:45:30
File Path : docs.zoz   ID = 3
Cannot find nothere (also tried .zoz and .voz).
docs.zoz stays open.
Cannot find nothere (also tried .zoz and .voz).
end
--- stderr
line 1: open nothere: Cannot find nothere (also tried .zoz and .voz). docs.zoz stays open.
line 2: open adir: Cannot find adir (also tried .zoz and .voz). docs.zoz stays open.
line 3: open notes.txt: looks like a text file, not a container. docs.zoz stays open.
line 4: open cut: Read error, bad header or wrong password. docs.zoz stays open.
opens.vor:1: open nothere: Cannot find nothere (also tried .zoz and .voz). docs.zoz stays open.
line 8: open nothere: Cannot find nothere (also tried .zoz and .voz).

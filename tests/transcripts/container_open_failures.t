# Files that do not open as containers: a missing name (after ".zoz" and
# ".voz"), a file of another kind (named by the pattern file), a damaged
# head; the container that was open stays open, and each failure says so
# (the status is 1).
status: 1
setup: cp "$SOURCE_DIR/tests/store/fixtures/format3.zoz" docs.zoz
setup: printf 'PK\003\004rest of a zip' > archive.zip
setup: printf '%%PDF-1.4 a document' > paper.pdf
setup: printf 'Some words, in a line of text.\n' > notes.txt
setup: head -c 40 "$SOURCE_DIR/tests/store/fixtures/format3.zoz" > cut.zoz
--- input
open docs
open nothere
open archive.zip
open paper.pdf
open notes.txt
open cut
stat
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
open docs
[docs.zoz V2.0]  222  records:1  entries:2  top:1  2010-06-15 13:45:30
\>open nothere
Cannot find nothere (also tried .zoz and .voz).
docs.zoz stays open.
\>open archive.zip
archive.zip
is a ZIP archive (or packed as one, like .docx or .jar), not a container.
docs.zoz stays open.
\>open paper.pdf
paper.pdf
is a PDF document, not a container.
docs.zoz stays open.
\>open notes.txt
notes.txt
looks like a text file, not a container.
docs.zoz stays open.
\>open cut
Read error, bad header or wrong password.
docs.zoz stays open.
\>stat
[docs.zoz V2.0]  222  records:1  entries:2  top:1  2010-06-15 13:45:30
File Path : docs.zoz   ID = 3
\>quit

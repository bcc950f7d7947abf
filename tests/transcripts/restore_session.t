# restore brings back what this session deleted, also in the second of the
# container's last close (a piped run is that quick), and never what was
# deleted before the container was opened, in format 0 too.  The first run
# is the README's restore example piped after its first example.
setup: printf 'new books.zoz\nmd novels 2\nput 1 Emma Austen\n2=Dracula Stoker\nquit\n' | "$PROGRAM_DIR/tessaravault" >/dev/null
args: books
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
cd \
md poems
md odes
cd odes
cd ...
ren poems verse
move verse\odes novels
rd novels\odes
restore novels
close
new s.zoz
md a
md b
cd \
md c
close
open s
rd \a\b
restore \a
cd \
rd a
close
open s
restore
new z.zoz -v=0
md a
md b
cd \
rd a
close
open z
restore
md x
cd \
rd x
restore
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
[books.zoz V2.0]  269  records:2  entries:1  top:1  <stamp>
\novels  records: 2  bytes: 195  children: 0  <stamp>
\novels>cd \
\>md poems
\poems>md odes
\poems>cd odes
\poems\odes  records: 0  bytes: 0  children: 0  <stamp>
\poems\odes>cd ...
\>ren poems verse
\>move verse\odes novels
\>rd novels\odes
\>restore novels
Restored entry: odes
\>close
new s.zoz
[s.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>md a
\a>md b
\a>cd \
\>md c
\c>close
open s
[s.zoz V2.0]  222  records:0  entries:3  top:2  <stamp>
\c  records: 0  bytes: 0  children: 0  <stamp>
\c>rd \a\b
\c>restore \a
Restored entry: b
\c>cd \
\>rd a
\>close
open s
[s.zoz V2.0]  74  records:0  entries:1  top:1  <stamp>
\>restore
Restored entry: < None >
\>new z.zoz -v=0
[z.zoz V1.1]  records:0  entries:0  top:0
\>md a
\a>md b
\a>cd \
\>rd a
\>close
open z
[z.zoz V1.1]  records:0  entries:0  top:0
\>restore
Restored entry: < None >
\>md x
\x>cd \
\>rd x
\>restore
Restored entry: x
\>quit

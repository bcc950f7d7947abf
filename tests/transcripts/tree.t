# The drawn tree: branches and corners in ASCII in batch, counts, a
# protected entry drawn without what lies below it, a start below the top
# level, and a path that is no entry.
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
new t.zoz
md books
md novels
cd \books
md poems
cd \
md music
md 乐曲
cd \books\novels
1=Dune
2=Emma
cd \music
pass
pw
cd \
tree
tree books
cd books
tree
tree nothere
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
new t.zoz
[t.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>md books
\books>md novels
\books>cd \books
\books  records: 0  bytes: 74  children: 1  <stamp>
\books>md poems
\books>cd \
\>md music
\music>md 乐曲
\music>cd \books\novels
\books\novels  records: 0  bytes: 0  children: 0  <stamp>
\books\novels>1=Dune
\books\novels>2=Emma
\books\novels>cd \music
\music  records: 0  bytes: 74  children: 1  <stamp>
\music>pass
  ** A password is a lock inside the program, not encryption: anyone with the
     file can read its records and open the entry without it.  For secrecy
     keep the container on an encrypted disk, or encrypt the file itself.
music Password:**
\music>cd \
\>tree
\
|-- books  records: 0  children: 2
|   |-- novels  records: 2  children: 0
|   `-- poems  records: 0  children: 0
`-- music  records: 0  children: 1  (password)
\>tree books
\books
|-- novels  records: 2  children: 0
`-- poems  records: 0  children: 0
\>cd books
\books  records: 0  bytes: 148  children: 2  <stamp>
\books>tree
\books
|-- novels  records: 2  children: 0
`-- poems  records: 0  children: 0
\books>tree nothere
nothere
No such entry.
\books>

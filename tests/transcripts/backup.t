# backup writes the open container as a script; run again it makes the
# same entries and records, a protected entry whose password was given
# with its records and without its password.
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
new b.zoz
md books
1=Dune
2=Emma
cd \
md safe
7=secret
pass
pw
cd \
backup
backup copy.vor
pw
backup nodir/copy.vor
close
run copy.vor
y
tree
type \safe\7
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
new b.zoz
[b.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>md books
\books>1=Dune
\books>2=Emma
\books>cd \
\>md safe
\safe>7=secret
\safe>pass
  ** A password is a lock inside the program, not encryption: anyone with the
     file can read its records and open the entry without it.  For secrecy
     keep the container on an encrypted disk, or encrypt the file itself.
safe Password:**
\safe>cd \
\>backup
  ** Usage: backup <script file>
\>backup copy.vor
safe Password:**
\>backup nodir/copy.vor
Cannot open the output file nodir/copy.vor.
\>close
run copy.vor
b.zoz exists. Overwrite it? (y/n/Esc) y
[b.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>tree
\
|-- books  records: 2  children: 0
`-- safe  records: 1  children: 0
\>type \safe\7
secret
\>

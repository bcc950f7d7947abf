# Renaming, deleting, restoring and moving entries, the refusals that keep
# the tree whole, and copying a record's values; the prompt follows a
# rename of the current entry or of an entry above it.
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
new e.zoz
md a
cd \
md b
cd \
md c
cd \a
md inner
put 1 in-a
cd \
dir -d
ren a A
ren b c
ren b bad/name
ren b bee
move \c \a
move \a \a\c
move \a \a
move \a\inner \
cd \a
rd \a
move \a \bee
cd \
rd \bee
dir -t
restore
restore
dir -d
copy \a\1 \bee
copy \a\1 \bee\7
type \bee\1
type \bee\7
cd \bee
ren \bee bea
md \bea\in
cd \bea\in
ren \bea b2
cd \
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
new e.zoz
[e.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>md a
\a>cd \
\>md b
\b>cd \
\>md c
\c>cd \a
\a  records: 0  bytes: 0  children: 0  <stamp>
\a>md inner
\a>put 1 in-a
\a>cd \
\>dir -d
  \a  records: 1  bytes: 186  children: 1  <stamp>
  \b  records: 0  bytes: 0  children: 0  <stamp>
  \c  records: 0  bytes: 0  children: 0  <stamp>
\>ren a A
A
That key or name is already in use.
\>ren b c
c
That key or name is already in use.
\>ren b bad/name
bad/name
Invalid name or path.
\>ren b bee
\>move \c \a
\>move \a \a\c
  ** Cannot move into its own subtree, or out of or into a protected entry.
\>move \a \a
  ** An entry cannot be moved onto itself.
\>move \a\inner \
\>cd \a
\a  records: 1  bytes: 186  children: 1  <stamp>
\a>rd \a
Not possible for the current entry or an entry that holds it.
\a>move \a \bee
  ** Not possible for the current entry or an entry that holds it.
\a>cd \
\>rd \bee
\>dir -t
  \a  records: 1  bytes: 186  children: 1  <stamp>
1              4
  \a\c  records: 0  bytes: 0  children: 0  <stamp>
  \inner  records: 0  bytes: 0  children: 0  <stamp>
\>restore
Restored entry: bee
\>restore
Restored entry: < None >
\>dir -d
  \a  records: 1  bytes: 186  children: 1  <stamp>
  \bee  records: 0  bytes: 0  children: 0  <stamp>
  \inner  records: 0  bytes: 0  children: 0  <stamp>
\>copy \a\1 \bee
\>copy \a\1 \bee\7
\>type \bee\1
in-a
\>type \bee\7
in-a
\>cd \bee
\bee  records: 2  bytes: 116  children: 0  <stamp>
\bee>ren \bee bea
\bea>md \bea\in
\bea>cd \bea\in
\bea\in  records: 0  bytes: 0  children: 0  <stamp>
\bea\in>ren \bea b2
\b2\in>cd \
\>quit

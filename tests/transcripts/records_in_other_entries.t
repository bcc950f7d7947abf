# Record lines that name other entries, one after another, then commands
# on those entries: each sees what the lines stored, and the container
# opened again holds it all.
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
new k.zoz
md a
cd \
md b
cd \
\a\1=one
\b\1=two
\a\2=three
del \b\1
\b\3=four
ren b c
type \c\3
\a\4=five
rd a
dir
\c\5=six
move c \
cd c
dir
close
open k.zoz
dir c
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
new k.zoz
[k.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>md a
\a>cd \
\>md b
\b>cd \
\>\a\1=one
\>\b\1=two
\>\a\2=three
\>del \b\1
\>\b\3=four
\>ren b c
\>type \c\3
four
\>\a\4=five
\>rd a
\>dir
  \c  records: 1  bytes: 112  children: 0  <stamp>
\>\c\5=six
\>move c \
\>cd c
\c  records: 2  bytes: 115  children: 0  <stamp>
\c>dir
3              4
5              3
\c>close
open k.zoz
[k.zoz V2.0]  189  records:2  entries:1  top:1  <stamp>
\c  records: 2  bytes: 115  children: 0  <stamp>
\c>dir c
c
No such entry.
\c>

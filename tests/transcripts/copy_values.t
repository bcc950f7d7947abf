# A copy writes every value of the record it makes: into the slot of a
# deleted record, or over a live record, the values beyond the source's
# come out empty (nothing of the record there before stays); into an entry
# of fewer values the copy stores what fits and fails, naming the rest.
status: 1
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
new c.zoz
md one 1
put 1 x
md \three 3
put \three\5 secretA secretB secretC
del \three\5
copy \one\1 \three\9
type \three\9
put \three\7 a b c
copy \one\1 \three\7
y
type \three\7
undel \three
put \three\8 p q
copy \three\8 \one
type \one\8
copy \three\9 \one\2
type \one\2
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
new c.zoz
[c.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>md one 1
\one>put 1 x
\one>md \three 3
\one>put \three\5 secretA secretB secretC
\one>del \three\5
\one>copy \one\1 \three\9
\one>type \three\9
x
\one>put \three\7 a b c
\one>copy \one\1 \three\7
Record 7 exists. Replace it? (y/n/Esc, a = all) y
\one>type \three\7
x
\one>undel \three
< None >
\one>put \three\8 p q
\one>copy \three\8 \one
Not copied, the record holds 1 value: value 2 of the source
\one>type \one\8
p
\one>copy \three\9 \one\2
\one>type \one\2
x
\one>quit

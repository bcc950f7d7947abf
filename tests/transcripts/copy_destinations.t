# A copy whose destination takes no record says what is wrong, though the
# source exists: the top level (named, or as the place of a key when no
# entry is current), the record itself (no question asked), a key beyond
# 32 bits.  An entry that does not exist is reported as such.
status: 1
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
new c.zoz
md a
put 1 x
cd \
md b
cd \
copy \a\1 \
copy \a\1 5
copy \a\1 \5
copy \a\1 \a
copy \a\1 \A\1
copy \a\1 \b\2147483648
copy \a\99999999999 \b
copy \a\1 \nope
copy \a\2 \
copy \a\1 \b
dir \b
cd a
copy 1 .
copy 1 2
dir
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
new c.zoz
[c.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>md a
\a>put 1 x
\a>cd \
\>md b
\b>cd \
\>copy \a\1 \
  ** The top level holds no records: copy to an entry, or to a record of one.
\>copy \a\1 5
  ** The top level holds no records: copy to an entry, or to a record of one.
\>copy \a\1 \5
  ** The top level holds no records: copy to an entry, or to a record of one.
\>copy \a\1 \a
  ** A record cannot be copied onto itself.
\>copy \a\1 \A\1
  ** A record cannot be copied onto itself.
\>copy \a\1 \b\2147483648
  ** A record key is a whole number from -2147483648 to 2147483647.
\>copy \a\99999999999 \b
  ** A record key is a whole number from -2147483648 to 2147483647.
\>copy \a\1 \nope
\nope
No such entry.
\>copy \a\2 \
Record 2 not found.
\>copy \a\1 \b
\>dir \b
1              1
\>cd a
\a  records: 1  bytes: 109  children: 0  <stamp>
\a>copy 1 .
  ** A record cannot be copied onto itself.
\a>copy 1 2
\a>dir
1              1
2              1
\a>quit

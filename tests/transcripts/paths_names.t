# A run of separators in a path counts as one, so md checks the name where
# it makes the entry and cd finds it spelt either way; names longer than
# the format keeps are cut before a two-byte character, and every lookup
# cuts a typed name as md does.
input: escapes
status: 1
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
new p.zoz
md a
md x
md x\\\\y
md x\\\\y
md X\\\\\\\\Y
cd \\
md \\\\a
md //A
md \\a\\\\b
cd \\\\a//b
cd ..\\\\\\\\
cd \\\\a\\\\\\\\x\\\\\\\\y
cd \\
rd \\\\a\\\\x\\\\\\\\y
restore \\a\\\\x
cd \\
md abcdefghijklmnopqrstuvwxyz
cd \\
md abcdefghijklmnopqrstuvwxyz
cd \\abcdefghijklmnopqrstuvwxyz
cd \\
ren abcdefghijklmnopqrsXYZ other
ren a abcdefghijklmnopqrstuvwxyz
ren other abcdefghijklmnopqrs-too-long
md \\\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5\xCA\xAE
cd \\
md \xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5\xB0\xA1
cd \xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5\xCA\xAE
cd \\
dir -t
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
new p.zoz
[p.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>md a
\a>md x
\a>md x\\y
\a>md x\\y
x\\y
An entry of that name exists already.
\a>md X\\\\Y
X\\\\Y
An entry of that name exists already.
\a>cd \
\>md \\a
\\a
An entry of that name exists already.
\>md //A
//A
An entry of that name exists already.
\>md \a\\b
\a\b>cd \\a//b
\a\b  records: 0  bytes: 0  children: 0  <stamp>
\a\b>cd ..\\\\
\a  records: 0  bytes: 148  children: 2  <stamp>
\a>cd \\a\\\\x\\\\y
\a\x\y  records: 0  bytes: 0  children: 0  <stamp>
\a\x\y>cd \
\>rd \\a\\x\\\\y
\>restore \a\\x
Restored entry: y
\>cd \
\>md abcdefghijklmnopqrstuvwxyz
\abcdefghijklmnopqrs>cd \
\>md abcdefghijklmnopqrstuvwxyz
abcdefghijklmnopqrstuvwxyz
An entry of that name exists already.
\>cd \abcdefghijklmnopqrstuvwxyz
\abcdefghijklmnopqrs  records: 0  bytes: 0  children: 0  <stamp>
\abcdefghijklmnopqrs>cd \
\>ren abcdefghijklmnopqrsXYZ other
\>ren a abcdefghijklmnopqrstuvwxyz
\>ren other abcdefghijklmnopqrs-too-long
abcdefghijklmnopqrs-too-long
That key or name is already in use.
\>md \一二三四五六七八九十
\一二三四五六七八九>cd \
\>md 一二三四五六七八九啊
一二三四五六七八九啊
An entry of that name exists already.
\>cd 一二三四五六七八九十
\一二三四五六七八九  records: 0  bytes: 0  children: 0  <stamp>
\一二三四五六七八九>cd \
\>dir -t
  \abcdefghijklmnopqrs  records: 0  bytes: 148  children: 2  <stamp>
  \abcdefghijklmnopqrs\x  records: 0  bytes: 74  children: 1  <stamp>
  \abcdefghijklmnopqrs\x\y  records: 0  bytes: 0  children: 0  <stamp>
  \abcdefghijklmnopqrs\b  records: 0  bytes: 0  children: 0  <stamp>
  \other  records: 0  bytes: 0  children: 0  <stamp>
  \一二三四五六七八九  records: 0  bytes: 0  children: 0  <stamp>
\>quit

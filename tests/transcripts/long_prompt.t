# A prompt of 80 characters or more: a terminal's cursor wraps to the next
# row, where the typed line shows in the rest of that row; the batch row does
# not wrap, and the typed line shows after the prompt all the same.  The
# prompts here are 79 (the field is the one cell left in the row, as at a
# terminal), 80 and 100 characters long.
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
new deep.zoz
md aaaaaaaaaaaaaaaaaaa
md bbbbbbbbbbbbbbbbbbb
cd bbbbbbbbbbbbbbbbbbb
md ccccccccccccccccccc
cd ccccccccccccccccccc
md ddddddddddddddddd
md dddddddddddddddddd
cd ddddddddddddddddd
echo seventy-nine
cd \aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb\ccccccccccccccccccc\dddddddddddddddddd
echo eighty
md eeeeeeeeeeeeeeeeeee
cd eeeeeeeeeeeeeeeeeee
echo one hundred
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
new deep.zoz
[deep.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>md aaaaaaaaaaaaaaaaaaa
\aaaaaaaaaaaaaaaaaaa>md bbbbbbbbbbbbbbbbbbb
\aaaaaaaaaaaaaaaaaaa>cd bbbbbbbbbbbbbbbbbbb
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb  records: 0  bytes: 0  children: 0  <stamp>
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb>md ccccccccccccccccccc
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb>cd ccccccccccccccccccc
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb\ccccccccccccccccccc  records: 0  bytes: 0  children: 0  <stamp>
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb\ccccccccccccccccccc>md ddddddddddddddddd
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb\ccccccccccccccccccc>md dddddddddddddddddd
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb\ccccccccccccccccccc>cd ddddddddddddddddd
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb\ccccccccccccccccccc\ddddddddddddddddd  records: 0  bytes: 0  children: 0  <stamp>
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb\ccccccccccccccccccc\ddddddddddddddddd>echo seventy-nine
seventy-nine
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb\ccccccccccccccccccc\ddddddddddddddddd>cd \aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb\ccccccccccccccccccc\dddddddddddddddddd
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb\ccccccccccccccccccc\dddddddddddddddddd  records: 0  bytes: 0  children: 0  <stamp>
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb\ccccccccccccccccccc\dddddddddddddddddd>echo eighty
eighty
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb\ccccccccccccccccccc\dddddddddddddddddd>md eeeeeeeeeeeeeeeeeee
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb\ccccccccccccccccccc\dddddddddddddddddd>cd eeeeeeeeeeeeeeeeeee
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb\ccccccccccccccccccc\dddddddddddddddddd\eeeeeeeeeeeeeeeeeee  records: 0  bytes: 0  children: 0  <stamp>
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb\ccccccccccccccccccc\dddddddddddddddddd\eeeeeeeeeeeeeeeeeee>echo one hundred
one hundred
\aaaaaaaaaaaaaaaaaaa\bbbbbbbbbbbbbbbbbbb\ccccccccccccccccccc\dddddddddddddddddd\eeeeeeeeeeeeeeeeeee>quit

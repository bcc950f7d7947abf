# From a pipe a question takes the next whole line as its answer: y, yes,
# n, no (a, all where offered) in any letter case.  Any other line is no
# answer: the question is refused, its command changes nothing and fails,
# and that line runs as the next command.  The end of the input refuses
# too.  keep.zoz survives a refused overwrite.
args: -q
status: 1
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
setup: printf 'new keep.zoz\nmd stock\nput 1 kept\nquit\n' | "$PROGRAM_DIR/tessaravault" -q > /dev/null
--- input
new keep.zoz
md stock
open keep.zoz
type \stock\1
cd \stock
1=again
YES
1=third
 no
1=fourth
2=two
type 1
type 2
1=last
--- output
keep.zoz exists. Overwrite it? (y/n/Esc)
No answer: line 2 (md stock) is no y or n; it runs as the next command.
  ** No container is open (use open or new).
[keep.zoz V2.0]  186  records:1  entries:1  top:1  <stamp>
\stock  records: 1  bytes: 112  children: 0  <stamp>
kept
\stock  records: 1  bytes: 112  children: 0  <stamp>
Record 1 exists. Replace it? (y/n/Esc, a = all)
Record 1 exists. Replace it? (y/n/Esc, a = all)
Record 1 exists. Replace it? (y/n/Esc, a = all)
No answer: line 11 (2=two) is no y, n or a; it runs as the next command.
again
two
Record 1 exists. Replace it? (y/n/Esc, a = all)
No answer: the input has ended.
--- stderr
line 1: new keep.zoz: No answer: line 2 (md stock) is no y or n; it runs as the next command.
line 2: md stock: No container is open (use open or new).
line 10: 1=fourth: No answer: line 11 (2=two) is no y, n or a; it runs as the next command.
line 14: 1=last: No answer: the input has ended.

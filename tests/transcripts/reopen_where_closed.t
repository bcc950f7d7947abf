# A container reopens in the entry that was current when it was closed, and
# at the top level when it was closed there, also when nothing else changed.
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
new box.zoz
md a
md b
cd b
close
open box
cd \
close
open box
cd a
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
new box.zoz
[box.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>md a
\a>md b
\a>cd b
\a\b  records: 0  bytes: 0  children: 0  <stamp>
\a\b>close
open box
[box.zoz V2.0]  148  records:0  entries:2  top:1  <stamp>
\a\b  records: 0  bytes: 0  children: 0  <stamp>
\a\b>cd \
\>close
open box
[box.zoz V2.0]  148  records:0  entries:2  top:1  <stamp>
\>cd a
\a  records: 0  bytes: 74  children: 1  <stamp>
\a>quit

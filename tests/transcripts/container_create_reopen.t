# A new container: its status line, its path line, the waste limit set and
# kept across close and reopen, the prompt at the top level.
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
new box.zoz
stat
waste
waste 2000
close
stat
open box
waste
new0 small.zoz
stat
new -v=1 one.zoz
stat
open box.zoz
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
new box.zoz
[box.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>stat
[box.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
File Path : box.zoz   ID = 3
\>waste
Waste Limit : 10240
\>waste 2000
\>close
stat
  ** No container is open (use open or new).
open box
[box.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>waste
Waste Limit : 2000
\>new0 small.zoz
[small.zoz V1.1]  records:0  entries:0  top:0
\>stat
[small.zoz V1.1]  records:0  entries:0  top:0
File Path : small.zoz   ID = 0
\>new -v=1 one.zoz
[one.zoz V1.2]  records:0  entries:0  top:0
\>stat
[one.zoz V1.2]  records:0  entries:0  top:0
File Path : one.zoz   ID = 1
\>open box.zoz
[box.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>quit

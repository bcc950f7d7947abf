# The rebuild: by command, shrinking a container whose records were
# deleted; the waste limit comes back to 10240 and the user is at the top.
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
new w.zoz
md box
put 1 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
put 2 bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
put 3 cccccccccccccccccccccccccccccccccccccccccccccccccc
del 2
waste 100
stat
rebuild
waste
dir -t
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
new w.zoz
[w.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>md box
\box>put 1 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
\box>put 2 bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
\box>put 3 cccccccccccccccccccccccccccccccccccccccccccccccccc
\box>del 2
\box>waste 100
\box>stat
[w.zoz V2.0]  282  records:2  entries:1  top:1  <stamp>
\box  records: 2  bytes: 208  children: 0  <stamp>
File Path : w.zoz   ID = 3
\box>rebuild
        Rebuild ...
[w.zoz V2.0]  282  records:2  entries:1  top:1  <stamp>
\>waste
Waste Limit : 10240
\>dir -t
  \box  records: 2  bytes: 208  children: 0  <stamp>
1              50
3              50
\>quit

# Deleting records and bringing them back, giving one a new key, and the
# storage line of an entry.
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
new c.zoz -v=0
md box
put 1 one
put 2 two
put 3 three
del 2
del 2
undel
del 1
del 3
put 3 new-three
revive
y
n
rekey 3 1
rekey 3 9
rekey 4 5
space
dir
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
new c.zoz -v=0
[c.zoz V1.1]  records:0  entries:0  top:0
\>md box
\box>put 1 one
\box>put 2 two
\box>put 3 three
\box>del 2
\box>del 2
Record 2 not found.
\box>undel
Record 2 revived.
\box>del 1
\box>del 3
\box>put 3 new-three
\box>revive
reuse 1 ? [y/n/Esc/all]y
Record 1 revived.
Record 3 exists. Replace it? (y/n/Esc, a = all) n
\box>rekey 3 1
That key or name is already in use.
\box>rekey 3 9
\box>rekey 4 5
Record 4 not found.
\box>space
  \box    <stamp>
  records: 3  bytes: 155  DAU:1(tm)  Pre-alloc:8
\box>dir
1              3              <stamp>
2              3              <stamp>
9              9              <stamp>
\box>quit

# A number outside what its command holds is refused with the usage and
# changes nothing, never cut to its low bits: md's width, pre-allocation
# and time flag (0 to 255 each), the waste limit (0 to 65535), the format
# of new (0 to 3), the values of dir's options, and record keys (32 bits:
# the range is said).  The ends of each range still work.
status: 1
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
new n.zoz -v=65539
new n.zoz -v=-1
new n.zoz
md x 300
md x 1 300
md x -n=300
md x -&=-1
md x -y=256
md x 4294967297
md x -&=128
md y 3 255
space \y
md \z 0 0 -y=0
space \z
waste 70000
waste -1
waste 65535
waste
dir -n=70000
dir -d=0
put \y\2147483648 big
put \y\-2147483649 big
\y\99999999999=big
put \y\2147483647 max
put \y\-2147483648 min
rekey \y\2147483647 4294967296
rekey \y\2147483647 1
dir \y
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
new n.zoz -v=65539
  ** Usage: new <file> [-v=<format 0-3>]   (new: format 3, new0: format 0)
new n.zoz -v=-1
  ** Usage: new <file> [-v=<format 0-3>]   (new: format 3, new0: format 0)
new n.zoz
[n.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>md x 300
  ** Usage: md <entry> [<width> [<pre-alloc>]] [-&=<n>] [-n=<n>] [-y]
            ren <entry> <new name>   rd <entry>   move <entry> <destination>
\>md x 1 300
  ** Usage: md <entry> [<width> [<pre-alloc>]] [-&=<n>] [-n=<n>] [-y]
            ren <entry> <new name>   rd <entry>   move <entry> <destination>
\>md x -n=300
  ** Usage: md <entry> [<width> [<pre-alloc>]] [-&=<n>] [-n=<n>] [-y]
            ren <entry> <new name>   rd <entry>   move <entry> <destination>
\>md x -&=-1
  ** Usage: md <entry> [<width> [<pre-alloc>]] [-&=<n>] [-n=<n>] [-y]
            ren <entry> <new name>   rd <entry>   move <entry> <destination>
\>md x -y=256
  ** Usage: md <entry> [<width> [<pre-alloc>]] [-&=<n>] [-n=<n>] [-y]
            ren <entry> <new name>   rd <entry>   move <entry> <destination>
\>md x 4294967297
  ** Usage: md <entry> [<width> [<pre-alloc>]] [-&=<n>] [-n=<n>] [-y]
            ren <entry> <new name>   rd <entry>   move <entry> <destination>
\>md x -&=128
x
Entry geometry too large: at most 127 values, and pre-alloc x record size + 4 <= 65535 bytes.
\>md y 3 255
\y>space \y
  \y    <stamp>
  records: 0  bytes: 0  children: 0  DAU:3  Pre-alloc:255
\y>md \z 0 0 -y=0
\y>space \z
  \z    <stamp>
  records: 0  bytes: 0  children: 0  DAU:1  Pre-alloc:8
\y>waste 70000
  ** Usage: waste [<limit in bytes, 0 to 65535>]
\y>waste -1
  ** Usage: waste [<limit in bytes, 0 to 65535>]
\y>waste 65535
\y>waste
Waste Limit : 65535
\y>dir -n=70000
  ** Usage: dir [<entry>] [-n] [-d] [-i] [-t]   (a value: -n=0 turns -n off)
\y>dir -d=0
\y>put \y\2147483648 big
A record key is a whole number from -2147483648 to 2147483647.
\y>put \y\-2147483649 big
A record key is a whole number from -2147483648 to 2147483647.
\y>\y\99999999999=big
A record key is a whole number from -2147483648 to 2147483647.
\y>put \y\2147483647 max
\y>put \y\-2147483648 min
\y>rekey \y\2147483647 4294967296
A record key is a whole number from -2147483648 to 2147483647.
\y>rekey \y\2147483647 1
\y>dir \y
1              3
-2147483648    3
\y>quit

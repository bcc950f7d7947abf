# A record key, a limit or a size that is no number is reported and the
# command does nothing: put, load, assignment lines, type, del, rekey and
# copy name the record key; waste, md and new refuse their numbers with the
# usage and keep what was set.
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
new n.zoz -v=abc
new n.zoz
md e
1=one
cd \
put zz 5
put \e\zz 5
load \e\zz f
\e\zz=5
zz=5
type zz
type \e\zz
del \e\zz
rekey \e\1 zz
copy zz \e
copy \e\1 \e\zz
waste abc
waste
md x 2abc
md y -n=4x
md z -&=q
dir
cd e
dir
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
new n.zoz -v=abc
  ** Usage: new <file> [-v=<format 0-3>]   (new: format 3, new0: format 0)
new n.zoz
[n.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>md e
\e>1=one
\e>cd \
\>put zz 5
No record number after the last backslash.
\>put \e\zz 5
No record number after the last backslash.
\>load \e\zz f
No record number after the last backslash.
\>\e\zz=5
No record number after the last backslash.
\>zz=5
Not a command: zz=5
\>type zz
zz
No record number after the last backslash.
\>type \e\zz
\e\zz
No record number after the last backslash.
\>del \e\zz
No record number after the last backslash.
\>rekey \e\1 zz
No record number after the last backslash.
\>copy zz \e
  ** No record number after the last backslash.
\>copy \e\1 \e\zz
\e\zz
No such entry.
\>waste abc
  ** Usage: waste [<limit in bytes, 0 to 65535>]
\>waste
Waste Limit : 10240
\>md x 2abc
  ** Usage: md <entry> [<width> [<pre-alloc>]] [-&=<n>] [-n=<n>] [-y]
            ren <entry> <new name>   rd <entry>   move <entry> <destination>
\>md y -n=4x
  ** Usage: md <entry> [<width> [<pre-alloc>]] [-&=<n>] [-n=<n>] [-y]
            ren <entry> <new name>   rd <entry>   move <entry> <destination>
\>md z -&=q
  ** Usage: md <entry> [<width> [<pre-alloc>]] [-&=<n>] [-n=<n>] [-y]
            ren <entry> <new name>   rd <entry>   move <entry> <destination>
\>dir
  \e  records: 1  bytes: 111  children: 0  <stamp>
\>cd e
\e  records: 1  bytes: 111  children: 0  <stamp>
\e>dir
1              3
\e>quit

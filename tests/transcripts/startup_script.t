# A start-up argument ending in .vor runs a script: the demo
# script builds demo.zoz and the prompt then shows that container.
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
args: demo.vor
--- input
cd people
dir
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
Building demo.zoz: a tree of entries, each holding keyed records.
[demo.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\notes  records: 0  bytes: 0  children: 0  <stamp>
\people  records: 0  bytes: 0  children: 0  <stamp>
\projects\garden  records: 0  bytes: 0  children: 0  <stamp>
The whole tree, with every record (dir -t):
  \notes  records: 3  bytes: 138  children: 0  <stamp>
1              8
2              16
3              6
  \people  records: 2  bytes: 251  children: 0  <stamp>
1              7
2              8
  \projects  records: 0  bytes: 148  children: 2  <stamp>
  \projects\garden  records: 1  bytes: 128  children: 0  <stamp>
1              20
  \projects\kitchen  records: 0  bytes: 0  children: 0  <stamp>
Record 1 of \people, typed as text, number, number (type.-wi people\1):
Ada
36
1815
Record 3 of \notes as 16-bit numbers (type.i notes\3):
7,8,9
You are at the top level of demo.zoz.  Try: dir, cd people, dir, help.
The container (stat):
[demo.zoz V2.0]  887  records:6  entries:5  top:3  <stamp>
File Path : demo.zoz   ID = 3
\>cd people
\people  records: 2  bytes: 251  children: 0  <stamp>
\people>dir
1              7
2              8
\people>quit

# Storing records from typed words and files, showing them, exporting one
# to a file and reading it back.  A word beyond the record's values is not
# stored, and the line fails (the status is 1).
status: 1
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
setup: printf 'line one\r\nline two\r\n' > letter.txt
input: escapes
--- input
new r.zoz
md box 3 -y
put 1 hello world and more
put.li 2 100000,-5 1,2,3 extra
put 3 int:1,2,3 Hex8:ff/10 #include:letter.txt
put.o; 4 a;b;;c
put 5
first value
second value

put
7
only
\e
put 1 again
n
dir
type 1
type.li 2
type.ii 3
type.o 4
export.ii 3 out.txt
load 6 out.txt
type 6
7=seven
7
8=
dir
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
new r.zoz
[r.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>md box 3 -y
\box>put 1 hello world and more
Not stored, the record holds 3 values: more
\box>put.li 2 100000,-5 1,2,3 extra
\box>put 3 int:1,2,3 Hex8:ff/10 #include:letter.txt
\box>put.o; 4 a;b;;c
\box>put 5
Value:first value
Value:second value
Value:
\box>put
Numb:7
Value:only
Value:
\box>
\box>put 1 again
Record 1 exists. Replace it? (y/n/Esc, a = all) n
\box>dir
1              13             <stamp>
2              19             <stamp>
3              28             <stamp>
4              5              <stamp>
5              23             <stamp>
\box>type 1
hello
world
and
\box>type.li 2
100000,-5
1,2,3
extra
\box>type.ii 3
1,2,3
4351
line one
line two

\box>type.o 4
a b c
\box>export.ii 3 out.txt
\box>load 6 out.txt
\box>type 6
1,2,3
4351
line one
line two



\box>7=seven
\box>7
seven
\box>8=
8 is Empty
\box>dir
1              13             <stamp>
2              19             <stamp>
3              28             <stamp>
4              5              <stamp>
5              23             <stamp>
6              37             <stamp>
7              5              <stamp>
8              0              <stamp>
\box>quit

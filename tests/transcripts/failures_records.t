# Words beyond the values a record holds: what fits is stored, as before,
# but the line fails and names the words that were not stored (a long run
# of them shortened); put, an assignment line and load alike (load does not
# read the files it leaves out).
args: -q w.zoz
status: 1
setup: printf 'new w.zoz\nmd one -&=1\ncd \\\\\nmd two -&=2\nquit\n' | "$PROGRAM_DIR/tessaravault" > /dev/null
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
setup: printf 'from a file' > a.txt
setup: printf 'from another' > b.txt
--- input
put 1 Alice 30
1
5=a b c
5
put \one\2 Bob
load 3 a.txt b.txt c.txt
3
put 4 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17 w18 w19 w20 w21 w22 w23 w24 w25
4
cd \one
put 6 Carol 40
6
--- output
Alice
30
Not stored, the record holds 2 values: c
a
b
Not stored, the record holds 2 values: c.txt
from a file
from another
Not stored, the record holds 2 values: w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17 w18 w19 (and 6 more)
w1
w2
\one  records: 1  bytes: 111  children: 0  <stamp>
Not stored, the record holds 1 value: 40
Carol
--- stderr
line 3: 5=a b c: Not stored, the record holds 2 values: c
line 6: load 3 a.txt b.txt c.txt: Not stored, the record holds 2 values: c.txt
line 8: put 4 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17 w18 w19 w20 w21 w22 w23 w24 w25: Not stored, the record holds 2 values: w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17 w18 w19 (and 6 more)
line 11: put 6 Carol 40: Not stored, the record holds 1 value: 40

# -b ends the run at a put with more words than the record holds values;
# what fits is stored.
args: -b w.zoz
status: 1
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
setup: printf 'new w.zoz\nmd one -&=1\nquit\n' | "$PROGRAM_DIR/tessaravault" > /dev/null
--- input
put 1 Alice 30
echo never
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
[w.zoz V2.0]  74  records:0  entries:1  top:1  <stamp>
\one  records: 0  bytes: 0  children: 0  <stamp>
\one>put 1 Alice 30
Not stored, the record holds 1 value: 30
--- stderr
line 1: put 1 Alice 30: Not stored, the record holds 1 value: 30

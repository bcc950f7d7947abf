# The status line of containers whose other stamps are packed, an old-style
# head (its version text ends in a CR) and a legacy head: their creation
# stamp is in seconds all the same, and shows 2010-06-15 13:45:30, as the
# entry stamp packed in the node does.
setup: cp "$SOURCE_DIR/tests/store/fixtures/oldstyle.zoz" old.zoz
setup: printf '\xfa\x83\x17\x4c' | dd of=old.zoz bs=1 seek=51 conv=notrunc status=none
setup: cp old.zoz legacy.zoz && printf 'Quorvantide VeZe ' | dd of=legacy.zoz conv=notrunc status=none
--- input
open old
dir
open legacy
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
open old
[old.zoz V1.3]  74  records:0  entries:1  top:1  2010-06-15 13:45:30
\>dir
  \dated  records: 0  bytes: 0  children: 0  2010-06-15 13:45:30
\>open legacy
[legacy.zoz VeZe V1.3]  74  records:0  entries:1  top:1  2010-06-15 13:45:30
\>quit

# A container whose header counts more entries than it holds (byte 39 set
# to 3) is not rebuilt, by the command or at close: the copy would lose
# what the walk could not find.  The line says why; the file stays as it is,
# and the command fails, as does the close at quit (the status is 1).
status: 1
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
setup: v=$(head -c 300 /dev/zero | tr '\0' v); printf 'new h.zoz\nmd a\nput 1 one\nput 2 %s\nput 3 %s\nput 4 %s\ndel 2\ndel 3\ndel 4\nquit\n' "$v" "$v" "$v" | "$PROGRAM_DIR/tessaravault" > /dev/null
setup: printf '\003' | dd of=h.zoz bs=1 seek=39 conv=notrunc 2> /dev/null
--- input
open h.zoz
dir -t
rebuild
waste 0
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
open h.zoz
[h.zoz V2.0]  185  records:1  entries:3  top:1  <stamp>
\a  records: 1  bytes: 111  children: 0  <stamp>
\a>dir -t
1              3
\a>rebuild
        Rebuild ...
  ** Fail to rebuild: h.zoz is kept as it is: its header counts 3 entries, the walk finds 1
[h.zoz V2.0]  185  records:1  entries:3  top:1  <stamp>
\a  records: 1  bytes: 111  children: 0  <stamp>
\a>waste 0
\a>quit
        Rebuild ...
  ** Fail to rebuild: h.zoz is kept as it is: its header counts 3 entries, the walk finds 1

# -b ends the run at a rebuild that is refused.
args: -b r.zoz
status: 1
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
setup: printf 'new r.zoz\nmd a\nquit\n' | "$PROGRAM_DIR/tessaravault" > /dev/null
setup: printf 'my notes' > 'cmpr_tmp.&1~'
--- input
rebuild
echo never
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
[r.zoz V2.0]  74  records:0  entries:1  top:1  <stamp>
\a  records: 0  bytes: 0  children: 0  <stamp>
\a>rebuild
        Rebuild ...
  ** Fail to rebuild: cmpr_tmp.&1~ exists and is not a container: it is left as it is
[r.zoz V2.0]  74  records:0  entries:1  top:1  <stamp>
\a  records: 0  bytes: 0  children: 0  <stamp>
--- stderr
line 1: rebuild: Fail to rebuild: cmpr_tmp.&1~ exists and is not a container: it is left as it is

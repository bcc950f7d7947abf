# A rebuild that is refused fails, by the command, at close and at quit:
# here somebody's file lies where the work file goes.  The container stays
# as it is and open (after rebuild), the notice goes to standard error, and
# the status is 1.
args: -q r.zoz
status: 1
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
setup: v=$(head -c 300 /dev/zero | tr '\0' v); printf 'new r.zoz\nmd a\nput 1 one\nput 2 %s\nput 3 %s\nput 4 %s\ndel 2\ndel 3\ndel 4\nquit\n' "$v" "$v" "$v" | "$PROGRAM_DIR/tessaravault" > /dev/null
setup: printf 'my notes' > 'cmpr_tmp.&1~'
--- input
rebuild
echo after
waste 0
close
open r.zoz
waste 0
quit
--- output
        Rebuild ...
  ** Fail to rebuild: cmpr_tmp.&1~ exists and is not a container: it is left as it is
[r.zoz V2.0]  185  records:1  entries:1  top:1  <stamp>
\a  records: 1  bytes: 111  children: 0  <stamp>
after
        Rebuild ...
  ** Fail to rebuild: cmpr_tmp.&1~ exists and is not a container: it is left as it is
[r.zoz V2.0]  185  records:1  entries:1  top:1  <stamp>
\a  records: 1  bytes: 111  children: 0  <stamp>
        Rebuild ...
  ** Fail to rebuild: cmpr_tmp.&1~ exists and is not a container: it is left as it is
--- stderr
line 1: rebuild: Fail to rebuild: cmpr_tmp.&1~ exists and is not a container: it is left as it is
line 4: close: Fail to rebuild: cmpr_tmp.&1~ exists and is not a container: it is left as it is
line 7: Fail to rebuild: cmpr_tmp.&1~ exists and is not a container: it is left as it is

# Scripts run from files: comments, nesting, endscript ending only its own
# script, a failing command ending them all, record 2005 scripts.
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
setup: printf 'echo outer start\nrun inner.vor\necho outer end\n' > outer.vor
setup: printf 'rem a comment\necho inner // a note\nendscript\necho never\n' > inner.vor
setup: printf 'new f.zoz\necho before\ncd nothere\necho never\n' > failing.vor
setup: printf 'echo from the record\necho second line' > script.txt
--- input
run outer.vor
run failing.vor
run missing.vor
new s.zoz
md tools
load 2005 script.txt
autorun
cd \
boot
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
run outer.vor
outer start
inner
outer end
run failing.vor
[f.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
before
nothere
No such entry.
\>run missing.vor
不能打开文件: missing.vor !
\>new s.zoz
[s.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>md tools
\tools>load 2005 script.txt
\tools>autorun
from the record
second line
\tools>cd \
\>boot
from the record
second line
\>quit

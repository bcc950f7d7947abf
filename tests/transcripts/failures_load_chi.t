# With -chi the message of a value file that cannot be read is the Chinese
# one built into the program; -b ends the run there.
args: -chi -b v.zoz
status: 1
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
setup: printf 'new v.zoz\nmd a\nquit\n' | "$PROGRAM_DIR/tessaravault" > /dev/null
--- input
load 2 missing.txt
echo never
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
[v.zoz V2.0]  74  记录:0  条目:1  顶层:1  <stamp>
\a  记录数: 0  字节数: 0  子条目: 0  <stamp>
\a>load 2 missing.txt
不能打开文件: missing.txt !
--- stderr
line 1: load 2 missing.txt: 不能打开文件: missing.txt !

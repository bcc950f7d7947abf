# -q in batch: no banner, no prompt, no echo of the input: only what the
# commands print.  Failures also go to standard error after the input line
# or script line they came from, and make the exit status 1; -b is not
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
# given, so every line runs.
args: -q
status: 1
setup: printf 'echo in script\ncd bad\necho never\n' > s.vor
--- input
new q.zoz
echo one
cd nothere
frob x
run s.vor
run missing.vor
echo two
quit
--- output
[q.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
one
nothere
No such entry.
Not a command: frob x
in script
bad
No such entry.
不能打开文件: missing.vor !
two
--- stderr
line 3: cd nothere: No such entry.
line 4: Not a command: frob x
s.vor:2: cd bad: No such entry.
line 6: run missing.vor: 不能打开文件: missing.vor !

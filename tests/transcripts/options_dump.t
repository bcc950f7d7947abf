# --dump writes the container to standard output as the commands that
# make it again: its format and waste limit, each entry with its geometry,
# each record with its values (text as it is, other bytes in hexadecimal,
# an empty value between others typed P), and the entry that was current.
# A protected entry is made without its contents when no person is there
# to type its password: the script and standard error say so, and the
# status is 1.
args: --dump c.zoz
status: 1
setup: printf 'new c.zoz\nwaste 2048\nmd books 2 4\nput 1 Emma Austen\nput.P- 2 - Stoker\nput 3 rem int:7\nmd \\books\\old -y\ncd \\\nmd safe\nput 5 hidden\npass\npw\ncd \\books\nquit\n' | "$PROGRAM_DIR/tessaravault" > /dev/null
--- input
--- output
// c.zoz, a container of format 3 (V2.0), as commands.
// Run in an empty directory, it makes the container again; the stamps are those of the run.
new c.zoz -v=3
waste 2048
md \books -&=2 -n=4
put \books\1 Emma Austen
put.P- \books\2 - Stoker
put \books\3 uH8:72,65,6d uH8:07,00
md \books\old -&=1 -n=8 -y
// \safe has a password that was not given: it is made here without its records and the entries below it.
md \safe -&=1 -n=8
cd \books
// Made without their contents, as their passwords were not given: \safe
// End of the dump: 3 entries, 3 records.
--- stderr
tessaravault: \safe has a password that was not given: its records and the entries below it are not in the dump.

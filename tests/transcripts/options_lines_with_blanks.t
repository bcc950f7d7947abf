# -c lines of several words, with a backslash, run as typed; --version
# alone prints the program's name and version.
args: c.zoz -c 'md books 2' -c 'cd \books' -c '1=Dune Herbert' -c 'type 1' -c "dir \"
setup: printf 'new c.zoz\nquit\n' | "$PROGRAM_DIR/tessaravault" > /dev/null
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
--- output
\books  records: 0  bytes: 0  children: 0  <stamp>
Dune
Herbert
  \books  records: 1  bytes: 183  children: 0  <stamp>

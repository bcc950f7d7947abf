# With -b a refused question stops the run: the line that came instead of
# an answer is not run either.
args: -q -b
status: 1
setup: printf 'new keep.zoz\nmd stock\nput 1 kept\nquit\n' | "$PROGRAM_DIR/tessaravault" -q > /dev/null
--- input
new keep.zoz
md stock
put 1 yes
--- output
keep.zoz exists. Overwrite it? (y/n/Esc)
No answer: line 2 (md stock) is no y or n; it runs as the next command.
--- stderr
line 1: new keep.zoz: No answer: line 2 (md stock) is no y or n; it runs as the next command.

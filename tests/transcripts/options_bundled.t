# Options as getopt reads them: single letters in one word (-qb), -c with
# its line in the same word (-qbcver) or as the next word (-bc 'calc 6*7');
# -b still ends the run at the first failing line.
args: -qbcver -bc 'calc 6*7' -cfrob -c ver c.zoz
status: 1
setup: printf 'new c.zoz\nquit\n' | "$PROGRAM_DIR/tessaravault" > /dev/null
--- input
--- output
Tessaravault kern 1.09
42.000000
Not a command: frob
--- stderr
-c 3: Not a command: frob

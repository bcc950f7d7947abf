# The rebuild at the end of the input (the close that ends the run) that is
# refused makes the status 1, though every line succeeded.
args: -q r.zoz
status: 1
setup: v=$(head -c 300 /dev/zero | tr '\0' v); printf 'new r.zoz\nmd a\nput 1 one\nput 2 %s\nput 3 %s\nput 4 %s\ndel 2\ndel 3\ndel 4\nquit\n' "$v" "$v" "$v" | "$PROGRAM_DIR/tessaravault" > /dev/null
setup: printf 'my notes' > 'cmpr_tmp.&1~'
--- input
waste 0
--- output
        Rebuild ...
  ** Fail to rebuild: cmpr_tmp.&1~ exists and is not a container: it is left as it is
--- stderr
line 1: Fail to rebuild: cmpr_tmp.&1~ exists and is not a container: it is left as it is

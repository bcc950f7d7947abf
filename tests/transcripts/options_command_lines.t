# -c LINE, repeated, runs after the start-up container is opened, with no
# banner, no prompt and no status line; -b ends the run at the first
# failing line, with exit status 1.  The container is closed at the end.
args: c.zoz -b -c md -c ver -c frob -c ver
status: 1
setup: printf 'new c.zoz\nmd a\nquit\n' | "$PROGRAM_DIR/tessaravault" > /dev/null
--- input
--- output
  ** Usage: md <entry> [<width> [<pre-alloc>]] [-&=<n>] [-n=<n>] [-y]
            ren <entry> <new name>   rd <entry>   move <entry> <destination>
--- stderr
-c 1: md: Usage: md <entry> [<width> [<pre-alloc>]] [-&=<n>] [-n=<n>] [-y]; ren <entry> <new name>   rd <entry>   move <entry> <destination>

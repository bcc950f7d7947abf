# --json ends with status 1 and prints nothing on standard output when the
# path names no entry (or the container does not open); standard error
# says why.
args: --json shop.zoz stock\nowhere
status: 1
setup: printf 'new shop.zoz\nmd stock\nquit\n' | "$PROGRAM_DIR/tessaravault" > /dev/null
--- input
--- output
--- stderr
stock\nowhere
No such entry.

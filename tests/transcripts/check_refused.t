# --check needs a container: without one it is refused like an unknown
# option, with status 2, and nothing runs.
args: --check
status: 2
--- input
new x.zoz
--- output
--- stderr
tessaravault: option --check needs a container
Try 'tessaravault --help'.

# --json needs the name of a container; without one it is refused like an
# unknown option, with exit status 2.
args: --json
status: 2
--- input
--- output
--- stderr
tessaravault: option --json needs a container
Try 'tessaravault --help'.

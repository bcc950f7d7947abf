# An unknown option that starts with "--" is refused on standard error
# with exit status 2, and nothing runs.
args: --frob new.zoz
status: 2
--- input
new x.zoz
--- output
--- stderr
tessaravault: unknown option --frob
Try 'tessaravault --help'.

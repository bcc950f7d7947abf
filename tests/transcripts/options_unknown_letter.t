# An unknown single-letter option is refused as an unknown "--" option is,
# with exit status 2, also inside a bundle of known ones; nothing runs.
args: -qbx c.zoz
status: 2
--- input
new c.zoz
--- output
--- stderr
tessaravault: unknown option -x
Try 'tessaravault --help'.

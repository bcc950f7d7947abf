# -b ends the run at a calculation that gives no value.
args: -b -c 'calc 6*7' -c 'calc 2+' -c 'echo never'
status: 1
--- input
--- output
42.000000
Operand missing after +
--- stderr
-c 2: calc 2+: Operand missing after +

# -b ends the run at a calculation that gives no value.
args: -b -c 'calc 6*7' -c 'calc 1/0' -c 'echo never'
status: 1
--- input
--- output
42.000000
Error: mod 0
--- stderr
-c 2: calc 1/0: Error: mod 0

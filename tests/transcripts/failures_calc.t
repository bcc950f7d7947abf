# A calculation that gives no value fails: division by zero, an operand
# missing, a bracket without its partner, a function that is none.  The
# error text comes in place of the value (on standard error too with -q),
# a script ends there, and the status is 1.
args: -q
status: 1
setup: printf 'calc 2*\necho never\n' > sums.vor
--- input
calc 1/0
calc 2+
calc *3
calc foo(
calc sqrt(4)
calc 1 + 2*3
run sums.vor
echo end
--- output
Error: mod 0
Operand missing after +
Operand missing before *
Expression lost  )
Invalid function: sqrt
7.000000
Operand missing after *
end
--- stderr
line 1: calc 1/0: Error: mod 0
line 2: calc 2+: Operand missing after +
line 3: calc *3: Operand missing before *
line 4: calc foo(: Expression lost  )
line 5: calc sqrt(4): Invalid function: sqrt
sums.vor:1: calc 2*: Operand missing after *

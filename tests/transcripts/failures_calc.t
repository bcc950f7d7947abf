# A calculation that gives no value fails: division by zero, a bracket
# without its partner, a function that is none.  A missing operand reads
# as 0 and is no error.  The
# error text comes in place of the value (on standard error too with -q),
# a script ends there, and the status is 1.
args: -q
status: 1
setup: printf 'calc 2%%0\necho never\n' > sums.vor
--- input
calc 1/0
calc 2+
calc foo(
calc sqrt(4)
calc 1 + 2*3
run sums.vor
echo end
--- output
Error: mod 0
2.000000
Expression lost  )
Invalid function: sqrt
7.000000
Error: mod 0
end
--- stderr
line 1: calc 1/0: Error: mod 0
line 3: calc foo(: Expression lost  )
line 4: calc sqrt(4): Invalid function: sqrt
sums.vor:1: calc 2%0: Error: mod 0

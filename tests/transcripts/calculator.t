# The calculator gets the whole rest of the line: values with six decimals,
# and each error text in place of a value (a failure: the status is 1).
status: 1
--- input
calc 1 + 2*3
calc (1+2)*3
calc {[(1+2)*3]^2}
calc 2^3^2
calc -2^2
calc 2^-1
calc 2--3
calc 2_8
calc 7%3
calc -7%3
calc 7.9%3
calc sin@30
calc sin(pi/6)
calc -sin(@30)
calc @180
calc LN(E)
calc ([1])
calc 1e3
calc 2pi
calc 2*
calc 2+
calc
calc 1_5
calc 7%0.5
calc 1/0
calc ctg(-1)
calc lg(0)
calc ln(-2)
calc sqrt(4)
calc (1+2
calc 1+2)
calc [1+2
calc 1+2]
calc {1+2
calc 1+2}
calc (1)+(2)+(3)+(4)+(5)+(6)+(7)+(8)+(9)+(10)+(11)+(12)+(13)+(14)+(15)+(16)+(17)+(18)+(19)+(20)+(21)+(22)+(23)+(24)+(25)+(26)+(27)+(28)+(29)+(30)+(31)+(32)+(33)+(34)+(35)+(36)+(37)
calc 10 % 4 + 100%
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
calc 1 + 2*3
7.000000
calc (1+2)*3
9.000000
calc {[(1+2)*3]^2}
81.000000
calc 2^3^2
64.000000
calc -2^2
4.000000
calc 2^-1
0.500000
calc 2--3
5.000000
calc 2_8
3.000000
calc 7%3
1.000000
calc -7%3
-1.000000
calc 7.9%3
1.000000
calc sin@30
0.500000
calc sin(pi/6)
0.500000
calc -sin(@30)
-0.500000
calc @180
3.141593
calc LN(E)
1.000000
calc ([1])
0.000000
calc 1e3
2.718282
calc 2pi
3.141593
calc 2*
0.000000
calc 2+
2.000000
calc
0.000000
calc 1_5
Error: (In log) such as: a_b, a must !=1 and >0; b must >0
calc 7%0.5
Error: mod 0
calc 1/0
Error: mod 0
calc ctg(-1)
Wrong Parameter for Function(0): ctg
calc lg(0)
Wrong Parameter for Function(0): lg
calc ln(-2)
Wrong Parameter for Function(0): ln
calc sqrt(4)
Invalid function: sqrt
calc (1+2
Expression lost  )
calc 1+2)
Expression lost  (
calc [1+2
Expression lost  ]
calc 1+2]
Expression lost  [
calc {1+2
Expression lost  }
calc 1+2}
Expression lost  {
calc (1)+(2)+(3)+(4)+(5)+(6)+(7)+(8)+(9)+(10)+(11)+(12)+(13)+(14)+(15)+(16)+(17)+(18)+(19)+(20)+(21)+(22)+(23)+(24)+(25)+(26)+(27)+(28)+(29)+(30)+(31)+(32)+(33)+(34)+(35)+(36)+(37)
Expression too complex: more than 36 bracket groups
calc 10 % 4 + 100%
Error: mod 0


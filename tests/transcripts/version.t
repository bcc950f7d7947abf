# The banner, then the version line; the end of the input ends the program.
--- input
ver
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
ver
Tessaravault kern 1.09


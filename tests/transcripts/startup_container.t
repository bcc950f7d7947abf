# A container named on the command line is opened at start (".zoz" added
# when needed) with the current entry saved when it was last closed (here
# by a first run of the program).
setup: cp "$SOURCE_DIR/examples/sample.zoz" sample.zoz
setup: printf 'cd projects\\beta\nquit\n' | "$PROGRAM_DIR/tessaravault" sample.zoz > /dev/null
args: sample
--- input
cd ..
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
[sample.zoz V2.0]  418  records:3  entries:4  top:2  2010-06-15 13:45:30
\projects\beta  records: 0  bytes: 0  children: 0  2010-06-15 13:45:30
\projects\beta>cd ..
\projects  records: 0  bytes: 148  children: 2  2010-06-15 13:45:30
\projects>quit

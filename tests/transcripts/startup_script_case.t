# The script extension is recognised in any letter case; a name ending in
# .vor.old is opened as a container instead.
setup: printf 'echo the script ran\n' > T.VOR
setup: printf 'echo not a script\n' > t.vor.old
args: T.VOR
--- input
open t.vor.old
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
the script ran
open t.vor.old
t.vor.old
looks like a script of commands: run it with run, not open.
quit

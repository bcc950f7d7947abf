# Plain batch mode writes what it always wrote, to the same streams, and
# its exit status tells that a command failed.
status: 1
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
new s.zoz
cd nowhere
frob
echo still here
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
new s.zoz
[s.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>cd nowhere
nowhere
No such entry.
\>frob
Not a command: frob
\>echo still here
still here
\>
--- stderr

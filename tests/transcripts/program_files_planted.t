# A command file that others may write, planted in the current directory
# (this one makes type a delete), is passed over with a notice of one line,
# and the one beside the program is read: type shows the record and leaves
# it.  A planted help file is passed over the same way.
setup: sed 's/30type/13type/' "$PROGRAM_DIR/srlcmds.txt" > srlcmds.txt && chmod 666 srlcmds.txt
setup: printf 'TYPE  planted help\n' > tessarav.hlp && chmod 664 tessarav.hlp
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
new c.zoz
md box
put 1 one
type 1
type 1
help type
quit
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
  ** srlcmds.txt in . is writable by others: passed over
new c.zoz
[c.zoz V2.0]  0  records:0  entries:0  top:0  <stamp>
\>md box
\box>put 1 one
\box>type 1
one
\box>type 1
one
\box>help type
  ** tessarav.hlp in . is writable by others: passed over
type <address>                                  (also: cat)
    Shows the values of the record, one per line.  Type letters after a
    . (type.li 7) say how each value is shown: numbers in decimal, or in
    hexadecimal in lower case without a prefix, separated by commas;
    other values as they are.  An empty value shows nothing.
\box>quit
--- stderr

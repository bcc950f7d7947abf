# After "--" every word is a name: "-odd.zoz" is the container to open,
# and "-chi" after it is a name too (the English files stay), not an
# option; so is "-c stat" after "--".
args: -c stat -- -odd.zoz -chi -c stat
setup: printf 'new -odd.zoz\nmd a\nquit\n' | "$PROGRAM_DIR/tessaravault" > /dev/null
filter: s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<stamp>/g
--- input
--- output
[-odd.zoz V2.0]  74  records:0  entries:1  top:1  <stamp>
\a  records: 0  bytes: 0  children: 0  <stamp>
File Path : -odd.zoz   ID = 3
--- stderr

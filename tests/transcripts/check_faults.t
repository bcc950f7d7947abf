# A container whose last top-level entry links back to the first (a
# sibling loop) and whose first entry counts one child too many: one line
# per fault, in the order the walk meets them, each with the position of
# the field at fault; then the sum, and status 1.
setup: printf 'new d.zoz\nmd a\nput 1 one\ncd \\\nmd \\a\\b\ncd \\\nmd \\c\nquit\n' | "$PROGRAM_DIR/tessaravault" > /dev/null
setup: printf '\075' | dd of=d.zoz bs=1 seek=$((320 + 24)) conv=notrunc status=none
setup: printf '\002' | dd of=d.zoz bs=1 seek=$((61 + 56)) conv=notrunc status=none
args: --check d.zoz
status: 1
--- input
--- output
fault at 117: \a: childCount 2, the walk finds 1
fault at 344: \c: nextPos 61 comes again: the sibling chain loops
d.zoz: 2 faults: format 3, 394 bytes, 3 entries, 1 record
--- stderr

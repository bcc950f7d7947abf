# --check reads a container without opening it as the shell does and
# reports it sound: the protected entry is checked as far as its node
# goes, and the report says what lies hidden below it.  Nothing is read
# from the input.
setup: printf 'new books.zoz\nmd novels 2\nput 1 Emma Austen\n2=Dracula Stoker\ncd \\\nmd \\poems\nmd \\poems\\odes\ncd \\\nmd \\safe\nput 1 secret\npass\npw\nquit\n' | "$PROGRAM_DIR/tessaravault" > /dev/null
args: --check books
status: 0
--- input
ver
--- output
note at 478: \safe is protected: its records and the entries below it are hidden, not checked
books.zoz: sound: format 3, 666 bytes, 4 entries, 2 records; what lies below 1 protected entry is not checked
--- stderr

# A command file whose list is empty knows no command at all; a message file
# with too few entries leaves the rest as placeholders.
setup: printf '\n\nusage\n\n' > "$PROGRAM_DIR/srlcmds.txt"
setup: printf 'only one message' > "$PROGRAM_DIR/tessarav.chr"
--- input
ver
help
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
ver
No chs's file!
help
No chs's file!


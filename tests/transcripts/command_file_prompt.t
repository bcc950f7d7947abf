# A missing command file: the prompt asks for another until one loads; a
# name that cannot be loaded is reported and asked again; then the commands
# of the file typed are in force.
setup: mv "$PROGRAM_DIR/srlcmds.txt" mine.txt
--- input
nothere.txt
mine.txt
ver
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
不能打开文件: srlcmds.txt !
Select a file to load commands, Esc(Alt_X) to abort !
File:nothere.txt
不能打开文件: nothere.txt !
Select a file to load commands, Esc(Alt_X) to abort !
File:mine.txt
ver
Tessaravault kern 1.09


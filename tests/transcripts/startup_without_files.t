# Without its text files the program names each file it cannot open (in the
# Chinese notice, which is built in), asks for a command file, and ends when
# the input ends instead of running what was typed.
files: none
--- input
ver
nothere.txt
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
不能打开文件: tessarav.chr !
不能打开文件: srlcmds.txt !
Select a file to load commands, Esc(Alt_X) to abort !
File:ver
不能打开文件: ver !
Select a file to load commands, Esc(Alt_X) to abort !
File:nothere.txt
不能打开文件: nothere.txt !
Select a file to load commands, Esc(Alt_X) to abort !
File:

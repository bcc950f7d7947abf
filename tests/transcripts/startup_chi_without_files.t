# "-chi" in any letter case asks for the Chinese pair of files; Esc at the
# command-file prompt, with no command list loaded, ends the program.
files: none
args: -cHi
input: escapes
--- input
mine.txt\e
ver
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
不能打开文件: tessarav.chi !
不能打开文件: srlcmds.chi !
Select a file to load commands, Esc(Alt_X) to abort !
File:mine.txt

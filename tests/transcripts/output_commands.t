# The commands that need no container: keys, the command list, echo (inner
# blanks kept), pause (from a pipe an empty line is the key; any other line is left to run), help from its file, quit.
setup: printf 'Short help.\r\nSecond line 100%%s.\r\n' > "$PROGRAM_DIR/tessarav.hlp"
--- input
fastkey
keys
cmds
echo   one  two   three
echo
echo 50% of %s and %ld
pause

pause
echo this line is no key: it runs
help
?
version
exit
ver
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
fastkey
Keys at the prompt:
  F1 help   F10 version   F9 these keys   F8 load another command file
  Esc abandon the line   Alt-X end the program
Editing keys:
  Left, Right, Home, End move      Backspace, Delete remove a character
  Shift with Left, Right, Home, End selects
  Ctrl-C copy   Ctrl-X cut   Ctrl-V paste
  Up, Down earlier and later lines   F3 the last line again
keys
Keys at the prompt:
  F1 help   F10 version   F9 these keys   F8 load another command file
  Esc abandon the line   Alt-X end the program
Editing keys:
  Left, Right, Home, End move      Backspace, Delete remove a character
  Shift with Left, Right, Home, End selects
  Ctrl-C copy   Ctrl-X cut   Ctrl-V paste
  Up, Down earlier and later lines   F3 the last line again
cmds
open,new,create,new0,close,stat,info,waste,rebuild
cd,md,mkdir,dir,ls,show,ren,rename,rd,rmdir,move,mv,restore,undelete,space
pass,password,copy,tree,backup
put,set,load,type,cat,export,dump,del,undel,revive,rekey
run,autorun,boot,endscript,pause,echo
calc,date,time,ver,version,help,?,fastkey,keys,cmds,commands,quit,exit
echo   one  two   three
one  two   three
echo
echo 50% of %s and %ld
50% of %s and %ld
pause
Press any key to continue ...
pause
Press any key to continue ...
echo this line is no key: it runs
this line is no key: it runs
help
Short help.
Second line 100%s.
?
Short help.
Second line 100%s.
version
Tessaravault kern 1.09
exit

# Commands that need a container are refused without one, whatever their
# arguments; commands with too few arguments show their usage notice; words
# that are no command are echoed in the "not a command" text.
--- input
pass
del 5
undel
revive
rekey 1 2
copy 1 2
type 1
cat
export 1 x.txt
dump 1
put 1 hello
set 1
load 1 file.txt
stat
info
cd \a\b
cd..
cd\
rebuild
waste 2000
md sub
dir -t
ren a b
rd a
move a b
restore
close
space
undelete
autorun
boot
open
run
new
create
new0
frobnicate 1 2
ve
ver.sion
100%
%s%s%s%n
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
pass
  ** No container is open (use open or new).
del 5
  ** No container is open (use open or new).
undel
  ** No container is open (use open or new).
revive
  ** No container is open (use open or new).
rekey 1 2
  ** No container is open (use open or new).
copy 1 2
  ** No container is open (use open or new).
type 1
  ** No container is open (use open or new).
cat
  ** No container is open (use open or new).
export 1 x.txt
  ** No container is open (use open or new).
dump 1
  ** No container is open (use open or new).
put 1 hello
  ** No container is open (use open or new).
set 1
  ** No container is open (use open or new).
load 1 file.txt
  ** No container is open (use open or new).
stat
  ** No container is open (use open or new).
info
  ** No container is open (use open or new).
cd \a\b
  ** No container is open (use open or new).
cd..
  ** No container is open (use open or new).
cd\
  ** No container is open (use open or new).
rebuild
  ** No container is open (use open or new).
waste 2000
  ** No container is open (use open or new).
md sub
  ** No container is open (use open or new).
dir -t
  ** No container is open (use open or new).
ren a b
  ** No container is open (use open or new).
rd a
  ** No container is open (use open or new).
move a b
  ** No container is open (use open or new).
restore
  ** No container is open (use open or new).
close
  ** No container is open (use open or new).
space
  ** No container is open (use open or new).
undelete
  ** No container is open (use open or new).
autorun
  ** No container is open (use open or new).
boot
  ** No container is open (use open or new).
open
  ** Usage: open <container>   run <script file>
run
  ** Usage: open <container>   run <script file>
new
  ** Usage: new <file> [-v=<format 0-3>]   (new: format 3, new0: format 0)
create
  ** Usage: new <file> [-v=<format 0-3>]   (new: format 3, new0: format 0)
new0
  ** Usage: new <file> [-v=<format 0-3>]   (new: format 3, new0: format 0)
frobnicate 1 2
Not a command: frobnicate 1 2
ve
Not a command: ve
ver.sion
Tessaravault kern 1.09
100%
Not a command: 100%
%s%s%s%n
Not a command: %s%s%s%n


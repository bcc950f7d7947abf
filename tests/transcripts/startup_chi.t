# With "-chi" the Chinese files are read: the same command names work, the
# texts are in Chinese (GB2312), and the Chinese synonyms (here the one for
# the version) are commands too.
args: -chi
input: escapes
--- input
ver
\xb0\xe6\xb1\xbe
dir
nosuchcommand
open
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
ver
Tessaravault kern 1.09
版本
Tessaravault kern 1.09
dir
  ** 没有打开的容器（请用 open 或 new）。
nosuchcommand
不是命令：nosuchcommand
open
  ** 用法：open <容器>   run <脚本文件>


# With "-chi" a message file that others may write, in the current
# directory, is passed over with the notice in Chinese (GB2312), and the
# one beside the program is read.
args: -chi
setup: printf 'planted\n' > tessarav.chi && chmod 606 tessarav.chi
--- input
ver
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
  ** tessarav.chi 在 . 中可被他人改写: 已跳过
ver
Tessaravault kern 1.09


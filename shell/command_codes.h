// The command codes by name.  The command files (data/srlcmds.txt and
// data/srlcmds.chi) bind names to these numbers in their first entry; the
// program knows a command only by its code, so every piece of code that
// asks which command runs asks with one of these names.  Each is named
// after the first English name its code has in the command file.
//
// Codes below kFirstFreeCommand (800) need an open container, the others
// run without one.  The status word of the prompt loop receives the code
// of each command run, so kCmdQuit and kCmdEndscript are also the statuses
// that end the program and the running script.
//
// Free codes, for a new command:
//   needing a container:  1, 3-12, 16-18, 20, 21, 23-29, 33-39, 42-507,
//                         511-514, 516-521, 524-526, 536-559, 562-799
//   without a container:  800, 801, 803-806, 810-817, 821-823, 825, 826,
//                         828, 830, 832-919, 921, 923-949, 951-999
// 0 is no code (a name past the end of the codes gets it), negative codes
// are refused by the dispatcher's table, and a code stays below 1000: the
// table has a slot for every code up to the largest, and larger status
// words mean other things (11520 ends the program).
#pragma once

#include "shell/commands.h"

namespace tv {

// Records.
inline constexpr CommandCode kCmdPass = 2;     // pass, password
inline constexpr CommandCode kCmdDel = 13;     // del
inline constexpr CommandCode kCmdUndel = 14;   // undel: the first deleted record
inline constexpr CommandCode kCmdRevive = 15;  // revive: every deleted record in turn
inline constexpr CommandCode kCmdRekey = 19;   // rekey
inline constexpr CommandCode kCmdCopy = 22;    // copy
inline constexpr CommandCode kCmdType = 30;    // type, cat
inline constexpr CommandCode kCmdExport = 31;  // export: the values as type shows them
inline constexpr CommandCode kCmdDump = 32;    // dump: the values as stored
inline constexpr CommandCode kCmdPut = 40;     // put, set
inline constexpr CommandCode kCmdLoad = 41;    // load: every value from a file

// The container and its entries.
inline constexpr CommandCode kCmdStat = 508;      // stat, info
inline constexpr CommandCode kCmdCd = 509;        // cd
inline constexpr CommandCode kCmdRebuild = 510;   // rebuild
inline constexpr CommandCode kCmdWaste = 515;     // waste
inline constexpr CommandCode kCmdMd = 522;        // md, mkdir
inline constexpr CommandCode kCmdDir = 523;       // dir, ls, show
inline constexpr CommandCode kCmdRen = 527;       // ren, rename
inline constexpr CommandCode kCmdRd = 528;        // rd, rmdir
inline constexpr CommandCode kCmdMove = 529;      // move, mv
inline constexpr CommandCode kCmdRestore = 530;   // restore
inline constexpr CommandCode kCmdClose = 531;     // close
inline constexpr CommandCode kCmdSpace = 532;     // space
inline constexpr CommandCode kCmdUndelete = 533;  // undelete: as restore
inline constexpr CommandCode kCmdTree = 534;      // tree
inline constexpr CommandCode kCmdBackup = 535;    // backup: the container as a script
inline constexpr CommandCode kCmdAutorun = 560;   // autorun: the current entry's scripts
inline constexpr CommandCode kCmdBoot = 561;      // boot: the first top-level entry's scripts

// Without a container.
inline constexpr CommandCode kCmdOpen = 802;       // open
inline constexpr CommandCode kCmdQuit = 807;       // quit, exit
inline constexpr CommandCode kCmdCalc = 808;       // calc
inline constexpr CommandCode kCmdPause = 809;      // pause
inline constexpr CommandCode kCmdCmds = 818;       // cmds, commands
inline constexpr CommandCode kCmdNew = 819;        // new, create: format 3 by default
inline constexpr CommandCode kCmdNew0 = 820;       // new0: format 0 by default
inline constexpr CommandCode kCmdRun = 824;        // run
inline constexpr CommandCode kCmdVer = 827;        // ver, version
inline constexpr CommandCode kCmdHelp = 829;       // help, ?
inline constexpr CommandCode kCmdFastkey = 831;    // fastkey, keys
inline constexpr CommandCode kCmdDate = 920;       // date, time
inline constexpr CommandCode kCmdEcho = 922;       // echo
inline constexpr CommandCode kCmdEndscript = 950;  // endscript

}  // namespace tv

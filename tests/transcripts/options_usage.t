# --help prints the usage on standard output and ends with status 0; -c
# lines of several words run as typed.
args: --help
--- input
new x.zoz
--- output
usage: tessaravault [options] [-chi] [container | script.vor]

Opens the container (or runs the script, a name ending in .vor) and reads
commands at the prompt; from a pipe or a file it reads them from its input.

  -c LINE     run LINE as if typed, after the container or script is opened
              or run; repeatable, in order; then end as Alt-X does
  -q          quiet: no banner, no prompt, no echo of the input lines
  -b          stop at the first failing command (exit status 1)
  -chi        use the Chinese command and message files
  --json CONTAINER [PATH]
              print the tree of CONTAINER (or the entry at PATH and all below
              it) as one JSON document and end; nothing in it is changed
  --dump CONTAINER
              write CONTAINER to standard output as a script of commands
              that makes it again when run in an empty directory; status 1
              when the script leaves something out
  -h, --help  show this text and end
  --version   show the program's name and version and end
  --check CONTAINER
              check the container file without changing it: one line per
              fault, with its position; exit status 0 sound, 1 faulty,
              2 when it cannot be read or is no container
  --          end of the options: each word after it is a name, even one
              that starts with '-'

Single letters may go in one word (-qb, -qcLINE); a value may also follow
'=' (--json=CONTAINER).

With -c, and in batch with -q or -b, notices and failure messages also go to
standard error after where they came from ("script.vor:12: ", "-c 2: ",
"line 7: ").  In batch and with -c the exit status is 1 when a command failed.
Exit status: 0 when every command succeeded, 1 when one failed or a write
to the container failed (--json: the container or PATH did not open), 2 for
an unknown option.  A write error on standard output is said on standard
error and makes the status 1.

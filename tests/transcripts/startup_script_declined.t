# The demo script run again where its container exists: answering n to the
# overwrite question ends the script there (the command failed), instead
# of every later line being refused for want of a container.
setup: cp "$SOURCE_DIR/data/demo.vor" . && echo old > demo.zoz
args: demo.vor
--- input
n
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
Building demo.zoz: a tree of entries, each holding keyed records.
demo.zoz exists. Overwrite it? (y/n/Esc) n


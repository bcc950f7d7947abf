# A start-up container that does not exist: the message, then no prompt.
# Only the first name is tried.
args: nothere.zoz second.zoz
--- input
ver
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
Cannot find nothere.zoz (also tried .zoz and .voz).
ver
Tessaravault kern 1.09


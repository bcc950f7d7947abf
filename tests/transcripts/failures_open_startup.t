# A start-up container that does not open is a failure of the run: with -b
# nothing after it runs, and the status is 1.
args: nothere -b -c 'echo never'
status: 1
--- input
--- output
Cannot find nothere (also tried .zoz and .voz).
--- stderr
tessaravault: Cannot find nothere (also tried .zoz and .voz).

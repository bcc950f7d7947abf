# -b ends the run at an open that fails; the container open before is
# named, and closed at the end as usual.
args: docs -b -c 'open nothere' -c 'echo never'
status: 1
setup: cp "$SOURCE_DIR/tests/store/fixtures/format3.zoz" docs.zoz
--- input
--- output
Cannot find nothere (also tried .zoz and .voz).
docs.zoz stays open.
--- stderr
-c 1: open nothere: Cannot find nothere (also tried .zoz and .voz). docs.zoz stays open.

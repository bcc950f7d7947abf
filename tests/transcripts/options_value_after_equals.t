# --json=CONTAINER is --json CONTAINER, and the path may still follow as
# the next word.
args: --json=c.zoz books
setup: printf 'new c.zoz\nmd books\nput 1 Emma\ncd \\\nmd other\nquit\n' | "$PROGRAM_DIR/tessaravault" > /dev/null
filter: s/"stamp": "[0-9T:+-]*"/"stamp": "STAMP"/g
--- input
--- output
{
  "format": 3,
  "version": "V2.0",
  "path": "\\books",
  "entries": [
    {
      "name": "books",
      "path": "\\books",
      "counts": {"records": 1, "children": 0, "bytes": 112},
      "stamp": "STAMP",
      "protected": false,
      "records": [
        {"key": 1, "values": [{"length": 4, "form": "text", "text": "Emma"}]}
      ],
      "children": []
    }
  ]
}
--- stderr

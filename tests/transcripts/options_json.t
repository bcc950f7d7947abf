# --json prints the tree as one JSON document on standard output and ends:
# every entry with its counts, stamp and records, each value with its length
# and form (typed by the entry's name, text, or base64); a protected entry
# stays closed without a person to type its password.  Nothing is changed.
args: --json shop.zoz
setup: printf 'PK\x03\x04\xff' > bin.zip
setup: printf 'new shop.zoz\nmd stock 2\nput 1 apples \xd6\xd0\n2=\nload 3 bin.zip\nmd \\stock\\old\ncd \\\nmd prices.lw 2\ncd \\\nprices.lw\\5=100000 7\ncd \\\nmd safe\nput 1 secret\npass\npw\ncd \\\nquit\n' | "$PROGRAM_DIR/tessaravault" > /dev/null
filter: s/"stamp": "[0-9T:+-]*"/"stamp": "STAMP"/g
--- input
--- output
{
  "format": 3,
  "version": "V2.0",
  "path": "\\",
  "entries": [
    {
      "name": "stock",
      "path": "\\stock",
      "counts": {"records": 3, "children": 1, "bytes": 259},
      "stamp": "STAMP",
      "protected": false,
      "records": [
        {"key": 1, "values": [{"length": 6, "form": "text", "text": "apples"}, {"length": 2, "form": "text", "text": "中"}]},
        {"key": 2, "values": [{"length": 0, "form": "text", "text": ""}, {"length": 0, "form": "text", "text": ""}]},
        {"key": 3, "values": [{"length": 5, "form": "base64", "base64": "UEsDBP8="}, {"length": 0, "form": "text", "text": ""}]}
      ],
      "children": [
        {
          "name": "old",
          "path": "\\stock\\old",
          "counts": {"records": 0, "children": 0, "bytes": 0},
          "stamp": "STAMP",
          "protected": false,
          "records": [],
          "children": []
        }
      ]
    },
    {
      "name": "prices.lw",
      "path": "\\prices.lw",
      "counts": {"records": 1, "children": 0, "bytes": 178},
      "stamp": "STAMP",
      "protected": false,
      "records": [
        {"key": 5, "values": [{"length": 4, "form": "typed", "type": "l", "text": "100000"}, {"length": 2, "form": "typed", "type": "w", "text": "7"}]}
      ],
      "children": []
    },
    {
      "name": "safe",
      "path": "\\safe",
      "counts": {"records": 1, "children": 0, "bytes": 114},
      "stamp": "STAMP",
      "protected": true
    }
  ]
}
--- stderr

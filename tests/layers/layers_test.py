#!/usr/bin/env python3
"""Every production file includes only headers of its own layer or of a
layer below it.  The layers, from the bottom:

  platform   platform/
  console    console/
  messages   shell/files, shell/status, shell/messages, shell/commands,
             shell/command_codes, shell/input, shell/history
  store      store/, and tree/node (the engine)
  tree       the rest of tree/ (the operations)
  shell      the rest of shell/ (dispatch, scripts, the prompt loop)

The engine asks nothing: of the messages layer it uses the message hook
and the program's files, never the input line (shell/input, shell/history).
The link checks the same for calls (a layer's library linked whole with
only the layers below it); this test also catches an upward include that
uses only a header's types or inline code.
"""
import pathlib
import re
import sys

LAYERS = ["platform", "console", "messages", "store", "tree", "shell"]
MESSAGES = {"files", "status", "messages", "commands", "command_codes", "input", "history"}
PROMPTS = {"shell/input.h", "shell/history.h"}


def layer_of(path):
    folder, name = path.parent.name, path.stem
    if folder == "tree" and name == "node":
        return "store"
    if folder == "shell" and name in MESSAGES:
        return "messages"
    return folder if folder in LAYERS else None


def main(root):
    root = pathlib.Path(root)
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    faults = []
    checked = 0
    for folder in LAYERS:
        for path in sorted((root / folder).glob("*.[hc]*")):
            if path.suffix not in (".h", ".cc"):
                continue
            own = layer_of(path.relative_to(root))
            checked += 1
            for header in include.findall(path.read_text(encoding="utf-8")):
                target = layer_of(pathlib.Path(header))
                if target is None:
                    faults.append(f"{path.relative_to(root)}: includes {header}, of no layer")
                elif LAYERS.index(target) > LAYERS.index(own):
                    faults.append(f"{path.relative_to(root)} ({own}) includes {header} ({target})")
                elif own == "store" and header in PROMPTS:
                    faults.append(f"{path.relative_to(root)} (store) includes {header}, a prompt")
    for fault in faults:
        print(fault)
    if checked == 0:
        print("no production files found under", root)
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))

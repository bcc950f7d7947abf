// container_check [--contents] FILE: walks a container file with the
// program's check (store/check) and prints what it finds: one "problem:
// ..." line for each fault, then the tree, one line per live entry with its
// records (" key=length,length"), or with --contents every entry's geometry
// and every record's value bytes.  The signal, crash and dump tests compare
// them.  Exits 1 when there was a problem, 2 when the file cannot be read.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "store/check.h"

int main(int argc, char** argv) {
  const bool contents = argc == 3 && std::string(argv[1]) == "--contents";
  if (argc != 2 && !contents) {
    std::cerr << "usage: container_check [--contents] FILE\n";
    return 2;
  }
  const char* name = argv[argc - 1];
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << name << "\n";
    return 2;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const tv::ContainerCheck check = tv::checkContainer(bytes);
  for (const std::string& problem : check.problems) std::cout << "problem: " << problem << "\n";
  std::cout << (contents ? check.contents : check.tree);
  return check.problems.empty() ? 0 : 1;
}

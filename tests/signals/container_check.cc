// container_check FILE: walks a container file with the program's check
// (store/check) and prints what it finds: one "problem: ..." line for each
// fault, then the tree, one line per live entry with its records
// (" key=length,length").  The signal and crash tests compare the trees.
// Exits 1 when there was a problem, 2 when the file cannot be read.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "store/check.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: container_check FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 2;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const tv::ContainerCheck check = tv::checkContainer(bytes);
  for (const std::string& problem : check.problems) std::cout << "problem: " << problem << "\n";
  std::cout << check.tree;
  return check.problems.empty() ? 0 : 1;
}

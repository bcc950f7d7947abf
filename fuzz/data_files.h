// The program's own text files (command, message, help and pattern files)
// for the fuzz targets that run commands with their real texts.  They are
// read once from the source tree's data folder (TV_DATA_DIR, which the
// build defines) and kept for the whole run.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace tv::fuzz {

// The bytes of data file name; aborts when it is missing or empty, since
// a run without it would fuzz only the placeholder texts.
inline const std::string& dataFile(const std::string& name) {
  static std::map<std::string, std::string> loaded;
  auto found = loaded.find(name);
  if (found == loaded.end()) {
    std::ifstream in(std::string(TV_DATA_DIR) + "/" + name, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.empty()) std::abort();
    found = loaded.emplace(name, std::move(text)).first;
  }
  return found->second;
}

}  // namespace tv::fuzz

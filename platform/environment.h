// The program environment: the program's own path and the environment
// variables, as DOS gave them to a program at start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::platform {

class Environment {
 public:
  Environment() = default;
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  virtual ~Environment() = default;

  // The full path of the running executable, symbolic links resolved.
  virtual std::string programPath() = 0;
  // Every variable as "NAME=value", in the order the system keeps them.
  virtual std::vector<std::string> variables() = 0;
  // The value of one variable (exact case), or nothing.
  std::optional<std::string> variable(std::string_view name);
};

}  // namespace tv::platform

// An environment of chosen variables and password-database home, in place
// of the process's, so tests never change the environment they run in.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/base/files.h"

namespace brisquel::testing {

inline Environment environment_of(std::map<std::string, std::string> variables,
                                  std::optional<std::string> password_home = std::nullopt) {
  return Environment{[variables](const std::string& name) -> std::optional<std::string> {
                       auto found = variables.find(name);
                       if (found == variables.end()) return std::nullopt;
                       return found->second;
                     },
                     [password_home] { return password_home; }};
}

// The variables alone, with no home in the password database.
inline Environment environment(std::map<std::string, std::string> variables) {
  return environment_of(std::move(variables));
}

}  // namespace brisquel::testing

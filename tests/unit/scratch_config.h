// A throwaway configuration directory and an environment pointing at it, for
// tests of the client's small preference files.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "files.h"

namespace brisquel::testing {

// Owns the directory: paths and environments taken from it point at nothing once it is destroyed,
// so it must outlive the code that uses them.
class ScratchConfig {
 public:
  ScratchConfig() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brisquel-scratch-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern must be a writable string and holds the
    // real path only after the call.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    base_ = pattern;
  }
  ~ScratchConfig() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  // A copy would remove the same directory a second time.
  ScratchConfig(const ScratchConfig&) = delete;
  ScratchConfig& operator=(const ScratchConfig&) = delete;

  Environment environment() const {
    const std::string base = base_.string();
    // Captures the path by value, so the callback does not refer back to this object.
    return Environment{[base](const std::string& name) -> std::optional<std::string> {
                         if (name == "XDG_CONFIG_HOME") return base;
                         return std::nullopt;
                       },
                       [] { return std::optional<std::string>(); }};
  }
  // The client's configuration directory inside the scratch base.
  std::filesystem::path dir() const { return *config_directory(environment()); }

  void write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(dir());
    // The temporary stream closes at the end of the statement, so the bytes can be read right
    // after.
    std::ofstream(dir() / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    // A missing file reads as an empty string, just like an empty one.
    std::ifstream in(dir() / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path base_;
};

}  // namespace brisquel::testing

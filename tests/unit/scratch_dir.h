// A private temporary directory for tests that touch files, removed with its
// content afterwards, and a scratch configuration home.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "core/base/files.h"
#include "fake_environment.h"

namespace brisquel::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brisquel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A scratch base for XDG_CONFIG_HOME, for tests of the client's small
// preference files beside settings.json.
class ScratchConfig {
 public:
  Environment environment() const { return environment_of({{"XDG_CONFIG_HOME", base_.str()}}); }
  // The client's configuration directory inside the scratch base.
  std::filesystem::path dir() const { return *config_directory(environment()); }
  void write(const std::string& name, const std::string& bytes) const {
    write_bytes(dir() / name, bytes);
  }
  std::string read(const std::string& name) const { return read_bytes(dir() / name); }

 private:
  ScratchDir base_;
};

}  // namespace brisquel::testing

// The client's own small files: XDG directories, careful reads, atomic writes;
// see files.h.
#include "core/base/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/report.h"
#include "core/service/packaged.h"

namespace brisquel {
namespace {

std::optional<std::string> base_directory(const Environment& env, const char* variable,
                                          const char* fallback) {
  if (auto value = env.get(variable); value && !value->empty() && value->front() == '/') {
    return value;
  }
  auto home = home_directory(env);
  if (!home) return std::nullopt;
  return *home + "/" + fallback;
}

std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Where a write to path must land: a symbolic link (a configuration kept in
// a dotfiles repository) is followed to the file it names, so that file is
// replaced and the link stays. A dangling link names the file to create.
Result<std::string> write_target(const std::string& path) {
  // The kernel's own limit on links followed in one path resolution.
  constexpr int kMaxLinks = 40;
  std::string target = path;
  for (int followed = 0; followed <= kMaxLinks; ++followed) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return target;
      return fail(std::string("cannot inspect ") + target + ": " + std::strerror(errno));
    }
    if (!S_ISLNK(st.st_mode)) return target;
    std::string link(static_cast<std::size_t>(st.st_size) + 1, '\0');
    for (;;) {
      ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
      if (n < 0) {
        return fail(std::string("cannot read the link ") + target + ": " + std::strerror(errno));
      }
      if (static_cast<std::size_t>(n) < link.size()) {
        link.resize(static_cast<std::size_t>(n));
        break;
      }
      link.resize(link.size() * 2);  // the link changed since lstat
    }
    if (link.empty()) return fail("empty link: " + target);
    // A relative target is relative to the directory that holds the link.
    target = link.front() == '/' ? link : parent_of(target) + "/" + link;
  }
  return fail("too many levels of symbolic links: " + path);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

Environment Environment::process() {
  return Environment{
      [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
      },
      []() -> std::optional<std::string> {
        std::vector<char> buffer(16384);
        struct passwd entry;
        struct passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
            !found->pw_dir) {
          return std::nullopt;
        }
        return std::string(found->pw_dir);
      }};
}

std::optional<std::string> home_directory(const Environment& env) {
  if (auto home = env.get("HOME"); home && !home->empty()) return home;
  if (auto home = env.password_home(); home && !home->empty()) return home;
  return std::nullopt;
}

Status make_directories(const std::string& dir) {
  if (dir.empty()) return {};
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? Status{} : Status{fail("not a directory: " + dir)};
  }
  if (dir != "/" && dir != ".") {
    if (auto parent = make_directories(parent_of(dir)); !parent) return parent;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(std::string("cannot create ") + dir + ": " + std::strerror(errno));
  }
  return {};
}

std::optional<std::string> config_base_directory(const Environment& env) {
  return base_directory(env, "XDG_CONFIG_HOME", ".config");
}
std::optional<std::string> data_base_directory(const Environment& env) {
  return base_directory(env, "XDG_DATA_HOME", ".local/share");
}
std::optional<std::string> cache_base_directory(const Environment& env) {
  return base_directory(env, "XDG_CACHE_HOME", ".cache");
}

std::optional<std::string> config_directory(const Environment& env) {
  auto base = config_base_directory(env);
  if (!base) return std::nullopt;
  return *base + "/" + std::string(kIdentifier);
}

std::optional<std::string> config_file_path(const Environment& env, std::string_view name) {
  auto dir = config_directory(env);
  if (!dir) return std::nullopt;
  return *dir + "/" + std::string(name);
}

Result<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
  auto content = read_file_if_present(path, max_bytes);
  if (!content) return content.error();
  if (!*content) return fail(std::string("cannot open: ") + std::strerror(ENOENT));
  return std::move(**content);
}

Result<std::optional<std::string>> read_file_if_present(const std::string& path,
                                                        std::size_t max_bytes) {
  // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0 && errno == ENOENT) return std::optional<std::string>();
  if (fd.get() < 0) return fail(std::string("cannot open: ") + std::strerror(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail("cannot inspect the file");
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  if (static_cast<std::size_t>(st.st_size) > max_bytes) return fail("file too large");
  std::string content;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("cannot read: ") + std::strerror(errno));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > max_bytes) return fail("file too large");
  }
  return std::optional<std::string>(std::move(content));
}

Status write_file_atomically(const std::string& path, const std::string& bytes) {
  if (auto made = make_directories(parent_of(path)); !made) return made;
  auto target = write_target(path);
  if (!target) return fail(target.reason());
  // The temporary file goes beside the file it replaces: a rename only
  // replaces within one file system, and over a link it would replace the link.
  const std::string dir = parent_of(*target);
  if (auto made = make_directories(dir); !made) return made;
  std::string temp = *target + ".XXXXXX";
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0)
    return fail(std::string("cannot create a temporary file: ") + std::strerror(errno));
  auto discard = [&](std::string reason) {
    ::unlink(temp.c_str());
    return Status{fail(std::move(reason))};
  };
  // mkostemp already makes the file 0600 on Linux; this states it for any
  // other libc. A file system without modes refuses, and the write goes on.
  if (::fchmod(fd.get(), 0600) != 0) {
    report::warning("cannot make " + temp + " private: " + std::strerror(errno));
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return discard(std::string("cannot write: ") + std::strerror(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return discard(std::string("cannot flush: ") + std::strerror(errno));
  if (::close(fd.release()) != 0) return discard("cannot close the temporary file");
  if (::rename(temp.c_str(), target->c_str()) != 0) {
    return discard(std::string("cannot replace the file: ") + std::strerror(errno));
  }
  // Make the rename itself durable. The new content is in place either way;
  // only a crash in the next moments could bring the old one back.
  Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() < 0 || ::fsync(dir_fd.get()) != 0) {
    report::debug("cannot flush the directory " + dir + ": " + std::strerror(errno));
  }
  return {};
}

}  // namespace brisquel

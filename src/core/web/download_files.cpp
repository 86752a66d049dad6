// Reserving, completing and abandoning download files; see download_files.h.
#include "core/web/download_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/web/download_names.h"

namespace brisquel {
namespace {

// Past this many files of one name something is wrong; give up rather than spin.
constexpr unsigned kMaxNumber = 9999;

bool taken(const std::string& path) {
  struct stat st;
  // lstat: a dangling symbolic link holds its name too.
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string in(const std::string& directory, std::string_view name) {
  return directory + "/" + std::string(name);
}

// Moves from onto to unless to exists; answers 0 or the errno. Where the
// file system cannot refuse to replace in the rename itself, an exclusively
// created placeholder claims the name first and the rename then replaces only
// that.
int move_without_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  const int placeholder = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (placeholder < 0) return errno;
  ::close(placeholder);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return error;
  }
  return 0;
}

}  // namespace

std::optional<std::string> download_directory(const std::optional<std::string>& desktop_choice,
                                              const Environment& env) {
  if (desktop_choice && !desktop_choice->empty() && desktop_choice->front() == '/') {
    return desktop_choice;
  }
  auto home = home_directory(env);
  if (!home) return std::nullopt;
  return *home + "/Downloads";
}

std::string partial_name(std::string_view final_name) {
  return "." + std::string(final_name) + ".part";
}

Result<DownloadReservation> reserve_download(const std::string& directory, std::string_view name) {
  // The name comes from a page: whatever slipped past safe_download_name
  // must still not reach another directory or hide as a dotfile.
  if (name.empty() || name.front() == '.' || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return fail("not a safe file name");
  }
  if (auto made = make_directories(directory); !made) return made.error();
  for (unsigned n = 0; n <= kMaxNumber; ++n) {
    const std::string numbered = numbered_name(name, n);
    if (taken(in(directory, numbered))) continue;
    std::string partial = in(directory, partial_name(numbered));
    // O_EXCL also refuses a symbolic link planted under the partial name.
    const int fd =
        ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail("cannot create " + partial + ": " + std::strerror(errno));
    }
    ::close(fd);
    return DownloadReservation{directory, std::string(name), n, std::move(partial)};
  }
  return fail("no free name for " + std::string(name));
}

Result<std::string> complete_download(const DownloadReservation& reservation) {
  for (unsigned n = reservation.number; n <= kMaxNumber; ++n) {
    const std::string numbered = numbered_name(reservation.name, n);
    const std::string target = in(reservation.directory, numbered);
    // Leave a name another running download has reserved to that download.
    if (n != reservation.number && taken(in(reservation.directory, partial_name(numbered)))) {
      continue;
    }
    const int error = move_without_replacing(reservation.partial_path, target);
    if (error == 0) return target;
    if (error != EEXIST) {
      return fail("cannot move the download to " + target + ": " + std::strerror(error));
    }
  }
  return fail("no free name for " + reservation.name);
}

void abandon_download(const DownloadReservation& reservation) {
  ::unlink(reservation.partial_path.c_str());
}

}  // namespace brisquel

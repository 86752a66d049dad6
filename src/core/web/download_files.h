// Where a download is written while it runs and where it ends up: the user's
// download directory, a hidden partial file reserved exclusively, and the move
// to the first free numbered name once the download is complete. Nothing is
// ever overwritten, and two downloads of the same name never race for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/files.h"
#include "core/base/result.h"

namespace brisquel {

// The desktop's download directory when it is known and absolute (the adapter
// passes in what GLib reads from the user-dirs file), else ~/Downloads;
// nothing when no home is known either.
std::optional<std::string> download_directory(const std::optional<std::string>& desktop_choice,
                                              const Environment& env);

struct DownloadReservation {
  std::string directory;
  std::string name;          // the safe base name the download was asked under
  unsigned number = 0;       // the numbered variant free when reserved
  std::string partial_path;  // "<directory>/.<numbered name>.part", created empty
};

// The hidden partial file's name for a final name: ".name.part".
std::string partial_name(std::string_view final_name);

// Creates the directory when missing, then takes the first number n for which
// neither numbered_name(name, n) nor its partial file exists, creating the
// partial file with O_CREAT | O_EXCL so a second download of the same name
// gets the next number. `name` must already be a safe base name.
Result<DownloadReservation> reserve_download(const std::string& directory, std::string_view name);

// Moves the finished partial file to the first free numbered name from the
// reserved number on, never replacing a file that appeared in the meantime.
// Answers the final path.
Result<std::string> complete_download(const DownloadReservation& reservation);

// Removes the partial file of a failed or cancelled download.
void abandon_download(const DownloadReservation& reservation);

}  // namespace brisquel

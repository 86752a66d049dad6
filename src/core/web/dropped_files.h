// Files dropped from the file manager onto the service's page, handed to it
// as a browser would. The engine (WebKitGTK before 2.52) gives a page's own
// drop zone an empty dataTransfer.files, while a file input still gets the
// files. The client then reads the files itself and gives them to the
// element under the drop point in drag events of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace brisquel {

// The most bytes a drop hands to a page, all files together (and so each
// one), as the bound on a pasted picture.
inline constexpr std::size_t kMaxDroppedBytes = 32u << 20;

// What the file system says of a dropped path, symbolic links followed.
struct LocalFile {
  enum class Kind { Regular, Directory, Other };
  Kind kind = Kind::Other;
  std::uint64_t size = 0;
  std::int64_t modified_ms = 0;  // since the epoch
};

// A file as the page gets it.
struct DroppedFile {
  std::string name;  // the base name
  std::string type;  // a media type, from the name's extension
  std::int64_t modified_ms = 0;
  std::string bytes;
};

// Where the drop landed, in the page's own (CSS) pixels.
struct DropPoint {
  double x = 0;
  double y = 0;
};

// Whether the engine of this version gives drop events the dropped files
// itself. Assumed to come with the same release as pasted pictures.
bool engine_drops_files(unsigned major, unsigned minor);

// Whether a file of this kind and size may go to the page, with `taken`
// bytes already given to it in the same drop; the reason when not.
Status admit_dropped_file(const std::string& path, const LocalFile& file, std::size_t taken);

// The file a page sees for the bytes at `path`.
DroppedFile dropped_file(std::string_view path, const LocalFile& file, std::string bytes);

// The media type browsers give a file by its name; application/octet-stream
// for what they do not know.
std::string media_type_of(std::string_view name);

// The script for the start of every document of `origin`, before the
// page's own: the engine's drop event (without files) that follows the
// client's goes no further, so the page gets the files once.
std::string dropped_files_guard_script(std::string_view origin);

// The page script that hands the files to the element at `at` in a top
// document of `origin`: dragenter, dragover and, when the page takes the
// drop (cancels dragover), drop, all carrying the files; after a drop, it
// arms the guard for the engine's own. A file input
// there gets nothing from it: the engine gives it the files itself. Fails
// on no files and on more bytes than the bound.
Result<std::string> dropped_files_script(const std::vector<DroppedFile>& files, DropPoint at,
                                         std::string_view origin);

}  // namespace brisquel

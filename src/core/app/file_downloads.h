// Downloads the engine starts from any page or frame, decided here from the
// steps the adapter reports: the safe name, the hidden partial file reserved
// before the engine writes a byte, whether what the engine calls finished
// arrived whole, the final free name, and the notification of the outcome.
// A failure leaves nothing behind.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/app/platform.h"
#include "core/base/files.h"
#include "core/base/result.h"
#include "core/web/download_completion.h"
#include "core/web/download_files.h"

namespace brisquel {

struct App;

class FileDownload {
 public:
  FileDownload(Platform& notifier, Environment env);
  ~FileDownload();
  FileDownload(const FileDownload&) = delete;
  FileDownload& operator=(const FileDownload&) = delete;

  // The engine suggests a name: the partial file to write to, or the reason
  // the client gives up (already logged), after which the adapter cancels.
  // `desktop_choice`: the desktop's download directory, when it names one.
  Result<std::string> destination(std::string_view suggested,
                                  const std::optional<std::string>& desktop_choice);
  // The adapter cannot hand the partial file to the engine: the client gives
  // up, and the adapter cancels.
  void give_up(std::string reason);
  // The engine has opened the partial file, perhaps as a new one.
  void destination_created();
  // `engine_reason`: the engine's words; a give-up's reason takes their place.
  void failed(std::string_view engine_reason);
  void finished(const DownloadArrival& arrival);
  // The client ends while the engine still downloads: the partial file
  // goes, unannounced, and nothing reported later reaches the platform.
  void abandon();

  const std::string& name() const { return name_; }

 private:
  using Identity = std::pair<dev_t, ino_t>;
  void remove_partial();
  void notify(const std::string& title, const std::string& body);

  Platform& notifier_;
  Environment env_;
  std::string name_;  // the safe name it was asked under
  std::optional<DownloadReservation> reservation_;
  // The partial file as last seen, so that a failure removes only that file
  // and never a later download's reservation of the same name.
  std::optional<Identity> partial_;
  bool failed_ = false;  // the engine also reports `finished` after `failed`
  bool abandoned_ = false;
  std::string give_up_reason_;
};

// A download the engine started; its notifications go through the app's platform.
std::unique_ptr<FileDownload> start_download(App& app);

}  // namespace brisquel

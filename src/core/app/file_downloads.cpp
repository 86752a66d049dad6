// Downloads; see file_downloads.h.
#include "core/app/file_downloads.h"

#include <sys/stat.h>

#include "core/app/app.h"
#include "core/base/report.h"
#include "core/texts/calls_and_downloads_texts.h"
#include "core/web/download_names.h"

namespace brisquel {
namespace {

std::optional<std::pair<dev_t, ino_t>> identity(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return std::pair(st.st_dev, st.st_ino);
}

}  // namespace

FileDownload::FileDownload(Platform& notifier, Environment env)
    : notifier_(notifier), env_(std::move(env)) {}

FileDownload::~FileDownload() = default;

void FileDownload::notify(const std::string& title, const std::string& body) {
  notifier_.show_notification(title, body);
}

// Removes the partial file unless it is gone or no longer this download's.
void FileDownload::remove_partial() {
  if (reservation_ && partial_ && identity(reservation_->partial_path) == partial_)
    abandon_download(*reservation_);
}

Result<std::string> FileDownload::destination(std::string_view suggested,
                                              const std::optional<std::string>& desktop_choice) {
  name_ = safe_download_name(suggested);
  auto directory = download_directory(desktop_choice, env_);
  if (!directory) {
    give_up("no download directory is known");
    return fail(give_up_reason_);
  }
  auto reserved = reserve_download(*directory, name_);
  if (!reserved) {
    give_up(reserved.reason());
    return fail(give_up_reason_);
  }
  reservation_ = std::move(*reserved);
  partial_ = identity(reservation_->partial_path);
  return reservation_->partial_path;
}

void FileDownload::give_up(std::string reason) {
  report::warning("cannot save the download " + name_ + ": " + reason);
  // Nothing was written yet: the empty reservation goes.
  if (reservation_) {
    remove_partial();
    reservation_.reset();
  }
  give_up_reason_ = std::move(reason);
}

void FileDownload::destination_created() {
  if (reservation_) partial_ = identity(reservation_->partial_path);
}

void FileDownload::failed(std::string_view engine_reason) {
  if (abandoned_) return;
  failed_ = true;
  // The engine removes what it wrote; a failure before it wrote leaves the
  // empty reservation.
  remove_partial();
  const std::string reason = !give_up_reason_.empty() ? give_up_reason_
                             : !engine_reason.empty() ? std::string(engine_reason)
                                                      : std::string("unknown error");
  // A give-up was logged where it was decided.
  if (give_up_reason_.empty()) report::debug("the download " + name_ + " failed: " + reason);
  const Notice notice = download_failed_notice(calls_and_downloads_texts(env_), name_, reason);
  notify(notice.title, notice.body);
}

void FileDownload::finished(const DownloadArrival& arrival) {
  if (abandoned_ || failed_ || !reservation_) return;
  const auto& texts = calls_and_downloads_texts(env_);
  // The engine wrote beside the partial file and has just moved its own
  // over it: that is the file a failure from here on removes.
  partial_ = identity(reservation_->partial_path);
  // The engine reports a body the network broke off as finished too.
  if (auto whole = check_download_complete(arrival); !whole) {
    report::warning("the download " + name_ + " was cut short: " + whole.reason());
    remove_partial();
    const Notice notice = download_failed_notice(texts, name_, texts.download_cut_short);
    return notify(notice.title, notice.body);
  }
  auto saved = complete_download(*reservation_);
  if (!saved) {
    report::warning("cannot keep the download " + name_ + ": " + saved.reason());
    remove_partial();
    const Notice notice = download_failed_notice(texts, name_, saved.reason());
    return notify(notice.title, notice.body);
  }
  report::debug("saved a download at " + *saved);
  const Notice notice = download_finished_notice(texts, *saved);
  notify(notice.title, notice.body);
}

void FileDownload::abandon() {
  if (abandoned_) return;
  abandoned_ = true;
  // A finished download's partial file has become the saved one.
  if (failed_ || !reservation_ || !identity(reservation_->partial_path)) return;
  report::debug("the download " + name_ + " was still running at the end");
  remove_partial();
  reservation_.reset();
}

std::unique_ptr<FileDownload> start_download(App& app) {
  return std::make_unique<FileDownload>(app.platform, app.env);
}

}  // namespace brisquel

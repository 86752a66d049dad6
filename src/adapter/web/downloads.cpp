// Downloads: the engine's download signals tied to the file rules of the
// logic. The destination is reserved as a hidden partial file before the
// engine writes a byte, the file takes its final free name only once the
// engine reports it complete and the response's own framing agrees that all
// of it arrived, and a failure leaves nothing behind. Each outcome is a
// notification through the same notifier as the site's.
#include "adapter/web/downloads.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "core/texts/calls_and_downloads_texts.h"
#include "core/web/download_completion.h"
#include "core/web/download_files.h"
#include "core/web/download_names.h"
#include "core/base/report.h"
#include "adapter/platform/gobject_ptr.h"
#include "adapter/platform/signal_connection.h"

namespace brisquel::gtk {
namespace {

constexpr char kStateKey[] = "brisquel-download";

// What one download needs to remember between the engine's signals; owned
// by the download object.
struct Download {
  Platform* notifier = nullptr;
  std::string name;  // the safe name it was asked under
  std::optional<DownloadReservation> reservation;
  // The partial file as last seen, so that a failure removes only that
  // file and never a later download's reservation of the same name.
  std::optional<std::pair<dev_t, ino_t>> partial;
  // The engine also reports `finished` after `failed`.
  bool failed = false;
  // Why the client itself cancelled, in place of the engine's "cancelled".
  std::string cancel_reason;
  std::vector<SignalConnection> signals;
};

std::optional<std::pair<dev_t, ino_t>> identity(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return std::pair(st.st_dev, st.st_ino);
}

// Removes the partial file unless it is gone or no longer this download's.
void remove_partial(Download& d) {
  if (d.reservation && d.partial && identity(d.reservation->partial_path) == d.partial)
    abandon_download(*d.reservation);
}

void notify(Download& d, const Notice& notice) {
  d.notifier->show_notification(notice.title, notice.body);
}

void give_up(WebKitDownload* download, Download& d, std::string reason) {
  report::warning("cannot save the download " + d.name + ": " + reason);
  d.cancel_reason = std::move(reason);
  webkit_download_cancel(download);
}

gboolean decide_destination(WebKitDownload* download, const char* suggested,
                            gpointer data) noexcept {
  auto& d = *static_cast<Download*>(data);
  d.name = safe_download_name(suggested ? suggested : "");
  const char* desktop_choice = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  auto directory =
      download_directory(desktop_choice ? std::optional<std::string>(desktop_choice) : std::nullopt,
                         Environment::process());
  if (!directory) {
    give_up(download, d, "no download directory is known");
    return TRUE;
  }
  auto reserved = reserve_download(*directory, d.name);
  if (!reserved) {
    give_up(download, d, reserved.reason());
    return TRUE;
  }
  d.reservation = std::move(*reserved);
  d.partial = identity(d.reservation->partial_path);
  CharPtr uri(g_filename_to_uri(d.reservation->partial_path.c_str(), nullptr, nullptr));
  if (!uri) {
    abandon_download(*d.reservation);
    d.reservation.reset();
    give_up(download, d, "the partial file has no address");
    return TRUE;
  }
  // The reserved partial file exists, empty: the engine writes over it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

// The engine has opened the partial file, perhaps as a new one.
void created_destination(WebKitDownload*, const char*, gpointer data) noexcept {
  auto& d = *static_cast<Download*>(data);
  if (d.reservation) d.partial = identity(d.reservation->partial_path);
}

void failed(WebKitDownload*, GError* error, gpointer data) noexcept {
  auto& d = *static_cast<Download*>(data);
  d.failed = true;
  // The engine removes what it wrote; a failure before it wrote leaves the
  // empty reservation.
  remove_partial(d);
  std::string reason = !d.cancel_reason.empty()  ? d.cancel_reason
                       : error && error->message ? error->message
                                                 : "unknown error";
  // A give-up was logged where it was decided.
  if (d.cancel_reason.empty()) report::debug("the download " + d.name + " failed: " + reason);
  notify(d, download_failed_notice(calls_and_downloads_texts(), d.name, reason));
}

// What the response declared and what the engine received, for the logic
// to judge. The headers are the response's own: the engine's content length
// is its reading of them, and an HTTP status is known only with them.
DownloadArrival arrival_of(WebKitDownload* download) {
  DownloadArrival arrival;
  arrival.received = webkit_download_get_received_data_length(download);
  WebKitURIResponse* response = webkit_download_get_response(download);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  if (!headers) return arrival;
  arrival.status = webkit_uri_response_get_status_code(response);
  auto header = [headers](const char* name) -> std::optional<std::string> {
    const char* value = soup_message_headers_get_list(headers, name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  arrival.content_length = header("Content-Length");
  arrival.content_range = header("Content-Range");
  arrival.content_encoding = header("Content-Encoding");
  arrival.transfer_encoding = header("Transfer-Encoding");
  return arrival;
}

void finished(WebKitDownload* download, gpointer data) noexcept {
  auto& d = *static_cast<Download*>(data);
  if (d.failed || !d.reservation) return;
  // The engine wrote beside the partial file and has just moved its own
  // over it: that is the file a failure from here on removes.
  d.partial = identity(d.reservation->partial_path);
  // The engine reports a body the network broke off as finished too.
  if (auto whole = check_download_complete(arrival_of(download)); !whole) {
    report::warning("the download " + d.name + " was cut short: " + whole.reason());
    remove_partial(d);
    const auto& texts = calls_and_downloads_texts();
    notify(d, download_failed_notice(texts, d.name, texts.download_cut_short));
    return;
  }
  auto saved = complete_download(*d.reservation);
  if (!saved) {
    report::warning("cannot keep the download " + d.name + ": " + saved.reason());
    remove_partial(d);
    notify(d, download_failed_notice(calls_and_downloads_texts(), d.name, saved.reason()));
    return;
  }
  report::debug("saved a download at " + *saved);
  notify(d, download_finished_notice(calls_and_downloads_texts(), *saved));
}

void started(WebKitWebContext*, WebKitDownload* download, gpointer notifier) noexcept {
  auto* d = new Download{static_cast<Platform*>(notifier)};
  g_object_set_data_full(G_OBJECT(download), kStateKey, d,
                         [](gpointer p) { delete static_cast<Download*>(p); });
  auto& s = d->signals;
  s.push_back(connect(download, "decide-destination", &decide_destination, d));
  s.push_back(connect(download, "created-destination", &created_destination, d));
  s.push_back(connect(download, "failed", &failed, d));
  s.push_back(connect(download, "finished", &finished, d));
}

}  // namespace

SignalConnection save_downloads(WebKitWebContext* context, Platform& notifier) {
  return connect(context, "download-started", &started, &notifier);
}

}  // namespace brisquel::gtk

// The texts of the camera, microphone and screen question and of the
// download notifications, in the client's six languages, chosen by the same
// rule as the other texts. Placeholders: "{host}" (the service's host),
// "{file}" (a file name), "{folder}" (a directory) and "{reason}" (the
// engine's description of a failure).
#pragma once

#include <string>
#include <string_view>

#include "core/texts/texts.h"
#include "core/web/media_permissions.h"

namespace brisquel {

struct CallsAndDownloadsTexts {
  // The permission dialog.
  std::string_view permission_title;
  std::string_view asks_camera;                 // "{host}"
  std::string_view asks_microphone;             // "{host}"
  std::string_view asks_camera_and_microphone;  // "{host}"
  std::string_view asks_screen;                 // "{host}"
  std::string_view allow;
  std::string_view deny;
  // The download notifications: a title and a body each.
  std::string_view download_finished;
  std::string_view download_finished_body;  // "{file}", "{folder}"
  std::string_view download_failed;
  std::string_view download_failed_body;  // "{file}", "{reason}"
  // The reason for a download whose connection ended before all of the
  // file it declared had arrived.
  std::string_view download_cut_short;
};

// One of the six static records; they live as long as the process.
const CallsAndDownloadsTexts& calls_and_downloads_texts(Language language);
// The record for an environment's language (pick_language), and for the
// process environment's, read anew on every call.
const CallsAndDownloadsTexts& calls_and_downloads_texts(const Environment& env);
const CallsAndDownloadsTexts& calls_and_downloads_texts();

// The dialog's question for a media kind, naming the host; empty for kinds
// that are never asked.
std::string permission_question(const CallsAndDownloadsTexts& texts, PermissionKind kind,
                                std::string_view host);

// The notification bodies, filled in one pass, so that a file name holding a
// placeholder's text is shown as it is.
std::string download_finished_body(const CallsAndDownloadsTexts& texts, std::string_view file,
                                   std::string_view folder);
std::string download_failed_body(const CallsAndDownloadsTexts& texts, std::string_view file,
                                 std::string_view reason);

// A desktop notification's two texts.
struct Notice {
  std::string title;
  std::string body;
  bool operator==(const Notice&) const = default;
};

// The notification for a download saved at final_path: its file name and
// the folder that holds it.
Notice download_finished_notice(const CallsAndDownloadsTexts& texts, std::string_view final_path);
// The notification for a download that failed, with the engine's reason.
Notice download_failed_notice(const CallsAndDownloadsTexts& texts, std::string_view file,
                              std::string_view reason);

}  // namespace brisquel

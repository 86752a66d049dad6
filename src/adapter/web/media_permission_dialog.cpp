// Media permission requests of a web view: what the engine asks read as a
// PermissionKind and reported to the logic, which decides it against the
// remembered answers and may ask the user; the question shown in a small
// modal dialog over the window, and its answer reported back.
//
// The engine does not say which frame asks: WebKitGTK 4.1's permission
// requests carry neither a frame nor a security origin, in the UI process
// or the web process. What reaches the client is bounded all the same: the
// navigation rule keeps every frame of another origin out of the view (its
// loads go to the browser), the engine refuses frames of an opaque origin
// and frames the page did not delegate a device to, so a request comes from
// a document of the service's own origin. It is reported as the committed
// top-level document's: nothing sounder can be derived, and a script in the
// frames would not add a boundary a frame's own code could not step around.
#include "adapter/web/media_permission_dialog.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/web/media_permissions.h"

namespace brisquel::adapter {
namespace {

using RequestPtr = GObjectPtr<WebKitPermissionRequest>;

PermissionKind kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return PermissionKind::Screen;
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    if (audio && video) return PermissionKind::CameraAndMicrophone;
    if (video) return PermissionKind::Camera;
    if (audio) return PermissionKind::Microphone;
    return PermissionKind::Other;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Geolocation;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notification;
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return PermissionKind::PointerLock;
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionKind::DeviceInfo;
  return PermissionKind::Other;
}

void settle(WebKitPermissionRequest* request, bool allowed) {
  if (allowed) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

bool window_visible(GtkWidget* view) {
  GtkWidget* top = gtk_widget_get_toplevel(view);
  if (!GTK_IS_WINDOW(top) || !gtk_widget_get_visible(top)) return false;
  GdkWindow* window = gtk_widget_get_window(top);
  return window && !(gdk_window_get_state(window) & GDK_WINDOW_STATE_WITHDRAWN);
}

}  // namespace

// The requests of one view the logic has not settled yet, and its open
// question; a part of the view's entry, so it ends, denying what still
// waits, before the window's widgets go.
struct MediaQuestions {
  explicit MediaQuestions(PlatformWebView& v) : entry(&v) {}
  ~MediaQuestions() {
    close_dialog();
    for (auto& [id, request] : waiting) webkit_permission_request_deny(request.get());
  }

  PlatformWebView* entry;
  std::map<std::uint64_t, RequestPtr> waiting;
  std::uint64_t next_id = 1;
  // The open question; its "destroy" handler forgets it, so a dialog that
  // goes with its parent window is never destroyed again.
  GtkWidget* dialog = nullptr;
  std::vector<SignalConnection> dialog_signals;
  std::vector<SignalConnection> signals;

  bool settle_waiting(std::uint64_t id, bool allowed) {
    auto it = waiting.find(id);
    if (it == waiting.end()) return false;
    RequestPtr request = std::move(it->second);
    waiting.erase(it);
    settle(request.get(), allowed);
    return true;
  }

  void close_dialog() {
    dialog_signals.clear();
    if (GtkWidget* d = std::exchange(dialog, nullptr)) gtk_widget_destroy(d);
  }

  void show(const QuestionSpec& question);

  // A copy of the handler: the logic may tear the view down meanwhile.
  void report_answer(QuestionAnswer answer) {
    auto handler = entry->desc.on_question_answered;
    if (handler) handler(answer);
  }

  static void response(GtkDialog*, int response, gpointer data) noexcept {
    auto* q = static_cast<MediaQuestions*>(data);
    q->close_dialog();
    // Return picks the default, Deny, which is remembered; Escape or the
    // close button answer nothing, which the logic takes as a denial for
    // this document only.
    q->report_answer(response == GTK_RESPONSE_ACCEPT   ? QuestionAnswer::Allow
                     : response == GTK_RESPONSE_REJECT ? QuestionAnswer::Deny
                                                       : QuestionAnswer::Dismissed);
  }

  // Something else destroyed the dialog (its parent window went): nobody
  // can answer any more.
  static void dialog_destroyed(GtkWidget*, gpointer data) noexcept {
    auto* q = static_cast<MediaQuestions*>(data);
    q->dialog = nullptr;
    q->dialog_signals.clear();
    q->report_answer(QuestionAnswer::Gone);
  }

  void document_gone() {
    auto handler = entry->desc.on_document_gone;
    if (handler) handler();
  }

  static void process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                 gpointer data) noexcept {
    static_cast<MediaQuestions*>(data)->document_gone();
  }

  static gboolean permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                     gpointer data) noexcept;
};

void MediaQuestions::show(const QuestionSpec& question) {
  close_dialog();
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(entry->view.get()));
  dialog =
      gtk_message_dialog_new(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                             GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
  // Underlined first letters give each answer a key of its own; Return
  // denies, so typing on into the page never grants a device.
  gtk_dialog_add_button(GTK_DIALOG(dialog), ("_" + question.deny).c_str(), GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(dialog), ("_" + question.allow).c_str(), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  dialog_signals.push_back(connect(dialog, "response", &MediaQuestions::response, this));
  dialog_signals.push_back(connect(dialog, "destroy", &MediaQuestions::dialog_destroyed, this));
  gtk_widget_show(dialog);
}

gboolean MediaQuestions::permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                            gpointer data) noexcept {
  auto& q = *static_cast<MediaQuestions*>(data);
  auto handler = q.entry->desc.on_permission_request;
  if (!handler) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  // Held before the logic hears of it, which may settle it at once.
  const auto id = q.next_id++;
  q.waiting.emplace(id, RequestPtr::ref(request));
  handler(
      PermissionAsked{id, kind_of(request), q.entry->committed, window_visible(GTK_WIDGET(view))});
  return TRUE;
}

Status settle_permission(PlatformWebView& view, std::uint64_t id, bool allowed) {
  if (!view.media || !view.media->settle_waiting(id, allowed)) {
    return fail("no permission request " + std::to_string(id) + " waits");
  }
  return {};
}

Status ask_question(PlatformWebView& view, const QuestionSpec& question) {
  if (!view.media) return fail("the view takes no questions");
  view.media->show(question);
  return {};
}

Status close_question(PlatformWebView& view) {
  if (view.media) view.media->close_dialog();
  return {};
}

void enable_media_capture(PlatformWebView& view) {
  WebKitWebView* web_view = view.view.get();

  auto q = make_part(new MediaQuestions(view));
  auto& s = q->signals;
  s.push_back(
      connect(web_view, "permission-request", &MediaQuestions::permission_request, q.get()));
  s.push_back(
      connect(web_view, "web-process-terminated", &MediaQuestions::process_terminated, q.get()));
  view.media = std::move(q);
}

void media_load_changed(PlatformWebView& view, WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_COMMITTED && view.media) view.media->document_gone();
}

}  // namespace brisquel::adapter

// Media permission requests of a web view: what the engine asks read as a
// PermissionKind, decided by the logic against the remembered answers in
// permissions.json (read anew on every request, so deleting the file asks
// again), and the question put to the user one at a time in a modal dialog
// over the window, in the user's language.
//
// The engine does not say which frame asks: WebKitGTK 4.1's permission
// requests carry neither a frame nor a security origin, in the UI process
// or the web process. What reaches the client is bounded all the same: the
// navigation rule keeps every frame of another origin out of the view (its
// loads go to the browser), the engine refuses frames of an opaque origin
// and frames the page did not delegate a device to, so a request comes from
// a document of the service's own origin. It is decided as the committed
// top-level document's, with the main-frame flag set: nothing sounder can
// be derived, and a script in the frames would not add a boundary a frame's
// own code could not step around.
#include "adapter/web/media_permission_dialog.h"

#include <map>
#include <string>
#include <vector>

#include "core/texts/calls_and_downloads_texts.h"
#include "core/web/media_permissions.h"
#include "core/service/navigation.h"
#include "core/web/permission_prompts.h"
#include "core/web/permission_store.h"
#include "core/base/report.h"

namespace brisquel::gtk {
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

// The requests of one view waiting for the user; a part of the view's entry,
// so it ends, denying what still waits, before the window's widgets go.
struct MediaQuestions {
  explicit MediaQuestions(PlatformWebView& v) : entry(&v) {}
  ~MediaQuestions() {
    close_dialog();
    deny(prompts.deny_all());
  }

  PlatformWebView* entry;
  PermissionPrompts prompts;
  std::map<PermissionPrompts::Id, RequestPtr> waiting;
  PermissionPrompts::Id next_id = 1;
  // The open question; its "destroy" handler forgets it, so a dialog that
  // goes with its parent window is never destroyed again.
  GtkWidget* dialog = nullptr;
  std::vector<SignalConnection> dialog_signals;
  std::vector<SignalConnection> signals;

  void settle_waiting(PermissionPrompts::Id id, bool allowed) {
    auto it = waiting.find(id);
    if (it == waiting.end()) return;
    RequestPtr request = std::move(it->second);
    waiting.erase(it);
    settle(request.get(), allowed);
  }

  void deny(const std::vector<PermissionPrompts::Id>& ids) {
    for (auto id : ids) settle_waiting(id, false);
  }

  void carry_out(const PermissionPrompts::Step& step) {
    for (const auto& settled : step.settled) settle_waiting(settled.id, settled.allowed);
    if (step.next) show(*step.next);
  }

  void close_dialog() {
    dialog_signals.clear();
    if (GtkWidget* d = std::exchange(dialog, nullptr)) gtk_widget_destroy(d);
  }

  // The document that asked is gone: what it waits for is refused.
  void document_gone() {
    close_dialog();
    deny(prompts.new_document());
  }

  void show(const PermissionPrompts::Question& question);
  void answered(int response);

  static void response(GtkDialog*, int response, gpointer data) noexcept {
    static_cast<MediaQuestions*>(data)->answered(response);
  }

  // Something else destroyed the dialog (its parent window went): nobody
  // can answer any more.
  static void dialog_destroyed(GtkWidget*, gpointer data) noexcept {
    auto* q = static_cast<MediaQuestions*>(data);
    q->dialog = nullptr;
    q->dialog_signals.clear();
    q->deny(q->prompts.deny_all());
  }

  static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) noexcept {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<MediaQuestions*>(data)->document_gone();
  }

  static void process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                 gpointer data) noexcept {
    static_cast<MediaQuestions*>(data)->document_gone();
  }

  static gboolean permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                     gpointer data) noexcept;
};

void MediaQuestions::show(const PermissionPrompts::Question& question) {
  const auto& texts = calls_and_downloads_texts();
  auto service = service_address();
  const std::string host = service ? service->hostname() : std::string();
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(entry->view.get()));
  dialog = gtk_message_dialog_new(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                                  GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                  GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                  permission_question(texts, question.kind, host).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(texts.permission_title).c_str());
  // Underlined first letters give each answer a key of its own; Return and
  // Escape deny, so typing on into the page never grants a device.
  gtk_dialog_add_button(GTK_DIALOG(dialog), ("_" + std::string(texts.deny)).c_str(),
                        GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(dialog), ("_" + std::string(texts.allow)).c_str(),
                        GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  dialog_signals.push_back(connect(dialog, "response", &MediaQuestions::response, this));
  dialog_signals.push_back(connect(dialog, "destroy", &MediaQuestions::dialog_destroyed, this));
  gtk_widget_show(dialog);
}

void MediaQuestions::answered(int response) {
  close_dialog();
  if (response != GTK_RESPONSE_ACCEPT && response != GTK_RESPONSE_REJECT) {
    // Closed without an answer: a denial for this document, so the page
    // cannot put the question up again and again.
    carry_out(prompts.dismiss());
    return;
  }
  Environment env = Environment::process();
  MediaAnswers answers = load_permissions(env);
  auto step = prompts.answer(response == GTK_RESPONSE_ACCEPT, answers);
  report::ignored("cannot remember the answer in " + std::string(kPermissionsFile),
                  save_permissions(answers, env), report::Level::Warning);
  carry_out(step);
}

gboolean MediaQuestions::permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                            gpointer data) noexcept {
  auto& q = *static_cast<MediaQuestions*>(data);
  const PermissionKind kind = kind_of(request);
  auto service = service_address();
  if (!service) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  const PermissionRequest asked{kind, q.entry->committed, true, window_visible(GTK_WIDGET(view))};
  switch (decide_permission(asked, *service, load_permissions(Environment::process()))) {
    case PermissionDecision::Allow:
      webkit_permission_request_allow(request);
      return TRUE;
    case PermissionDecision::Deny:
      webkit_permission_request_deny(request);
      return TRUE;
    case PermissionDecision::Ask:
      break;
  }
  const auto id = q.next_id++;
  q.waiting.emplace(id, RequestPtr::ref(request));
  q.carry_out(q.prompts.ask(id, kind));
  return TRUE;
}

void enable_media_capture(PlatformWebView& view) {
  WebKitWebView* web_view = view.view.get();
  WebKitSettings* settings = webkit_web_view_get_settings(web_view);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_mediasource(settings, TRUE);
  // Only the exact value switches, so a stray setting changes nothing.
  if (const char* mock = g_getenv("BRISQUEL_MOCK_CAPTURE_DEVICES"); mock && g_str_equal(mock, "1"))
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);

  auto q = make_part(new MediaQuestions(view));
  auto& s = q->signals;
  s.push_back(
      connect(web_view, "permission-request", &MediaQuestions::permission_request, q.get()));
  s.push_back(connect(web_view, "load-changed", &MediaQuestions::load_changed, q.get()));
  s.push_back(
      connect(web_view, "web-process-terminated", &MediaQuestions::process_terminated, q.get()));
  view.media = std::move(q);
}

}  // namespace brisquel::gtk

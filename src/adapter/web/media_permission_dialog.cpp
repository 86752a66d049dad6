// Media permission requests of a web view: what the engine asks read as a
// PermissionKind, decided by the logic against the remembered answers in
// permissions.json (read anew on every request, so deleting the file asks
// again), and the question put to the user one at a time in a modal dialog
// over the window, in the user's language.
//
// The engine does not say which frame asks. It refuses cross-origin frames
// the page did not delegate a device to (allow="camera" and the like)
// itself, so a request that reaches the client comes from the committed
// top-level document or from a frame that document vouched for; it is
// decided as the committed document's. A script in the frames would not
// add a boundary a frame's own code could not step around, so there is none.
#include "adapter/web/media_permission_dialog.h"

#include <map>
#include <string>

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

// The requests of one view waiting for the user, owned by the view.
struct MediaQuestions {
  WebKitWebView* web_view = nullptr;
  // Read only by the request handler, whose connection the entry owns.
  PlatformWebView* entry = nullptr;
  PermissionPrompts prompts;
  std::map<PermissionPrompts::Id, RequestPtr> waiting;
  PermissionPrompts::Id next_id = 1;
  GtkWidget* dialog = nullptr;

  ~MediaQuestions() {
    close_dialog();
    deny_all();
  }

  void deny_all() {
    for (auto id : prompts.deny_all()) settle_waiting(id, false);
  }

  void settle_waiting(PermissionPrompts::Id id, bool allowed) {
    auto it = waiting.find(id);
    if (it == waiting.end()) return;
    RequestPtr request = std::move(it->second);
    waiting.erase(it);
    settle(request.get(), allowed);
  }

  void close_dialog() {
    if (!dialog) return;
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_widget_destroy(std::exchange(dialog, nullptr));
  }

  void show(const PermissionPrompts::Question& question);
  void answered(int response);
};

void MediaQuestions::show(const PermissionPrompts::Question& question) {
  const auto& texts = calls_and_downloads_texts();
  auto service = service_address();
  const std::string host = service ? service->hostname() : std::string();
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(web_view));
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
  g_signal_connect(dialog, "response",
                   G_CALLBACK(+[](GtkDialog*, int response, gpointer data) noexcept {
                     static_cast<MediaQuestions*>(data)->answered(response);
                   }),
                   this);
  gtk_widget_show(dialog);
}

void MediaQuestions::answered(int response) {
  close_dialog();
  if (response != GTK_RESPONSE_ACCEPT && response != GTK_RESPONSE_REJECT) {
    // Closed without an answer: denied this time, asked again next time.
    deny_all();
    return;
  }
  Environment env = Environment::process();
  MediaAnswers answers = load_permissions(env);
  auto step = prompts.answer(response == GTK_RESPONSE_ACCEPT, answers);
  report::ignored("cannot remember the answer in " + std::string(kPermissionsFile),
                  save_permissions(answers, env), report::Level::Warning);
  for (const auto& settled : step.settled) settle_waiting(settled.id, settled.allowed);
  if (step.next) show(*step.next);
}

gboolean permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                            gpointer data) noexcept {
  auto& q = *static_cast<MediaQuestions*>(data);
  const PermissionKind kind = kind_of(request);
  auto service = service_address();
  if (!service) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  const PermissionRequest asked{kind, q.entry->committed, true,
                                window_visible(GTK_WIDGET(q.web_view))};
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
  if (auto question = q.prompts.ask(id, kind)) q.show(*question);
  return TRUE;
}

}  // namespace

void enable_media_capture(PlatformWebView& view) {
  WebKitWebView* web_view = view.view.get();
  WebKitSettings* settings = webkit_web_view_get_settings(web_view);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_mediasource(settings, TRUE);
  // Only the exact value switches, so a stray setting changes nothing.
  if (const char* mock = g_getenv("BRISQUEL_MOCK_CAPTURE_DEVICES"); mock && g_str_equal(mock, "1"))
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);

  auto* questions = new MediaQuestions{web_view, &view};
  // The questions end with the view; the connection with the view's entry.
  g_object_set_data_full(G_OBJECT(web_view), "brisquel-media-questions", questions,
                         [](gpointer p) { delete static_cast<MediaQuestions*>(p); });
  view.signals.push_back(connect(web_view, "permission-request", &permission_request, questions));
}

}  // namespace brisquel::gtk

// Notifications and attention requests on the site's behalf, made only
// while the user is not looking at the window.
#include "core/service/notifications.h"

#include "core/app/app.h"
#include "core/app/main_window.h"
#include "core/app/user_preferences.h"
#include "core/base/report.h"
#include "core/base/utf8.h"

namespace brisquel {

void show_notification(App& app, const std::string& title, const std::string& body) {
  app.platform.show_notification(title, body);
}

void notify_site(App& app, const std::string& title, const std::string& body) {
  if (main_window_focused(app) || quiet_now(app)) return;
  const ShownNotification shown = site_notification(app, title, body);
  show_notification(app, utf8::truncate(shown.title, kTitleMaxNotificationChars),
                    utf8::truncate(shown.body, kBodyMaxNotificationChars));
}

void request_attention(App& app) {
  if (main_window_focused(app) || quiet_now(app)) return;
  if (!app.platform.window_exists(kMainWindow)) return;
  report::ignored("cannot ask for attention",
                  app.platform.window_request_attention(kMainWindow, AttentionKind::Informational));
}

}  // namespace brisquel

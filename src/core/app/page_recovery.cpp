// The content view's offline recovery; see page_recovery.h.
#include "core/app/page_recovery.h"

#include "core/app/app.h"
#include "core/web/offline_page.h"

namespace brisquel {
namespace {

// The offline page in the colours the site last reported.
std::string offline_page_for(App& app, const std::string& reason) {
  OfflineTheme theme;
  app.title_bar.with([&](TitleBarState& state) {
    theme.dark = state.dark;
    theme.background = state.background;
  });
  return offline_page_html(offline_texts(app.env), theme, reason);
}

}  // namespace

RecoveryAnswer page_recovery_event(App& app, const RecoveryEvent& event) {
  if (!app.recovery) return {};
  RecoveryAnswer answer = app.recovery->handle(event);
  for (RecoveryRequest& request : answer.requests) {
    if (request.kind == RecoveryRequest::Kind::ShowOfflinePage) {
      request.html = offline_page_for(app, request.reason);
    }
  }
  return answer;
}

}  // namespace brisquel

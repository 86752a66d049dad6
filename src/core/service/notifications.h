// Notifications and attention on the site's behalf, only while the user is
// not looking at the window.
#pragma once

#include <cstddef>
#include <string>

namespace brisquel {

struct App;

inline constexpr std::size_t kTitleMaxNotificationChars = 80;
inline constexpr std::size_t kBodyMaxNotificationChars = 240;

void show_notification(App& app, const std::string& title, const std::string& body);
void notify_site(App& app, const std::string& title, const std::string& body);
void request_attention(App& app);

}  // namespace brisquel

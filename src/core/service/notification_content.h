// What a site notification shows, by the user's choice: the sender and the
// message, the sender with a neutral body, or neither.
#pragma once

#include <string>
#include <string_view>

#include "core/app/preferences.h"

namespace brisquel {

struct ShownNotification {
  std::string title;
  std::string body;
  bool operator==(const ShownNotification&) const = default;
};

// new_message is the localised "New message" that stands in for a hidden body.
ShownNotification shown_notification(NotificationContent content, std::string title,
                                     std::string body, std::string_view new_message);

}  // namespace brisquel

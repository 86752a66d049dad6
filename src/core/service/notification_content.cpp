// What a site notification shows; see notification_content.h.
#include "core/service/notification_content.h"

#include <utility>

#include "core/service/packaged.h"

namespace brisquel {

// Picks by the user's choice which of the site's two texts survive: both for SenderAndMessage, the
// title alone for SenderOnly, and neither for Nothing, where the product name becomes the title
// and new_message the body.
ShownNotification shown_notification(NotificationContent content, std::string title,
                                     std::string body, std::string_view new_message) {
  switch (content) {
    case NotificationContent::SenderAndMessage:
      break;
    case NotificationContent::SenderOnly:
      body = std::string(new_message);
      break;
    case NotificationContent::Nothing:
      title = std::string(kProductName);
      body = std::string(new_message);
      break;
  }
  return {std::move(title), std::move(body)};
}

}  // namespace brisquel

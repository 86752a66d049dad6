// Escaping a notification body for servers that read markup; see
// notification_body.h.
#include "core/service/notification_body.h"

#include <algorithm>

namespace brisquel {

bool reads_body_markup(const std::vector<std::string>& capabilities) {
  return std::find(capabilities.begin(), capabilities.end(), "body-markup") != capabilities.end();
}

std::string notification_body(std::string_view text, bool server_reads_markup) {
  if (!server_reads_markup) return std::string(text);
  std::string body;
  body.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        body += "&amp;";
        break;
      case '<':
        body += "&lt;";
        break;
      case '>':
        body += "&gt;";
        break;
      case '\r':
        // Markup reads a bare carriage return as a line break.
        body += "&#13;";
        break;
      default:
        body += c;
    }
  }
  return body;
}

}  // namespace brisquel

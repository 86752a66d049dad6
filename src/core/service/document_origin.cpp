// The calling-document check of page calls; see document_origin.h.
#include "core/service/document_origin.h"

namespace brisquel {

std::string origin_prefix(const url::Url& u) {
  if (!u.host || !u.username.empty() || !u.password.empty() || u.has_opaque_path) return "";
  return u.scheme + "://" + u.host_text() + "/";
}

bool same_document_origin(const std::string& document, const url::Url& committed,
                          const std::string& prefix) {
  if (!prefix.empty() && document.compare(0, prefix.size(), prefix) == 0) return true;
  auto parsed = url::parse(document);
  return parsed && parsed->scheme == committed.scheme && parsed->host == committed.host &&
         parsed->port == committed.port;
}

}  // namespace brisquel

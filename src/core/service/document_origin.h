// Whether a page call comes from the document a web view committed: the
// check that keeps a neighbour document, replaced while its call was on the
// way, from speaking with the rights of the page that replaced it.
#pragma once

#include <string>

#include "core/base/url.h"

namespace brisquel {

// "scheme://host[:port]/" of a committed address, or "" when an address of
// that origin cannot be recognised by its text alone (no host, userinfo, an
// opaque path). A serialised address that starts with a non-empty prefix has
// the committed origin.
std::string origin_prefix(const url::Url& committed);

// Same scheme, host and port as the committed address. `prefix` is
// origin_prefix(committed), passed in so that most calls are answered by a
// comparison of text instead of a parse.
bool same_document_origin(const std::string& document, const url::Url& committed,
                          const std::string& prefix);

}  // namespace brisquel

// Whether a page call comes from the document a web view committed: the
// check that keeps a neighbour document, replaced while its call was on the
// way, from speaking with the rights of the page that replaced it.
#pragma once

#include <string_view>

#include "core/base/url.h"

namespace brisquel {

// Whether the calling document's address is a page of the committed one's
// site (is_page_of): same scheme, host and port.
bool same_document_origin(std::string_view document, const url::Url& committed);

}  // namespace brisquel

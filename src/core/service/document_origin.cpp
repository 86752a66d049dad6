// The calling-document check of page calls; see document_origin.h.
#include "core/service/document_origin.h"

#include "core/service/navigation.h"

namespace brisquel {

bool same_document_origin(std::string_view document, const url::Url& committed) {
  return is_page_of(committed, document);
}

}  // namespace brisquel

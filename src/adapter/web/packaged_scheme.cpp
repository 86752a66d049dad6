// The packaged-file scheme: answers the engine's requests from the packaged
// table, and registers the scheme as a secure, local one.
#include "adapter/web/packaged_scheme.h"

#include <optional>
#include <string>

#include "adapter/platform/gobject_ptr.h"
#include "core/base/url.h"
#include "core/service/packaged.h"
#include "core/service/packaged_path.h"

namespace brisquel::adapter {
namespace {

using HeadersPtr = Owned<SoupMessageHeaders, soup_message_headers_unref>;

std::optional<PackagedFile> packaged_file_at(const char* uri) {
  if (!uri) return std::nullopt;
  auto address = url::parse(uri);
  if (!address || address->scheme != kPackagedScheme || !address->host ||
      address->host->serialized != kPackagedHost) {
    return std::nullopt;
  }
  const std::string path = address->pathname();
  auto key = packaged_table_path(path.empty() ? "/" : path);
  if (!key) return std::nullopt;
  return packaged_file(*key);
}

void answer_packaged_request(WebKitURISchemeRequest* request, gpointer) noexcept {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<PackagedFile> file = packaged_file_at(uri);
  if (!file) {
    ErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no packaged file at %s",
                               uri ? uri : "(none)"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const gint64 length = static_cast<gint64>(file->content.size());
  BytesPtr bytes(g_bytes_new(file->content.data(), file->content.size()));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_content_type(response.get(), file->content_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  // The header as well, so that scripts reading the response see the type.
  HeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  soup_message_headers_append(headers.get(), "Content-Type", file->content_type.c_str());
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_packaged_scheme(WebKitWebContext* context) {
  const std::string scheme(kPackagedScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &answer_packaged_request, nullptr,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure: packaged pages are a secure context like https pages. Local: only
  // other packaged pages may embed or link to them, never a remote site.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace brisquel::adapter

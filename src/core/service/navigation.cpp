// The service address and which navigations stay in the window.
#include "core/service/navigation.h"

namespace brisquel {

Result<url::Url> parse_service_address(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return parsed.error();
  if (parsed->scheme != "https" && parsed->scheme != "http") {
    // Any other scheme has an opaque origin, so no page would ever count as
    // the service's.
    return fail("not an http or https address");
  }
  return parsed;
}

Result<url::Url> service_address() { return parse_service_address(built_in_service_address()); }

std::string service_origin(const url::Url& service) { return url::origin_of(service).serialize(); }

std::string service_origin() {
  auto service = service_address();
  return service ? service_origin(*service) : std::string();
}

bool is_page_of(const url::Url& site, const url::Url& address) {
  // The address's own scheme, host and port: a blob: document made by a
  // service page shares its origin but is a document of its own.
  return site.host && site.scheme == address.scheme && site.host == address.host &&
         site.port == address.port;
}

bool is_page_of(const url::Url& site, std::string_view address) {
  auto parsed = url::parse(address);
  return parsed && is_page_of(site, *parsed);
}

std::optional<url::Url> resolve_against_service(std::string_view reference) {
  auto service = service_address();
  if (!service) return std::nullopt;
  auto joined = url::parse(reference, &*service);
  if (!joined) return std::nullopt;
  return std::move(*joined);
}

bool decide_navigation(const url::Url& service, const url::Url& address, Platform& platform) {
  if (is_page_of(service, address)) return true;
  if (address.scheme == "about" || address.scheme == "blob" || address.scheme == "data") {
    return true;
  }
  if (address.scheme == "https" && address.host && address.host->kind == url::HostKind::Domain &&
      address.host->serialized == kSignInHost) {
    return true;
  }
  // A page, or any frame in it, must not make the desktop open a local file:
  // together with a download that could run code the page supplied.
  if (address.scheme != "file") platform.open_external(address.href());
  return false;
}

void decide_new_window(const url::Url& address, Platform& platform) {
  if (address.scheme == "http" || address.scheme == "https" || address.scheme == "mailto") {
    platform.open_external(address.href());
  }
}

}  // namespace brisquel

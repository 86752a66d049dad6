// The one web service the client shows: its built-in address, its origin, and
// which navigations of the content view stay in the window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/app/platform.h"
#include "core/base/result.h"
#include "core/base/url.h"

namespace brisquel {

// The address text fixed at build time from BRISQUEL_URL. Defined by a
// generated source file, so a build for another address recompiles only that.
std::string_view built_in_service_address();

// Host of Google's account sign-in pages, which may load inside the window.
inline constexpr std::string_view kSignInHost = "accounts.google.com";

// Parses a service address. Anything that is not an absolute http or https
// URL fails with the parser's reason.
Result<url::Url> parse_service_address(std::string_view text);

// The built-in address, parsed anew on every call; never read from the
// environment.
Result<url::Url> service_address();

// ASCII serialisation of the service's origin, e.g. "https://brisquel.app";
// empty when the address does not parse.
std::string service_origin();
std::string service_origin(const url::Url& service);

// Whether an address is one of the pages of the site at `site`: its own
// scheme, host and port are the site's (userinfo, path and the rest do not
// count; a blob: or data: address is never one, whoever made it). For http
// and https that is the same origin; it also holds for the client's packaged
// pages, which have no origin of their own. The one answer to "is this the
// service?" and to "is this still the committed document?".
bool is_page_of(const url::Url& site, const url::Url& address);
// The same for address text; text that does not parse is no page of it.
bool is_page_of(const url::Url& site, std::string_view address);

// Joins a reference such as "/legal/apps" onto the service address.
std::optional<url::Url> resolve_against_service(std::string_view reference);

// Whether a navigation of the content view, frames included, may go ahead.
// Addresses that leave the service are handed to the desktop and cancelled.
bool decide_navigation(const url::Url& service, const url::Url& address, Platform& platform);

// A page asked for a new window. None is ever created; web and mail addresses
// go to the desktop, anything else is dropped.
void decide_new_window(const url::Url& address, Platform& platform);

}  // namespace brisquel

// Why a top-level page load failed, in the client's own words: the adapter
// maps the engine's, GIO's, the resolver's and TLS errors onto these, and the
// client decides from them whether the service is out of reach.
#pragma once

#include <string_view>

namespace brisquel {

enum class LoadFailure {
  NoRoute,          // network or host unreachable, no network at all
  NameNotResolved,  // DNS found no address, or could not be asked
  Refused,          // nothing listens on the port
  Reset,            // the connection broke or closed mid-way
  TimedOut,
  Tls,          // the TLS handshake failed
  Certificate,  // the service's certificate was refused: never loaded, never excused
  Proxy,        // the proxy could not be reached or refused
  Transport,    // the engine's generic transport failure
  Cancelled,    // another navigation or a stop replaced the load
  Policy,       // the client's navigation rules stopped it
  Plugin,
  Other,
};

// Whether the failure means the service is out of reach, so the offline page
// stands in for the engine's error page and the load is retried.
bool is_network_failure(LoadFailure failure);

// A short stable name for logs.
std::string_view load_failure_name(LoadFailure failure);

}  // namespace brisquel

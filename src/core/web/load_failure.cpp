// Which failed loads are the network's fault; see load_failure.h.
#include "core/web/load_failure.h"

namespace brisquel {

// Sorts load failures into those that count as the service being out of reach, and gives each a
// fixed text name. Both functions list every enumerator and have no default, so a compiler that
// warns about unhandled enumerators points at both when one is added. Certificate and Tls count as
// network failures, like a refused connection. The enumerators that only break, and a value
// outside the enum, end at false.
bool is_network_failure(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::NoRoute:
    case LoadFailure::NameNotResolved:
    case LoadFailure::Refused:
    case LoadFailure::Reset:
    case LoadFailure::TimedOut:
    case LoadFailure::Tls:
    case LoadFailure::Certificate:
    case LoadFailure::Proxy:
    case LoadFailure::Transport:
      return true;
    case LoadFailure::Cancelled:
    case LoadFailure::Policy:
    case LoadFailure::Plugin:
    case LoadFailure::Other:
      break;
  }
  return false;
}

// The views point at string literals, so they stay valid after the call.
std::string_view load_failure_name(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::NoRoute:
      return "no-route";
    case LoadFailure::NameNotResolved:
      return "name-not-resolved";
    case LoadFailure::Refused:
      return "refused";
    case LoadFailure::Reset:
      return "reset";
    case LoadFailure::TimedOut:
      return "timed-out";
    case LoadFailure::Tls:
      return "tls";
    case LoadFailure::Certificate:
      return "certificate";
    case LoadFailure::Proxy:
      return "proxy";
    case LoadFailure::Transport:
      return "transport";
    case LoadFailure::Cancelled:
      return "cancelled";
    case LoadFailure::Policy:
      return "policy";
    case LoadFailure::Plugin:
      return "plugin";
    case LoadFailure::Other:
      break;
  }
  return "other";
}

}  // namespace brisquel

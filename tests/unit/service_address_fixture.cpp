// The unit tests' stand-in for the generated service address.
#include "core/service/navigation.h"

namespace brisquel {
std::string_view built_in_service_address() { return "https://brisquel.test/"; }
}  // namespace brisquel

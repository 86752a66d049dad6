// One JSON library for the whole client: ordered objects keep member order
// as written, which the title bar state's byte-exact form relies on.
#pragma once

#include <nlohmann/json.hpp>

namespace brisquel {
using Json = nlohmann::ordered_json;
}

// The modifier states the key tests press with.
#pragma once

#include "core/web/keys.h"

namespace brisquel::testing::keys {

// Named Modifiers values, each setting just the flags in its name through designated initializers
// and leaving the rest at the struct's defaults.
inline constexpr Modifiers kNone{};
inline constexpr Modifiers kCtrl{.ctrl = true};
inline constexpr Modifiers kShift{.shift = true};
inline constexpr Modifiers kAlt{.alt = true};
inline constexpr Modifiers kCtrlShift{.ctrl = true, .shift = true};
inline constexpr Modifiers kCtrlAlt{.ctrl = true, .alt = true};
inline constexpr Modifiers kCtrlSuper{.ctrl = true, .super = true};
// Shift is written before alt because designated initializers must follow the declaration order of
// the members.
inline constexpr Modifiers kAltShift{.shift = true, .alt = true};

}  // namespace brisquel::testing::keys

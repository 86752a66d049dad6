// The preferences window and the logic's wake-ups, on the user-interface
// thread.
#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"
#include "adapter/platform/preferences_window.h"

namespace brisquel::adapter {

Status GtkPlatform::show_preferences(const PreferencesSpec& desc) {
  return on_ui<Status>([&]() -> Status {
    if (quitting_) return fail("the client is ending");
    PlatformWindow* parent = desc.parent_window.empty() ? nullptr : find_window(desc.parent_window);
    show_preferences_window(preferences_, desc, parent ? parent->gtk() : nullptr);
    return {};
  });
}

Status GtkPlatform::refresh_preferences(const PreferencesSpec& desc) {
  return on_ui<Status>([&]() -> Status {
    refresh_preferences_window(preferences_, desc);
    return {};
  });
}

void GtkPlatform::wake_after(const std::string& id, std::uint32_t seconds,
                             std::function<void()> on_wake) {
  ui_.post([this, id, seconds, on_wake = std::move(on_wake)]() mutable {
    if (quitting_) return;
    auto& wake = wakes_[id];
    wake = std::make_unique<Wake>();
    wake->on_wake = std::move(on_wake);
    // The wake is owned by wakes_, which removes its source when it goes.
    wake->source = g_timeout_add_seconds(
        seconds,
        [](gpointer data) noexcept -> gboolean {
          auto* fired = static_cast<Wake*>(data);
          fired->source.fired();
          // The call may replace this very wake: run a copy.
          auto call = fired->on_wake;
          if (call) call();
          return G_SOURCE_REMOVE;
        },
        wake.get());
  });
}

}  // namespace brisquel::adapter

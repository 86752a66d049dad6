// RAII for D-Bus signal subscriptions and for the cancellable of an async
// call whose callback must not outlive its owner.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "adapter/platform/gobject_ptr.h"
#include "adapter/platform/weak_data.h"

namespace brisquel::adapter {

// A g_dbus_connection_signal_subscribe that ends with its owner. The
// handler gets the signal's parameters and `data`; the subscription reaches
// them through a weak handle (weak_data.h), so a signal GIO dispatches after
// the owner unsubscribed never reaches freed state.
class BusSubscription {
 public:
  using Handler = void (*)(GVariant* parameters, gpointer data);

  BusSubscription() = default;
  // Subscribes to `member` of `interface` from `sender` at `path`.
  BusSubscription(GDBusConnection* bus, const char* sender, const char* interface,
                  const char* member, const char* path, Handler handler, gpointer data)
      : bus_(GObjectPtr<GDBusConnection>::ref(bus)),
        target_(std::make_shared<Target>(Target{handler, data})) {
    id_ = g_dbus_connection_signal_subscribe(bus, sender, interface, member, path, nullptr,
                                             G_DBUS_SIGNAL_FLAGS_NONE, &BusSubscription::deliver,
                                             weak_data(target_), &free_weak_data<Target>);
  }
  ~BusSubscription() { reset(); }
  BusSubscription(const BusSubscription&) = delete;
  BusSubscription& operator=(const BusSubscription&) = delete;
  BusSubscription(BusSubscription&& o) noexcept { *this = std::move(o); }
  BusSubscription& operator=(BusSubscription&& o) noexcept {
    if (this != &o) {
      reset();
      bus_ = std::move(o.bus_);
      target_ = std::move(o.target_);
      id_ = std::exchange(o.id_, 0u);
    }
    return *this;
  }
  void reset() {
    if (bus_ && id_) g_dbus_connection_signal_unsubscribe(bus_.get(), id_);
    id_ = 0;
    target_.reset();
    bus_.reset();
  }

 private:
  struct Target {
    Handler handler;
    gpointer data;
  };

  static void deliver(GDBusConnection*, const char*, const char*, const char*, const char*,
                      GVariant* parameters, gpointer weak) noexcept {
    if (auto target = lock_weak_data<Target>(weak)) target->handler(parameters, target->data);
  }

  GObjectPtr<GDBusConnection> bus_;
  std::shared_ptr<Target> target_;
  guint id_ = 0;
};

// A cancellable that is cancelled when its owner goes: callbacks that see
// G_IO_ERROR_CANCELLED must not touch the owner.
class CancelOnDestroy {
 public:
  CancelOnDestroy() : c_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}
  ~CancelOnDestroy() { g_cancellable_cancel(c_.get()); }
  CancelOnDestroy(const CancelOnDestroy&) = delete;
  CancelOnDestroy& operator=(const CancelOnDestroy&) = delete;
  GCancellable* get() const { return c_.get(); }
  // Cancels what runs and starts afresh.
  void renew() {
    g_cancellable_cancel(c_.get());
    c_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  }

 private:
  GObjectPtr<GCancellable> c_;
};

inline bool cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace brisquel::adapter

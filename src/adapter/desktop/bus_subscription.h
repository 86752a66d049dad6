// RAII for D-Bus signal subscriptions and for the cancellable of an async
// call whose callback must not outlive its owner.
#pragma once

#include <gio/gio.h>

#include <utility>

#include "adapter/platform/gobject_ptr.h"

namespace brisquel::adapter {

// A g_dbus_connection_signal_subscribe that ends with its owner.
class BusSubscription {
 public:
  BusSubscription() = default;
  BusSubscription(GDBusConnection* bus, guint id)
      : bus_(GObjectPtr<GDBusConnection>::ref(bus)), id_(id) {}
  ~BusSubscription() { reset(); }
  BusSubscription(const BusSubscription&) = delete;
  BusSubscription& operator=(const BusSubscription&) = delete;
  BusSubscription(BusSubscription&& o) noexcept { *this = std::move(o); }
  BusSubscription& operator=(BusSubscription&& o) noexcept {
    if (this != &o) {
      reset();
      bus_ = std::move(o.bus_);
      id_ = std::exchange(o.id_, 0u);
    }
    return *this;
  }
  void reset() {
    if (bus_ && id_) g_dbus_connection_signal_unsubscribe(bus_.get(), id_);
    id_ = 0;
    bus_.reset();
  }

 private:
  GObjectPtr<GDBusConnection> bus_;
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

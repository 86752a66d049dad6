// How signal handlers and the state they work on live and die, one rule for
// the whole adapter:
//
//  - The state a handler works on is a C++ object owned by what it is about:
//    a window's or web view's entry (PlatformWindow, PlatformWebView) or a
//    part the entry holds alone (Part<T>, platform_objects.h); an engine
//    object that has no entry (a download, a tray menu item) owns its state
//    itself, through g_object_set_data_full.
//  - Every handler is connected with connect() below, and the
//    SignalConnection it answers is owned by the state the handler's data
//    points at. Destroying the state disconnects its handlers; an instance
//    that goes first clears the connection's weak pointer, leaving nothing
//    to disconnect. Neither end can outlive the other.
//  - A widget the state did not create alone and that can die under it (a
//    dialog destroyed with its parent window) is known through its
//    "destroy" signal, connected the same way, never kept as a bare pointer.
//  - A bus name owned or watched, an exported object and a signal
//    subscription are undone by their owner's destructor too, but GIO can
//    still dispatch traffic queued before: they reach the owner through a
//    weak handle freed by their destroy notify (weak_data.h).
#pragma once

#include <glib-object.h>

#include <utility>

namespace brisquel::adapter {

// One handler of one instance, connected for as long as this object lives.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {
    if (instance_) g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  ~SignalConnection() { disconnect(); }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&& o) noexcept { *this = std::move(o); }
  SignalConnection& operator=(SignalConnection&& o) noexcept {
    if (this != &o) {
      disconnect();
      instance_ = o.instance_;
      id_ = std::exchange(o.id_, 0);
      if (instance_) {
        g_object_remove_weak_pointer(G_OBJECT(instance_), &o.instance_);
        o.instance_ = nullptr;
        g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
      }
    }
    return *this;
  }
  // Whether the instance is still there and the handler connected.
  explicit operator bool() const { return instance_ && id_; }
  void disconnect() {
    if (instance_) {
      if (id_) g_signal_handler_disconnect(instance_, id_);
      g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
    }
    instance_ = nullptr;
    id_ = 0;
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

// Connects `handler` (a function whose last argument is `data`) to the
// instance's signal; the answer is to be kept by the state `data` points at.
template <class Instance, class Handler>
[[nodiscard]] SignalConnection connect(Instance* instance, const char* signal, Handler handler,
                                       void* data, GConnectFlags flags = GConnectFlags(0)) {
  gulong id = g_signal_connect_data(instance, signal, G_CALLBACK(handler), data, nullptr, flags);
  return SignalConnection(instance, id);
}

}  // namespace brisquel::adapter

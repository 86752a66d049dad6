// Ownership of GLib and GObject references in C++. GObjectPtr holds one
// reference; adopt() takes over a reference the caller was given, ref() adds
// one, and a floating reference is sunk. GVariant, GError and the like get
// their own deleters, so no raw unref pairs appear in the adapter.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <utility>

namespace brisquel::gtk {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  GObjectPtr(std::nullptr_t) {}
  ~GObjectPtr() { reset(); }
  GObjectPtr(const GObjectPtr& other) : p_(other.p_) {
    if (p_) g_object_ref(p_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  // Takes over a full reference (sinking a floating one).
  static GObjectPtr adopt(T* p) {
    GObjectPtr r;
    if (p && g_object_is_floating(p)) g_object_ref_sink(p);
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  static GObjectPtr ref(T* p) {
    GObjectPtr r;
    if (p) r.p_ = static_cast<T*>(g_object_ref_sink(p));
    return r;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* release() { return std::exchange(p_, nullptr); }
  void reset() {
    if (auto* p = std::exchange(p_, nullptr)) g_object_unref(p);
  }

 private:
  T* p_ = nullptr;
};

struct GVariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
struct GBytesDeleter {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};

using VariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using CharPtr = std::unique_ptr<char, GFreeDeleter>;
using BytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

// Adopts a returned GVariant, sinking a floating one.
inline VariantPtr adopt_variant(GVariant* v) {
  return VariantPtr(v ? g_variant_ref_sink(v) : nullptr);
}

// Connects a signal for as long as the connection object lives.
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

}  // namespace brisquel::gtk

// Ownership of GLib and GObject references in C++, one vocabulary for the
// whole adapter: GObjectPtr for GObjects, Owned<T, free> for every other
// GLib type with a free or unref function, out() for GError** arguments,
// SourceId for main-loop sources. No raw unref pairs appear in the adapter.
// Signal handlers have their own rule: see signal_connection.h.
//
// GObjectPtr keeps taking over and adding a reference apart:
//   adopt(p)  takes over the full reference the caller was given;
//   ref(p)    adds a reference of its own to an object someone else owns;
//   sink(p)   takes over a newly made floating object (a widget not yet in a
//             container), making its floating reference a full one.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace brisquel::adapter {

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

  static GObjectPtr adopt(T* p) {
    // A floating reference is nobody's yet: sink() says so at the call.
    g_warn_if_fail(!p || !g_object_is_floating(p));
    GObjectPtr r;
    r.p_ = p;
    return r;
  }
  static GObjectPtr ref(T* p) {
    GObjectPtr r;
    if (p) r.p_ = static_cast<T*>(g_object_ref(p));
    return r;
  }
  static GObjectPtr sink(T* p) {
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

// A unique owner for a GLib type released by `free`.
template <auto free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const {
    free(p);
  }
};
template <class T, auto free>
using Owned = std::unique_ptr<T, FreeWith<free>>;

inline void free_strv(char** strv) { g_strfreev(strv); }

using VariantPtr = Owned<GVariant, g_variant_unref>;
using ErrorPtr = Owned<GError, g_error_free>;
using CharPtr = Owned<char, g_free>;
using BytesPtr = Owned<GBytes, g_bytes_unref>;
using StrvPtr = Owned<char*, free_strv>;
using DirPtr = Owned<GDir, g_dir_close>;
using SourcePtr = Owned<GSource, g_source_unref>;

// Adopts a returned GVariant, sinking a floating one.
inline VariantPtr adopt_variant(GVariant* v) {
  return VariantPtr(v ? g_variant_ref_sink(v) : nullptr);
}

// A GError** argument that lands in an ErrorPtr once the call's statement
// ends:  ErrorPtr error;  g_foo(..., out(error));  if (error) ...
class ErrorOut {
 public:
  explicit ErrorOut(ErrorPtr& target) : target_(target) {}
  ~ErrorOut() {
    if (raw_) target_.reset(raw_);
  }
  ErrorOut(const ErrorOut&) = delete;
  ErrorOut& operator=(const ErrorOut&) = delete;
  operator GError**() { return &raw_; }

 private:
  ErrorPtr& target_;
  GError* raw_ = nullptr;
};
inline ErrorOut out(ErrorPtr& error) {
  error.reset();
  return ErrorOut(error);
}

// The message of an error, or `fallback` when there is none.
inline std::string error_text(const ErrorPtr& error, const char* fallback) {
  return error && error->message ? error->message : fallback;
}

// A main-loop source id, removed when the holder goes first.
class SourceId {
 public:
  SourceId() = default;
  ~SourceId() { reset(); }
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;
  SourceId& operator=(guint id) {
    reset();
    id_ = id;
    return *this;
  }
  explicit operator bool() const { return id_ != 0; }
  // The source ran its last time and is gone already.
  void fired() { id_ = 0; }
  void reset() {
    if (id_) g_source_remove(std::exchange(id_, 0u));
  }

 private:
  guint id_ = 0;
};

}  // namespace brisquel::adapter

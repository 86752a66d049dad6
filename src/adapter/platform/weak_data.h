// User data for a GIO registration that can call back after its owner has
// gone: a bus name owned or watched, an exported object, a signal
// subscription. GIO may still dispatch traffic queued before the owner
// undid the registration, and frees the user data only once that is
// drained, through the destroy notify. So the registration holds a weak
// handle to the owner, freed by that notify, and each callback locks it:
// a callback that comes late finds nothing and does nothing.
#pragma once

#include <glib.h>

#include <memory>

namespace brisquel::adapter {

template <class T>
gpointer weak_data(const std::shared_ptr<T>& owner) {
  return new std::weak_ptr<T>(owner);
}

template <class T>
void free_weak_data(gpointer data) noexcept {
  delete static_cast<std::weak_ptr<T>*>(data);
}

// The owner, kept alive for the callback's duration, or null once it is gone.
template <class T>
std::shared_ptr<T> lock_weak_data(gpointer data) {
  return static_cast<std::weak_ptr<T>*>(data)->lock();
}

}  // namespace brisquel::adapter

// Shared application state behind a lock. A record is registered once; a
// holder that fails while holding the lock leaves it unusable ("poisoned"),
// and every later user then takes its documented safe path instead of
// crashing.
#pragma once

#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/base/report.h"

namespace brisquel {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Registers the record; a second registration is refused.
  bool put(T value) {
    std::lock_guard lock(mutex_);
    if (value_) return false;
    value_.emplace(std::move(value));
    return true;
  }

  bool registered() const {
    std::lock_guard lock(mutex_);
    return value_.has_value();
  }

  // Runs f with the record under the lock. Answers nothing when the record
  // was never registered or the lock is unusable. An exception escaping f
  // poisons the lock and is swallowed here, so it never crosses a module.
  template <class F>
  auto with(F&& f) -> std::optional<std::conditional_t<std::is_void_v<std::invoke_result_t<F, T&>>,
                                                       bool, std::invoke_result_t<F, T&>>> {
    using R = std::invoke_result_t<F, T&>;
    std::lock_guard lock(mutex_);
    if (!value_ || poisoned_) return std::nullopt;
    try {
      if constexpr (std::is_void_v<R>) {
        f(*value_);
        return true;
      } else {
        return f(*value_);
      }
    } catch (...) {
      report::warning("shared state is unusable from now on: " + report::current_exception_text());
      poisoned_ = true;
      return std::nullopt;
    }
  }

  bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
  bool poisoned_ = false;
};

}  // namespace brisquel

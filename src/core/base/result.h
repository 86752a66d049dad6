// Failures as values: every operation that can fail answers a Result carrying
// either its value or a short reason. Nothing throws across module boundaries.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace brisquel {

// Carries the outcome of an operation as a value: a caller builds a Result implicitly from either
// a T or the Error that fail() makes, tests it, and only then reads value() or error(). The
// general template keeps one of the two in a variant, while Result<void> keeps a flag beside an
// Error.
struct Error {
  std::string reason;
};

inline Error fail(std::string reason) { return Error{std::move(reason)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Precondition: ok(). On a failed Result std::get throws std::bad_variant_access.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(v_); }
  const std::string& reason() const { return error().reason; }

  template <class U>
  T value_or(U&& fallback) const {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // Unlike the general template, this may be read on success too and then gives an empty reason.
  const Error& error() const { return error_; }
  const std::string& reason() const { return error_.reason; }

 private:
  Error error_;
  bool ok_ = true;
};

using Status = Result<void>;

}  // namespace brisquel

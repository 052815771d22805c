#pragma once

// A value or an error text. Errors in the supervisor core are the system's own
// messages, passed unchanged up to the UI, so an error is just its text.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace nimbrel {

// The error side of a Result: `return Error{"Path is outside Nimbrel HQ."};`
struct Error {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
   public:
    Result(T value) : value_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : value_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return value_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // Throws std::bad_variant_access when called on an error.
    T& value() & { return std::get<0>(value_); }
    const T& value() const& { return std::get<0>(value_); }
    T&& value() && { return std::get<0>(std::move(value_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Throws std::bad_variant_access when called on a value.
    const std::string& error() const { return std::get<1>(value_).message; }

   private:
    std::variant<T, Error> value_;
};

// Success without a value, or an error text. `return {};` is success.
template <>
class [[nodiscard]] Result<void> {
   public:
    Result() = default;
    Result(Error error) : error_(std::move(error.message)) {}

    bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }
    const std::string& error() const { return *error_; }

   private:
    std::optional<std::string> error_;
};

}  // namespace nimbrel

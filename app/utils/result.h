#pragma once
// The result of a call that can fail in a way its caller must handle: a value, or an error from the
// enum of the call's area (SellerError, StaffLoginError ...). The error says what went wrong, never
// in words for the user: the screen picks the text from the text table. Broken storage and
// programming faults still throw; a Result is for the outcomes a caller is expected to meet.
//
//     kavlo::Result<SellerAccount, SellerError> r = sellers.add(...);
//     if (!r) showMessage(r.error() == SellerError::duplicatePassword ? "dup_pwd" : "dup_name");
//     return kavlo::fail(SellerError::duplicateName);   // inside the call

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace kavlo {

// The error side, so that a Result whose value and error share a type stays unambiguous.
template <typename E>
struct Failure {
    E error;
};

template <typename E>
Failure<std::decay_t<E>> fail(E&& error) {
    return {std::forward<E>(error)};
}

template <typename T, typename E>
class Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <typename F, typename = std::enable_if_t<std::is_convertible_v<F, E>>>
    Result(Failure<F> failure) : state_(std::in_place_index<1>, E(std::move(failure.error))) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only on success.
    T& value() & {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    template <typename U>
    T valueOr(U&& fallback) const& {
        return ok() ? std::get<0>(state_) : T(std::forward<U>(fallback));
    }

    // Only on failure.
    const E& error() const {
        assert(!ok());
        return std::get<1>(state_);
    }
    // The error, or nothing on success.
    std::optional<E> errorIfAny() const { return ok() ? std::nullopt : std::optional<E>(error()); }

    bool operator==(const Result& other) const = default;

private:
    std::variant<T, E> state_;
};

// A call that gives nothing back on success.
template <typename E>
class Result<void, E> {
public:
    Result() = default;
    template <typename F, typename = std::enable_if_t<std::is_convertible_v<F, E>>>
    Result(Failure<F> failure) : error_(E(std::move(failure.error))) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only on failure.
    const E& error() const {
        assert(!ok());
        return *error_;
    }
    std::optional<E> errorIfAny() const { return error_; }

    bool operator==(const Result& other) const = default;

private:
    std::optional<E> error_;
};

// Success of a Result<void, E>.
inline constexpr struct Success {
    template <typename E>
    operator Result<void, E>() const {
        return {};
    }
} success{};

}  // namespace kavlo

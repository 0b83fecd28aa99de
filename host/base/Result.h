#pragma once
#include <string>
#include <utility>
#include <variant>

// Errors as values inside the host: a Result holds either a value or an Error
// that says, for a person, what went wrong, and of what kind the fault is,
// for the code that acts on it. Code tells errors apart by their kind, never
// by their message.
namespace host {

enum class ErrorKind : unsigned char {
    Other,           // a fault no caller needs to tell apart
    NotFound,        // no file or folder of that name
    NotRegularFile,  // a folder, a FIFO, a device..., not a file to read
    LeadsOut,        // a file reference that leads out of its folder
    TooLarge,        // more than the host can hold or read
    Cancelled,       // stopped on the user's request (Ctrl-C): the message says what it was doing
    Verdict,         // a check that ran and found what it looks for (broken weights, changed skins):
                     // the run fails, but what was found is a report worth keeping
};

struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::Other;
};

inline Error fail(std::string message) { return Error{std::move(message), ErrorKind::Other}; }
inline Error fail(ErrorKind kind, std::string message) { return Error{std::move(message), kind}; }

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T held) : state_(std::move(held)) {}  // NOLINT: implicit, for `return value;`
    Result(Error error) : state_(std::move(error)) {}  // NOLINT

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Contract: value() only when ok(), error() only when not.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const Error& error() const { return std::get<1>(state_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), ok_(false) {}  // NOLINT

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const Error& error() const { return error_; }

private:
    Error error_;
    bool ok_ = true;
};

using Status = Result<void>;

}  // namespace host

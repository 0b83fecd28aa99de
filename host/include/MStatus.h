#pragma once
#include <string>

#include "MApiDefs.h"
#include "MString.h"

// The result of a host call. Code 0 is success; every other code is a failure.
// A failure may carry a description of what went wrong (errorString()).
// Trivially copyable; valid for the life of the process.
class HOST_API MStatus {
public:
    enum MStatusCode {
        kSuccess = 0,
        kFailure = 1,
        kInvalidParameter = 2,
        kNotFound = 3,
        kNotImplemented = 4,
    };

    MStatus() = default;
    // Inline: every host call returns one, so it must cost no call.
    MStatus(MStatusCode code) : code_(code) {}  // NOLINT: implicit, so `return MStatus::kFailure;` reads well
    MStatus(MStatusCode code, const MString& description);

    MStatusCode statusCode() const { return code_; }
    explicit operator bool() const { return code_ == kSuccess; }
    bool operator==(MStatusCode code) const { return code_ == code; }
    bool operator!=(MStatusCode code) const { return code_ != code; }
    bool operator==(const MStatus& other) const { return code_ == other.code_; }
    bool operator!=(const MStatus& other) const { return code_ != other.code_; }

    // The description, or the code's name when none was given.
    MString errorString() const;

    // Prints "<text>: <errorString()>" to the host's error stream (standard error).
    void perror(const MString& text) const;

private:
    MStatusCode code_ = kSuccess;
    // Null unless a description was given. The host keeps each distinct
    // description for the life of the process, so a status is two words
    // that copy and vanish for free and comes back from a call in registers.
    // The host keeps at most a few thousand texts of at most 1 KiB each;
    // past that a new description is dropped and errorString() gives the
    // code's name.
    const std::string* description_ = nullptr;
};

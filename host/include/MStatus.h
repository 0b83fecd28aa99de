#pragma once
#include "MApiDefs.h"
#include "MString.h"

// The result of a host call. Code 0 is success; every other code is a failure.
// A failure may carry a description of what went wrong (errorString()).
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
    MStatus(MStatusCode code);  // NOLINT: implicit, so `return MStatus::kFailure;` reads well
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
    MString description_;
};

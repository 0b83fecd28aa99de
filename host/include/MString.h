#pragma once
#include <string>

#include "MApiDefs.h"

// A text value. Equality compares the whole texts, byte for byte.
class HOST_API MString {
public:
    MString() = default;
    MString(const char* text);  // NOLINT: implicit, as plug-ins pass literals
    MString(const std::string& text);  // NOLINT
    MString(const char* text, unsigned int length);

    const char* asChar() const { return text_.c_str(); }
    const std::string& asStdString() const { return text_; }
    unsigned int length() const { return static_cast<unsigned int>(text_.size()); }

    bool operator==(const MString& other) const { return text_ == other.text_; }
    bool operator!=(const MString& other) const { return text_ != other.text_; }
    MString& operator+=(const MString& other);
    MString operator+(const MString& other) const;

private:
    std::string text_;
};

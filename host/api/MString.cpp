#include "MString.h"

MString::MString(const char* text) : text_(text ? text : "") {}
MString::MString(const std::string& text) : text_(text) {}
MString::MString(const char* text, unsigned int length) : text_(text ? std::string(text, length) : std::string()) {}

MString& MString::operator+=(const MString& other) {
    text_ += other.text_;
    return *this;
}

MString MString::operator+(const MString& other) const {
    MString joined(*this);
    joined += other;
    return joined;
}

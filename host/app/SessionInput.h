#pragma once
#include <iosfwd>
#include <memory>
#include <string>

namespace host {

// Where the lines of an interactive session come from.
class SessionInput {
public:
    enum class Next {
        Line,
        Interrupted,  // Ctrl-C while the line was being typed: what was typed is dropped
        End,          // no more lines
    };
    virtual ~SessionInput() = default;
    // The next line, without its line end.
    virtual Next read(std::string& line) = 0;
};

// The lines of a stream: a pipe, a file, a test's text.
class StreamInput : public SessionInput {
public:
    explicit StreamInput(std::istream& in) : in_(in) {}
    Next read(std::string& line) override;

private:
    std::istream& in_;
};

// Standard input's lines: on a POSIX terminal as they are typed, Ctrl-C
// heard meanwhile (TerminalInput); otherwise as a stream.
std::unique_ptr<SessionInput> standardSessionInput();

}  // namespace host

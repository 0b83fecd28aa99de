#pragma once
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "base/Result.h"
#include "python/ScriptSession.h"

namespace host {

// Where the host's errors, which are values, become Python's exceptions,
// and its warnings Python's warnings: the one boundary between the two.
//
//   skintint.Error           the base of them all
//   skintint.FileError       a file could not be read or saved: skinhost's message
//   skintint.CommandError    a command line failed: its message line; .lines what it printed first
//   skintint.NodeError       no node of that name, or not of that kind (also a LookupError)
//   skintint.SessionError    the host cannot start here, or the session has ended
//   skintint.HostWarning     what skinhost prints as "Warning: ..." (a UserWarning)
enum class RaisedError { File, Command, Node, Session };

// Makes the classes and adds them to module; once, as it is imported.
void addErrorClasses(pybind11::module_& module);

// Raise: sets the Python error and throws what pybind11 hands back to Python.
[[noreturn]] void raise(RaisedError kind, const std::string& message);
[[noreturn]] void raiseCommandError(const CommandOutcome& outcome);

inline void raiseOnFailure(const Status& status, RaisedError kind) {
    if (!status) raise(kind, status.error().message);
}
template <typename T>
T valueOrRaise(Result<T> result, RaisedError kind) {
    if (!result) raise(kind, result.error().message);
    return std::move(result).value();
}

// Issues each as a skintint.HostWarning.
void issueWarnings(const std::vector<std::string>& warnings);

}  // namespace host

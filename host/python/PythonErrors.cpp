#include "python/PythonErrors.h"

#include <pybind11/stl.h>

namespace py = pybind11;

namespace host {

namespace {

// Borrowed from the module, which keeps them for the interpreter's life.
struct ErrorClasses {
    PyObject* file = nullptr;
    PyObject* command = nullptr;
    PyObject* node = nullptr;
    PyObject* session = nullptr;
    PyObject* warning = nullptr;
};
ErrorClasses classes;

PyObject* classOf(RaisedError kind) {
    switch (kind) {
    case RaisedError::File: return classes.file;
    case RaisedError::Command: return classes.command;
    case RaisedError::Node: return classes.node;
    case RaisedError::Session: return classes.session;
    }
    return classes.session;
}

py::object addClass(py::module_& module, const char* name, py::handle bases, const char* doc) {
    py::object made = py::reinterpret_steal<py::object>(
        PyErr_NewExceptionWithDoc((std::string("skintint.") + name).c_str(), doc, bases.ptr(), nullptr));
    if (!made) throw py::error_already_set();
    module.add_object(name, made);
    return made;
}

}  // namespace

void addErrorClasses(py::module_& module) {
    const py::object base = addClass(module, "Error", PyExc_Exception, "An error of the skintint host.");
    const py::tuple nodeBases = py::make_tuple(base, py::handle(PyExc_LookupError));
    const struct {
        PyObject** made;
        const char* name;
        py::handle bases;
        const char* doc;
    } kinds[] = {
        {&classes.file, "FileError", base, "A file could not be read or saved; str() is the message skinhost prints."},
        {&classes.command, "CommandError", base,
         "A command line failed; str() is its message line, .lines what it printed before."},
        {&classes.node, "NodeError", nodeBases, "No node of that name in the scene, or not a node of the kind asked for."},
        {&classes.session, "SessionError", base, "The host cannot start in this process, or the session has ended."},
        {&classes.warning, "HostWarning", PyExc_UserWarning,
         "What skinhost prints as a warning: a note on a file read, a picture drawn."},
    };
    for (const auto& kind : kinds) *kind.made = addClass(module, kind.name, kind.bases, kind.doc).ptr();
}

void raise(RaisedError kind, const std::string& message) {
    PyErr_SetString(classOf(kind), message.c_str());
    throw py::error_already_set();
}

void raiseCommandError(const CommandOutcome& outcome) {
    py::object error = py::reinterpret_borrow<py::object>(classes.command)(outcome.error);
    error.attr("lines") = py::cast(outcome.lines);
    error.attr("hints") = py::cast(outcome.hints);
    PyErr_SetObject(classes.command, error.ptr());
    throw py::error_already_set();
}

void issueWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings)
        if (PyErr_WarnEx(classes.warning, warning.c_str(), 1) != 0) throw py::error_already_set();
}

}  // namespace host

// skintint: the host and the skinTint module in a Python process, with
// the scene's data as numpy arrays (docs/python.md).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "python/NumpyArrays.h"
#include "python/PythonErrors.h"
#include "python/PythonSession.h"

namespace py = pybind11;
using host::PythonSession;

// Python runs this body when skintint is first imported, and a C++ exception thrown in it surfaces
// as ImportError. The name given here must match the extension's file name, because the import
// looks for an init function named after it.
PYBIND11_MODULE(skintint, module) {
    module.doc() =
        "The skinTint host in process: read scenes, run commands, read colours, points and weights as numpy "
        "arrays, save.";
    // This and the numpy preparation come before Session is bound, so no Python code can start a
    // session until both are done.
    host::addErrorClasses(module);
    host::prepareNumpy();
    // namedtuple splits the field names at the spaces, so a Node can be read by name, by index or
    // by unpacking, in the order name, type, parent.
    module.attr("Node") = py::module_::import("collections").attr("namedtuple")("Node", "name type parent");
    // namedtuple takes the module name from the Python frame that calls it, and this C++ body has
    // none of its own. pickle finds a class by its module and name, so it needs "skintint" here to
    // reach Node.
    module.attr("Node").attr("__module__") = "skintint";
    module.attr("Node").attr("__doc__") =
        "A node of the scene: its name, its type (transform, joint, mesh, skinCluster...) and its DAG parent's "
        "full path, or None at the top of the DAG or off it.";

    // No call guard releases the GIL for these methods: PythonSession releases it itself around
    // the host's work, and needs it held again to build the lists, tuples and arrays it returns.
    // None for an optional argument arrives as an empty std::optional. In check, max_influences
    // and tolerance follow the positional arguments and so can be given by keyword only.
    py::class_<PythonSession>(module, "Session",
                              "A running host, the skinTint module loaded, with an empty scene. One at a time in a "
                              "process: a second raises SessionError while the first runs.")
        .def(py::init<std::optional<std::filesystem::path>, std::optional<double>>(), py::arg("plugin") = py::none(),
             py::arg("import_timeout") = py::none(),
             "plugin: the module's path (default: skinTint.so beside this module or in the build's bin/); "
             "import_timeout: seconds a file in one of Assimp's formats may take (default 60), as skinhost's "
             "--import-timeout.")
        .def("open", &PythonSession::open, py::arg("path"),
             "Reads a scene file by its content in place of the scene, as skinhost SCENE. Raises FileError.")
        .def("load", &PythonSession::load, py::arg("path"),
             "Adds a file's nodes to the scene, as the import command. Raises FileError.")
        .def("run", &PythonSession::run, py::arg("line"),
             "Runs one command line as skinhost -c does; returns the lines it printed. Raises CommandError.")
        .def("save", &PythonSession::save, py::arg("path"),
             "Saves in any format save takes (.json, .gltf, .glb, .ply; .html a review page). Raises FileError.")
        .def("check", &PythonSession::check, py::arg("max_influences") = py::none(), py::arg("tolerance") = py::none(),
             "check(*clusters, max_influences=None, tolerance=None): the dict check -json prints, whether or not "
             "the weights pass (see its 'passed'). Positional arguments go to the command as they are. Raises "
             "CommandError when there is no report (an unknown cluster, an empty scene).")
        .def("nodes", &PythonSession::nodes, "Every node of the scene, in scene order, as Node(name, type, parent).")
        .def("colors", &PythonSession::colors, py::arg("mesh"),
             "float32 (vertices, 4): each vertex's red, green, blue, alpha; NaN for a vertex without a colour. A "
             "copy. Raises NodeError.")
        .def("points", &PythonSession::points, py::arg("mesh"),
             "float32 (vertices, 3), read-only: a view of the mesh's points, valid for as long as the array lives. "
             "Raises NodeError.")
        .def("weights", &PythonSession::weights, py::arg("cluster"),
             "(vertex int32, influence int32, weight float32): the cluster's stored weights, in stored order; the "
             "last two read-only views. Raises NodeError.")
        .def("influences", &PythonSession::influences, py::arg("cluster"),
             "The names of the cluster's influences, in influence order. Raises NodeError.")
        .def("close", &PythonSession::close, "Ends the host. A second close does nothing.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](PythonSession& session, py::args) {
            // Runs however the with block ended; the exception details Python passes in are
            // ignored. Calling close() inside the block as well is fine, since a second close does
            // nothing.
            session.close();
            // A false result lets an exception raised in the with block carry on to the caller; a
            // true one would swallow it.
            return false;
        });
}

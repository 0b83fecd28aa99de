#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "python/ScriptSession.h"

namespace host {

// skintint.Session: a ScriptSession for Python. Every call releases the
// GIL and then takes the session's lock, so that long work (reading,
// commands, saving) lets other Python threads run and two threads never
// work on the host at once; the host's failures become exceptions and its
// warnings Python warnings only once the GIL is held again.
class PythonSession {
public:
    // Starts the host with the module at pluginPath (default: skinTint beside
    // this extension or in the build's bin folder).
    PythonSession(std::optional<std::filesystem::path> pluginPath, std::optional<double> importTimeoutSeconds);
    ~PythonSession();
    PythonSession(const PythonSession&) = delete;
    PythonSession& operator=(const PythonSession&) = delete;

    // Ends the host: its module unloaded, its scene dropped once no array
    // reads it. Later calls raise SessionError; a second close does nothing.
    void close();

    // Paths: str or any os.PathLike.
    void open(const std::filesystem::path& path);
    void load(const std::filesystem::path& path);
    std::vector<std::string> run(const std::string& line);
    void save(const std::filesystem::path& path);
    pybind11::object check(const pybind11::args& arguments, std::optional<int> maxInfluences,
                           std::optional<double> tolerance);

    pybind11::list nodes();
    pybind11::array colors(const std::string& mesh);
    pybind11::array points(const std::string& mesh);
    pybind11::tuple weights(const std::string& cluster);
    std::vector<std::string> influences(const std::string& cluster);

private:
    // Runs work(ScriptSession&) without the GIL, under the lock; then, with
    // the GIL, issues the warnings it gave and hands back its value. Raises
    // SessionError once the session has ended.
    template <typename Work>
    auto withHost(Work&& work);

    std::mutex lock_;
    std::unique_ptr<ScriptSession> session_;
};

}  // namespace host

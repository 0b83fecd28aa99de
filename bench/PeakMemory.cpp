/*
 * Measures memory by starting the running executable again as a child whose standard output is a
 * pipe. The child builds the grid, runs the command twice, and prints one labelled peak after the
 * build and another after both runs. The parent reads the pipe to its end, collects the exit
 * status, and only then looks the figures up by label. Both sides use the same label constants, so
 * what is printed and what is searched for stay in step.
 */
#include "PeakMemory.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "BenchHost.h"
#include "BenchScenes.h"
#include "Workbench.h"

extern char** environ;

namespace bench {

namespace {

constexpr int kProbeVertices = 1'000'000;
constexpr const char* kSceneLabel = "scene-peak-kB";
constexpr const char* kRunLabel = "run-peak-kB";

// The process's peak resident set size so far, in kB, from the kernel's
// high-water mark; -1 when it cannot be read.
long peakResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::string readAll(int descriptor) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;) text.append(buffer, buffer + got);
    return text;
}

std::optional<double> megabytesAfter(const std::string& output, const std::string& label) {
    std::istringstream lines(output);
    for (std::string key; lines >> key;) {
        long kilobytes = 0;
        // The kernel's kB are 1024 bytes and the result is in decimal megabytes: 1000000 kB gives
        // 1024.
        if (key == label && lines >> kilobytes) return kilobytes * 1024.0 / 1e6;
    }
    return std::nullopt;
}

}  // namespace

int runPeakMemoryProbe() {
    BenchHost host;
    buildSkinnedGrid(host.freshScene(), kProbeVertices);
    // The high-water mark never falls, so this has to be printed before the command runs; the
    // later figure includes the scene.
    std::cout << kSceneLabel << " " << peakResidentKilobytes() << "\n";
    selectObject(host.host(), kBodyName);
    if (!host.run(Workbench::globalLine())) {
        std::cerr << host.lastError();
        return 1;
    }
    selectEvenVertices(host.host(), kMeshName);
    if (!host.run(Workbench::localLine())) {
        std::cerr << host.lastError();
        return 1;
    }
    std::cout << kRunLabel << " " << peakResidentKilobytes() << "\n";
    return 0;
}

PeakMemory measurePeakMemory() {
    PeakMemory peak;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        peak.problem = "could not make a pipe to the probe";
        return peak;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    char self[] = "/proc/self/exe";
    std::string flag = kPeakMemoryProbeFlag;
    char* arguments[] = {self, flag.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed before reading, or readAll would wait for
    // an end of file that never comes.
    close(pipeEnds[1]);
    const std::string output = spawned == 0 ? readAll(pipeEnds[0]) : std::string();
    close(pipeEnds[0]);
    if (spawned != 0) {
        peak.problem = "could not start the probe";
        return peak;
    }
    int status = 0;
    // Waiting comes after reading, because a child blocked on a full pipe would never exit.
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        peak.problem = "the probe failed";
        return peak;
    }
    peak.sceneMegabytes = megabytesAfter(output, kSceneLabel);
    peak.megabytes = megabytesAfter(output, kRunLabel);
    if (!peak.megabytes) peak.problem = "the probe printed no peak";
    return peak;
}

}  // namespace bench

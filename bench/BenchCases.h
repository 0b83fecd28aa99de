#pragma once
#include <map>
#include <string>
#include <vector>

namespace bench {

class Workbench;

enum class CaseKind { Command, Reference, Lookup };
enum class CaseMode { Global, Local };
// Which joint the command shows: one that weighs about one vertex in twenty,
// or one that weighs every vertex.
enum class CaseJoint { Sparse, Dense };

// What one registered benchmark measures: for a grid, its vertex count and
// the vertices a run visits; for the lookup, the scene's node count.
struct CaseInfo {
    CaseKind kind;
    CaseMode mode;
    int size;
    int visited;
    CaseJoint joint = CaseJoint::Sparse;
};

constexpr int kGridSizes[] = {1'000, 10'000, 100'000, 1'000'000, 4'000'000};
constexpr int kLookupSizes[] = {1'000, 100'000};

// Registers every case with Google Benchmark, grid by grid so that each
// scene is built once, and returns them by benchmark name. The benchmarks
// run on workbench, which must outlive the run.
std::map<std::string, CaseInfo> registerCases(Workbench& workbench);

}  // namespace bench

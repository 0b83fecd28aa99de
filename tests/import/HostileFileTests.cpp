// skinhost against glTF files and saves made to hurt it, each built here
// in a scratch folder: buffers that point out of the scene's folder (by
// "..", an absolute path, a link, the working folder), a FIFO or a 3 GB file
// where a buffer should be, counts that nothing in the file stands behind,
// JSON nested 20,000 deep, a planted link where a save goes. Each runs
// skinhost as a child process, so that a crash or a hang shows as what it
// is, and measures the child's peak memory: each ends with one clear error
// and exit status 1, in well under the memory the file asked for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "base/AddressSanitizer.h"
#include "support/GltfFixtures.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Far below what any of these files asks for (9 GB for the sparse
// accessor), far above skinhost's own needs, with a sanitizer's too.
constexpr long kMemoryLimitKb = 256 * 1024;

struct ChildRun {
    int exitCode = -1;
    int signal = 0;
    std::string err;
    long peakKb = 0;
};

// skinhost (beside this test program) with args, in workdir, fed input,
// under an address-space ceiling of ceilingKb unless 0 (as ulimit -v sets
// one); killed after 60 s so that a hang fails the test instead of
// stalling it.
ChildRun runSkinhost(const std::vector<std::string>& args, const fs::path& workdir, const std::string& input = "",
                     long ceilingKb = 0) {
    const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "skinhost").string();
    int errPipe[2];
    int inPipe[2];
    if (::pipe(errPipe) != 0 || ::pipe(inPipe) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(inPipe[0], 0);
        ::dup2(null, 1);
        ::dup2(errPipe[1], 2);
        for (int fd : {inPipe[0], inPipe[1], errPipe[0], errPipe[1], null}) ::close(fd);
        if (::chdir(workdir.c_str()) != 0) ::_exit(126);
        const rlimit ceiling{static_cast<rlim_t>(ceilingKb) * 1024, static_cast<rlim_t>(ceilingKb) * 1024};
        if (ceilingKb > 0 && ::setrlimit(RLIMIT_AS, &ceiling) != 0) ::_exit(126);
        ::alarm(60);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(inPipe[0]);
    ::close(errPipe[1]);
    if (!input.empty() && ::write(inPipe[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        ADD_FAILURE() << "could not feed skinhost";
    }
    ::close(inPipe[1]);
    ChildRun run;
    char buffer[65536];
    for (ssize_t got; (got = ::read(errPipe[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, static_cast<std::size_t>(got));
    ::close(errPipe[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.peakKb = usage.ru_maxrss;
    return run;
}

void writeBytes(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A triangle whose points are in buffer 0, given by uri and byteLength.
json triangleFile(const std::string& uri, std::uint64_t byteLength) {
    return {{"asset", {{"version", "2.0"}}},
            {"nodes", json::array({{{"name", "tri"}, {"mesh", 0}}})},
            {"meshes", json::array({{{"primitives", json::array({{{"attributes", {{"POSITION", 0}}}}})}}})},
            {"accessors", json::array({{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}})},
            {"bufferViews", json::array({{{"buffer", 0}, {"byteLength", 36}}})},
            {"buffers", json::array({{{"uri", uri}, {"byteLength", byteLength}}})}};
}

const std::string kTrianglePoints(36, '\0');  // three points at the origin

std::string deeplyNested(int depth) {
    return R"({"asset": {"version": "2.0"}, "extras": )" + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "}";
}

// A binary PLY file of a few hundred bytes that claims 256M vertices
// (3 GB of points) and holds none of them.
const std::string kVertexBomb =
    "ply\nformat binary_little_endian 1.0\nelement vertex 268435456\nproperty float x\nproperty float y\n"
    "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n" +
    std::string(80, '\0');

const std::string kTinyObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

struct HostileCase {
    const char* what;
    // Makes the files in the folder; gives skinhost's arguments and where
    // it runs.
    std::function<std::vector<std::string>(const fs::path& folder, fs::path& workdir)> make;
    std::string error;  // in the one error line
    int exitCode = 1;
    std::string input{};
};

TEST(HostileFileTest, EachEndsInOneClearErrorWithBoundedMemory) {
    const std::string outside = "/etc/passwd";
    const auto outsideSize = fs::file_size(outside);
    const HostileCase rows[] = {
        {"a buffer that climbs out of the folder",
         [&](const fs::path& f, fs::path&) {
             writeBytes(f / "a/b/climb.gltf", triangleFile("../../../../../../../../etc/passwd", outsideSize).dump());
             return std::vector<std::string>{(f / "a/b/climb.gltf").string(), "-o", (f / "leak.json").string()};
         },
         "climb.gltf: cannot read a buffer: '../../../../../../../../etc/passwd' leads out of the scene's folder"},
        {"an absolute buffer path",
         [&](const fs::path& f, fs::path&) {
             writeBytes(f / "abs.gltf", triangleFile(outside, outsideSize).dump());
             return std::vector<std::string>{(f / "abs.gltf").string()};
         },
         "abs.gltf: cannot read a buffer: '/etc/passwd' is an absolute path"},
        {"an absolute buffer path, the scene named without a folder",
         [&](const fs::path& f, fs::path& workdir) {
             writeBytes(f / "here/abs.gltf", triangleFile(outside, outsideSize).dump());
             workdir = f / "here";
             return std::vector<std::string>{"abs.gltf"};
         },
         "Error: abs.gltf: cannot read a buffer: '/etc/passwd' is an absolute path"},
        {"a buffer only the working folder has",
         [&](const fs::path& f, fs::path& workdir) {
             writeBytes(f / "work/stray.bin", kTrianglePoints);
             writeBytes(f / "scene/stray.gltf", triangleFile("stray.bin", 36).dump());
             workdir = f / "work";
             return std::vector<std::string>{(f / "scene/stray.gltf").string()};
         },
         "cannot read a buffer: there is no 'stray.bin' in the scene's folder"},
        {"a link that leads out",
         [&](const fs::path& f, fs::path&) {
             writeBytes(f / "secret.bin", kTrianglePoints);
             writeBytes(f / "scene/link.gltf", triangleFile("link.bin", 36).dump());
             fs::create_symlink("../secret.bin", f / "scene/link.bin");
             return std::vector<std::string>{(f / "scene/link.gltf").string()};
         },
         "cannot read a buffer: 'link.bin' leads out of the scene's folder"},
        {"a buffer of another size than declared",
         [&](const fs::path& f, fs::path&) {
             writeBytes(f / "sized/points.bin", kTrianglePoints);
             writeBytes(f / "sized/sized.gltf", triangleFile("points.bin", 48).dump());
             return std::vector<std::string>{(f / "sized/sized.gltf").string()};
         },
         "cannot read a buffer: 'points.bin' does not hold as many bytes as its buffer declares"},
        {"a 3 GB buffer file",
         [&](const fs::path& f, fs::path&) {
             writeBytes(f / "big/big.gltf", triangleFile("big.bin", 36).dump());
             const int fd = ::open((f / "big/big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
             EXPECT_EQ(::ftruncate(fd, 3LL << 30), 0);  // sparse: no disk, but its size is 3 GB
             ::close(fd);
             return std::vector<std::string>{(f / "big/big.gltf").string()};
         },
         "cannot read a buffer: 'big.bin' does not hold as many bytes as its buffer declares"},
        {"a FIFO as a buffer",
         [&](const fs::path& f, fs::path&) {
             writeBytes(f / "pipe/pipe.gltf", triangleFile("pipe.bin", 36).dump());
             EXPECT_EQ(::mkfifo((f / "pipe/pipe.bin").c_str(), 0600), 0);
             return std::vector<std::string>{(f / "pipe/pipe.gltf").string()};
         },
         "cannot read a buffer: 'pipe.bin' is a FIFO, not a regular file"},
        {"a FIFO as the scene",
         [&](const fs::path& f, fs::path&) {
             EXPECT_EQ(::mkfifo((f / "scene.gltf").c_str(), 0600), 0);
             return std::vector<std::string>{(f / "scene.gltf").string()};
         },
         "scene.gltf' is a FIFO, not a regular file"},
        {"a sparse accessor of 2^28 elements and no view",
         [&](const fs::path& f, fs::path&) {
             json file = triangleFile(dataUriOf(std::string(16, '\0')), 16);
             file["accessors"][0] = {{"componentType", 5126}, {"count", 1 << 28}, {"type", "VEC3"},
                                     {"sparse", {{"count", 1},
                                                 {"indices", {{"bufferView", 0}, {"componentType", 5125}}},
                                                 {"values", {{"bufferView", 1}}}}}};
             file["bufferViews"] = {{{"buffer", 0}, {"byteLength", 4}}, {{"buffer", 0}, {"byteOffset", 4}, {"byteLength", 12}}};
             writeBytes(f / "sparse.gltf", file.dump());
             EXPECT_LT(fs::file_size(f / "sparse.gltf"), 600u);
             return std::vector<std::string>{(f / "sparse.gltf").string()};
         },
         "sparse.gltf: mesh 0 primitive 0: accessor 0 would make 805306368 values, more than a file of"},
        {"one mesh of 3,000 vertices under 20,000 nodes",
         [&](const fs::path& f, fs::path&) {
             json file = triangleFile(dataUriOf(std::string(12 * 3000, '\0')), 12 * 3000);
             file["accessors"][0]["count"] = 3000;
             file["bufferViews"][0]["byteLength"] = 12 * 3000;
             file["nodes"] = json::array();
             for (int n = 0; n < 20000; ++n) file["nodes"].push_back({{"mesh", 0}});
             writeBytes(f / "crowd.gltf", file.dump());
             return std::vector<std::string>{(f / "crowd.gltf").string()};
         },
         "crowd.gltf: mesh 0 primitive 0: accessor 0 would make 9000 values, more than a file of"},
        {"JSON nested 20,000 deep (.gltf)",
         [&](const fs::path& f, fs::path&) {
             writeBytes(f / "deep.gltf", deeplyNested(20000));
             return std::vector<std::string>{(f / "deep.gltf").string()};
         },
         "deep.gltf: not a readable glTF file: parse error at line 1, column 296: nested deeper than 256 levels"},
        {"JSON nested 20,000 deep (.glb)",
         [&](const fs::path& f, fs::path&) {
             writeBytes(f / "deep.glb", glbOf(deeplyNested(20000)));
             return std::vector<std::string>{(f / "deep.glb").string()};
         },
         "deep.glb: not a readable glTF file: parse error at line 1, column 296: nested deeper than 256 levels"},
        {"JSON nested 20,000 deep (.glb with a binary chunk)",
         [&](const fs::path& f, fs::path&) {
             writeBytes(f / "deepbin.glb", glbOf(deeplyNested(20000), kTrianglePoints));
             return std::vector<std::string>{(f / "deepbin.glb").string()};
         },
         "deepbin.glb: not a readable glTF file: parse error at line 1, column 296: nested deeper than 256 levels"},
        {"a .glb buffer longer than its binary chunk",
         [&](const fs::path& f, fs::path&) {
             json file = triangleFile("", 1u << 30);
             file["buffers"][0].erase("uri");
             writeBytes(f / "short.glb", glbOf(file.dump(), kTrianglePoints));
             return std::vector<std::string>{(f / "short.glb").string()};
         },
         "short.glb: cannot read a buffer: buffer 0 declares 1073741824 bytes, but the file's binary chunk holds 36"},
        {"JSON nested 20,000 deep, imported in a session that goes on",
         [&](const fs::path& f, fs::path& workdir) {
             writeBytes(f / "deep.gltf", deeplyNested(20000));
             workdir = f;
             return std::vector<std::string>{"-i"};
         },
         // The session goes on after the error and, a line having failed,
         // exits 1 at its end.
         "Error: deep.gltf: not a readable glTF file: parse error at line 1, column 296: nested deeper than 256 levels\n", 1,
         "import deep.gltf\nls\n"},
        {"a data URI of megabytes that is not base64",
         [&](const fs::path& f, fs::path&) {
             writeBytes(f / "uri.gltf",
                        triangleFile("data:application/octet-stream;base64," + std::string(4'000'000, '!'), 3'000'000).dump());
             return std::vector<std::string>{(f / "uri.gltf").string()};
         },
         "uri.gltf: mesh 0 primitive 0: buffer 0's data URI is not base64"},
        {"a PLY file of 257 bytes that claims 256M vertices",
         [&](const fs::path& f, fs::path&) {
             writeBytes(f / "bomb.ply", kVertexBomb);
             return std::vector<std::string>{(f / "bomb.ply").string()};
         },
         "Error: the reader needed more than 256 MB of memory on '"},
        {"a save onto a planted link",
         [&](const fs::path& f, fs::path&) {
             writeBytes(f / "victim.txt", "precious");
             fs::create_symlink(f / "victim.txt", f / "out.json");
             fs::create_symlink(f / "victim.txt", f / "out.json.partial");
             return std::vector<std::string>{std::string(EXAMPLES_FOLDER) + "/arm.json", "-o", (f / "out.json").string()};
         },
         "out.json': it is a symbolic link (save to the file it points to)"},
        {"a picture onto a planted link",
         [&](const fs::path& f, fs::path&) {
             writeBytes(f / "victim.txt", "precious");
             fs::create_symlink(f / "victim.txt", f / "out.png");
             return std::vector<std::string>{std::string(EXAMPLES_FOLDER) + "/arm.json", "--png", (f / "out.png").string()};
         },
         "out.png': it is a symbolic link (save to the file it points to)"},
    };
    for (const HostileCase& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path folder = fs::u8path(scratchFolder("Hostile"));
        fs::path workdir = folder;
        const std::vector<std::string> args = row.make(folder, workdir);
        const ChildRun run = runSkinhost(args, workdir, row.input);
        ASSERT_EQ(run.signal, 0) << "killed by signal " << run.signal << ": " << run.err.substr(0, 500);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err.substr(0, 500);
        EXPECT_NE(run.err.find(row.error), std::string::npos) << run.err.substr(0, 500);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err.substr(0, 500);
        EXPECT_LT(run.err.size(), 1000u) << "what the file holds is quoted cut";
        EXPECT_LT(run.peakKb, kMemoryLimitKb);
        EXPECT_EQ(run.err.find("root:"), std::string::npos) << "nothing of the file outside";
        EXPECT_FALSE(fs::exists(folder / "leak.json"));
        if (fs::exists(folder / "victim.txt")) {
            EXPECT_EQ(bytesOf(folder / "victim.txt"), "precious");
        }
    }
}

// The import worker starts under an address-space ceiling below the most
// it may take (as a container or ulimit -v sets one): it takes the smaller
// of the two, and says which it met.
TEST(HostileFileTest, TheImportWorkerStartsUnderAnAddressSpaceCeiling) {
    if (host::kAddressSanitized) GTEST_SKIP() << "a sanitized skinhost cannot run under an address-space limit";
    const fs::path folder = fs::u8path(scratchFolder("Ceiling"));
    writeBytes(folder / "tiny.obj", kTinyObj);
    writeBytes(folder / "bomb.ply", kVertexBomb);
    struct Row {
        long ceilingKb;
        const char* file;
        int exitCode;
        std::string err;
    } rows[] = {
        {3'000'000, "tiny.obj", 0, ""},
        {3'000'000, "bomb.ply", 1, "Error: the reader needed more than 256 MB of memory on 'bomb.ply'\n"},
        {200'000, "tiny.obj", 0, ""},
        {200'000, "bomb.ply", 1, "Error: the reader needed more than 195.3 MB of memory on 'bomb.ply'\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " under " + std::to_string(row.ceilingKb) + " kB");
        const ChildRun run = runSkinhost({row.file, "-c", "ls"}, folder, "", row.ceilingKb);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitCode, row.exitCode);
        EXPECT_EQ(run.err, row.err);
    }
}

}  // namespace
}  // namespace skintest

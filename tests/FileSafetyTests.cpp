// Files as base opens and saves them, against files made to hurt: FIFOs,
// devices and folders given as files, references that lead out of their
// folder (by "..", absolute paths and links), links planted where a save
// writes, a save that fails or is killed half way, two saves of one file at
// once; and how error messages quote what a file or a user gave them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "base/Cancellation.h"
#include "base/FileAccess.h"
#include "base/FileText.h"
#include "base/Text.h"
#include "base/TextOutput.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

namespace fs = std::filesystem;

void writeBytes(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every name in a folder, to see that a save left no temporary file.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(QuotedTextTest, CutsLongTextAndShowsControlCharacters) {
    const std::string huge(5'000'000, 'x');
    struct Row {
        std::string text;
        std::string shown;
    } rows[] = {
        {"arm", "'arm'"},
        {"", "''"},
        {"line\none\ttab\x01" "bell\x7f", "'line\\none\\ttab\\x01bell\\x7f'"},
        {"caf\xC3\xA9", "'caf\xC3\xA9'"},
        {"bad\xC3(", "'bad\\xc3('"},
        {"ff fe \xFF\xFE", "'ff fe \\xff\\xfe'"},
        {"overlong \xC0\xAF \xE0\x80\xAF", "'overlong \\xc0\\xaf \\xe0\\x80\\xaf'"},
        {"surrogate \xED\xA0\x80", "'surrogate \\xed\\xa0\\x80'"},
        {"past U+10FFFF \xF4\x90\x80\x80 \xF5\x80", "'past U+10FFFF \\xf4\\x90\\x80\\x80 \\xf5\\x80'"},
        {"cut short \xF0\x9F\x98", "'cut short \\xf0\\x9f\\x98'"},
        {"emoji \xF0\x9F\x98\x80 U+10FFFF \xF4\x8F\xBF\xBF", "'emoji \xF0\x9F\x98\x80 U+10FFFF \xF4\x8F\xBF\xBF'"},
        {"C1 \xC2\x9B[2J \xC2\x85 but \xC2\xA0", "'C1 \\u009b[2J \\u0085 but \xC2\xA0'"},
        {huge, "'" + std::string(40, 'x') + "[... 4999920 bytes ...]" + std::string(40, 'x') + "'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        EXPECT_EQ(host::quote(row.text), row.shown);
        // What is shown shows as it is: a message that quotes it can be shown again.
        const std::string shown = host::visibleText(row.text, SIZE_MAX);
        EXPECT_EQ(host::visibleText(shown, SIZE_MAX), shown);
    }
    // A cut never splits a character: 'é' is two bytes.
    std::string accents;
    for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
    const std::string shown = host::quote(accents, 9);
    EXPECT_EQ(shown, "'\xC3\xA9\xC3\xA9[... 192 bytes ...]\xC3\xA9\xC3\xA9'");
}

TEST(FileAccessTest, OnlyRegularFilesAreRead) {
    const fs::path folder = fs::u8path(scratchFolder("RegularOnly"));
    writeBytes(folder / "scene.json", "{}");
    using Kind = host::ErrorKind;
    struct Row {
        std::string path;
        std::string error;  // empty: read
        Kind kind;
    };
    std::vector<Row> rows = {
        {(folder / "scene.json").u8string(), "", Kind::Other},
        {folder.u8string(), "' is a folder, not a file", Kind::NotRegularFile},
        {(folder / "missing.json").u8string(), "': No such file or directory", Kind::NotFound},
        {(folder / "scene.json" / "below").u8string(), "cannot open '", Kind::NotFound},
    };
#if defined(_WIN32)
    rows.push_back({"NUL", "'NUL' is a device, not a regular file", Kind::NotRegularFile});
#else
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    rows.push_back({(folder / "fifo").u8string(), "' is a FIFO, not a regular file", Kind::NotRegularFile});
    rows.push_back({"/dev/zero", "'/dev/zero' is a device, not a regular file", Kind::NotRegularFile});
    fs::create_symlink(folder / "fifo", folder / "fifo-link");
    rows.push_back({(folder / "fifo-link").u8string(), "' is a FIFO, not a regular file", Kind::NotRegularFile});
#endif
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // Neither may wait on a FIFO or read a device without end.
        auto whole = host::readFileText(row.path);
        auto head = host::readFileHead(row.path, 4);
        ASSERT_EQ(whole.ok(), row.error.empty());
        ASSERT_EQ(head.ok(), row.error.empty());
        if (!row.error.empty()) {
            EXPECT_NE(whole.error().message.find(row.error), std::string::npos) << whole.error().message;
            EXPECT_EQ(head.error().message, whole.error().message);
            EXPECT_EQ(whole.error().kind, row.kind);
            EXPECT_EQ(head.error().kind, row.kind);
        } else {
            EXPECT_EQ(whole.value(), "{}");
        }
    }
}

TEST(FileAccessTest, ReferencesOpenOnlyInsideTheirFolder) {
    // scene/ holds the scene file's folder tree; outside/ what it must not reach.
    const fs::path root = fs::u8path(scratchFolder("InsideFolder"));
    const fs::path scene = root / "scene";
    fs::create_directories(scene / "sub");
    fs::create_directories(root / "outside");
    writeBytes(scene / "mesh.bin", "inside");
    writeBytes(scene / "sub" / "deep.bin", "deeper");
    writeBytes(root / "outside" / "secret.bin", "a secret of 27 bytes length");
    using Kind = host::ErrorKind;
    struct Row {
        std::string reference;
        std::string result;  // the content read, or the error
        bool ok;
        Kind kind = Kind::Other;  // of the error
    };
    std::vector<Row> rows = {
        {"mesh.bin", "inside", true},
        {"./sub/deep.bin", "deeper", true},
        {"sub/../mesh.bin", "inside", true},
        {"../outside/secret.bin", "'../outside/secret.bin' leads out of the scene's folder", false, Kind::LeadsOut},
        {"sub/../../outside/secret.bin", "'sub/../../outside/secret.bin' leads out of the scene's folder", false,
         Kind::LeadsOut},
        {"nothing.bin", "there is no 'nothing.bin' in the scene's folder", false, Kind::NotFound},
        {"nothing/deep.bin", "there is no 'nothing/deep.bin' in the scene's folder", false, Kind::NotFound},
        {"sub", "'sub' is a folder, not a file", false, Kind::NotRegularFile},
        {"", "an empty file name", false, Kind::Other},
        {std::string("mesh.bin\0/../x", 14), "holds a NUL character", false, Kind::Other},
    };
#if defined(_WIN32)
    rows.push_back({(root / "outside" / "secret.bin").u8string(), "is an absolute path", false, Kind::LeadsOut});
    rows.push_back({"..\\outside\\secret.bin", "leads out of the scene's folder", false, Kind::LeadsOut});
    rows.push_back({"C:secret.bin", "is an absolute path", false, Kind::LeadsOut});
    rows.push_back({"mesh.bin:hidden", "is not a file name in the scene's folder", false, Kind::LeadsOut});
#else
    rows.push_back({(root / "outside" / "secret.bin").u8string(), "is an absolute path", false, Kind::LeadsOut});
    rows.push_back({"/etc/passwd", "'/etc/passwd' is an absolute path", false, Kind::LeadsOut});
    fs::create_symlink("mesh.bin", scene / "link-inside");
    fs::create_symlink("../outside/secret.bin", scene / "link-out");
    fs::create_symlink(root / "outside", scene / "folder-out");
    fs::create_symlink("/etc/passwd", scene / "passwd");
    fs::create_symlink("..", scene / "up");
    fs::create_symlink("missing.bin", scene / "dangling");
    ASSERT_EQ(::mkfifo((scene / "fifo").c_str(), 0600), 0);
    rows.push_back({"link-inside", "inside", true});
    rows.push_back({"link-out", "'link-out' leads out of the scene's folder", false, Kind::LeadsOut});
    rows.push_back({"folder-out/secret.bin", "'folder-out/secret.bin' leads out of the scene's folder", false,
                    Kind::LeadsOut});
    rows.push_back({"passwd", "'passwd' leads out of the scene's folder", false, Kind::LeadsOut});
    rows.push_back({"up/outside/secret.bin", "'up/outside/secret.bin' leads out of the scene's folder", false,
                    Kind::LeadsOut});
    rows.push_back({"up/scene/mesh.bin", "inside", true});
    rows.push_back({"dangling", "there is no 'dangling' in the scene's folder", false, Kind::NotFound});
    rows.push_back({"fifo", "'fifo' is a FIFO, not a regular file", false, Kind::NotRegularFile});
#endif
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reference);
        auto file = host::openFileInside(scene.u8string(), row.reference);
        ASSERT_EQ(file.ok(), row.ok) << (file.ok() ? "opened" : file.error().message);
        if (!row.ok) {
            EXPECT_NE(file.error().message.find(row.result), std::string::npos) << file.error().message;
            EXPECT_EQ(file.error().kind, row.kind) << file.error().message;
            // Nothing about a file outside: not its size, not its path.
            EXPECT_EQ(file.error().message.find("27"), std::string::npos);
            if (row.reference.find(root.u8string()) == std::string::npos) {
                EXPECT_EQ(file.error().message.find(root.u8string()), std::string::npos) << file.error().message;
            }
            continue;
        }
        std::string content(file->size(), '\0');
        ASSERT_EQ(file->read(content.data(), content.size()).value(), content.size());
        EXPECT_EQ(content, row.result);
    }
    // With no folder, the current one: and still not the one above it.
    const fs::path working = fs::current_path();
    fs::current_path(scene);
    EXPECT_TRUE(host::openFileInside("", "mesh.bin").ok());
    EXPECT_FALSE(host::openFileInside("", "../outside/secret.bin").ok());
    fs::current_path(working);
}

TEST(FileSaveTest, ASaveReplacesTheFileWholeAndLeavesNothingBeside) {
    const fs::path folder = fs::u8path(scratchFolder("SaveWhole"));
    const std::string path = (folder / "out.json").u8string();
    ASSERT_TRUE(host::writeFileText(path, "first").ok());
    ASSERT_TRUE(host::writeFileText(path, "second").ok());
    EXPECT_EQ(bytesOf(path), "second");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"out.json"});

    struct Row {
        std::string path;
        std::string error;
    } rows[] = {
        {folder.u8string() + "/", "it does not name a file"},
        {(folder / "missing" / "out.json").u8string(), "No such file or directory"},
    };
    fs::create_directories(folder / "taken");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        auto saved = host::writeFileText(row.path, "x");
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().message.rfind("cannot write '" + row.path + "': ", 0), 0u) << saved.error().message;
        EXPECT_NE(saved.error().message.find(row.error), std::string::npos) << saved.error().message;
    }
    auto onFolder = host::writeFileText((folder / "taken").u8string(), "x");
    ASSERT_FALSE(onFolder.ok());
    EXPECT_NE(onFolder.error().message.find("it is a folder"), std::string::npos);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"out.json", "taken"}));
}

// Ctrl-C during a save (through the process's cancellation, which
// skinhost's handler sets): before it starts, half way through the
// writing, or once everything is written. The old file stays whole, or no
// file appears where there was none, nothing is left beside it, and the
// save says it was cancelled; the next save goes through.
TEST(FileSaveTest, ACancelledSaveKeepsTheOldFileAndLeavesNothingBeside) {
    enum class When { Before, HalfWay, AtTheEnd };
    const std::pair<std::string, When> moments[] = {
        {"before the save", When::Before}, {"half way", When::HalfWay}, {"once all is written", When::AtTheEnd}};
    const fs::path folder = fs::u8path(scratchFolder("SaveCancelled"));
    const std::string path = (folder / "out.json").u8string();
    ClearsCancellation clears;
    for (const bool old : {true, false}) {
        for (const auto& [what, when] : moments) {
            SCOPED_TRACE(what + (old ? ", over an old file" : ", a new file"));
            fs::remove(fs::u8path(path));
            if (old) writeBytes(path, "old content");
            if (when == When::Before) host::cancellation().request();
            const host::Status saved = host::writeFileWith(path, [&, when = when](host::TextOutput& out) {
                out.write(std::string(1 << 20, 'a'));
                if (when == When::HalfWay) host::cancellation().request();
                out.write(std::string(1 << 20, 'b'));
                if (when == When::AtTheEnd) host::cancellation().request();
                return host::Status{};
            });
            ASSERT_FALSE(saved.ok());
            EXPECT_EQ(saved.error().kind, host::ErrorKind::Cancelled);
            EXPECT_EQ(saved.error().message, "writing " + host::quote(path));
            if (old) {
                EXPECT_EQ(bytesOf(path), "old content");
            }
            EXPECT_EQ(namesIn(folder), old ? std::vector<std::string>{"out.json"} : std::vector<std::string>{});
            host::cancellation().clear();
        }
    }
    ASSERT_TRUE(host::writeFileText(path, "new content").ok());
    EXPECT_EQ(bytesOf(path), "new content");
}

// Saves of one file at once: each began when the file was as the first
// found it, so the first to finish wins and every other reports it; the
// file is whole, one winner's, and no temporary file stays behind.
TEST(FileSaveTest, TheLoserOfTwoSavesAtOnceReportsIt) {
    const fs::path folder = fs::u8path(scratchFolder("SaveRace"));
    const std::string path = (folder / "out.glb").u8string();
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "replacing a file" : "making a new file");
        fs::remove(path);
        if (existed) writeBytes(path, "old");
        constexpr int kWriters = 6;
        std::vector<std::string> contents;
        for (int w = 0; w < kWriters; ++w) contents.push_back(std::string(4'000'000, static_cast<char>('a' + w)));
        std::vector<host::Status> results(kWriters);
        std::atomic<int> ready{0};
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back([&, w] {
                ++ready;
                while (ready < kWriters) std::this_thread::yield();
                results[w] = host::writeFileText(path, contents[w]);
            });
        for (auto& writer : writers) writer.join();

        int winners = 0;
        const std::string saved = bytesOf(path);
        bool savedIsAWinners = false;
        for (int w = 0; w < kWriters; ++w) {
            if (results[w].ok()) {
                ++winners;
                savedIsAWinners = savedIsAWinners || saved == contents[w];
                continue;
            }
            EXPECT_EQ(results[w].error().message,
                      "cannot write '" + path +
                          "': another program changed it while this save was being written; its version was kept");
        }
        EXPECT_GE(winners, 1);
        EXPECT_LT(winners, kWriters) << "some saves began before the first ended";
        EXPECT_TRUE(savedIsAWinners);
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"out.glb"});
    }
}

#if !defined(_WIN32)

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(FileSaveTest, PlantedLinksAreNeverFollowedAndTheModeStays) {
    const fs::path folder = fs::u8path(scratchFolder("SaveLinks"));
    const fs::path victim = folder / "victim.txt";
    writeBytes(victim, "precious");
    const std::string path = (folder / "out.json").u8string();
    // Where a save used to write first, and a few guesses more.
    for (const char* planted : {"out.json.partial", ".out.json.partial", "out.json.tmp", "out.json~"})
        fs::create_symlink(victim, folder / planted);
    writeBytes(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // Another owner, where this user may give files away (as root).
    const bool giveAway = ::geteuid() == 0 && ::chown(path.c_str(), 4321, 4321) == 0;
    ASSERT_TRUE(host::writeFileText(path, "new").ok());
    EXPECT_EQ(bytesOf(path), "new");
    EXPECT_EQ(modeOf(path), 0600u) << "a private file stays private";
    struct stat saved {};
    ASSERT_EQ(::stat(path.c_str(), &saved), 0);
    if (giveAway) {
        EXPECT_EQ(saved.st_uid, 4321u);
        EXPECT_EQ(saved.st_gid, 4321u);
    }
    EXPECT_EQ(bytesOf(victim), "precious");
    EXPECT_EQ(namesIn(folder).size(), 6u) << "the save left a file of its own";

    // A new file gets the mode the umask gives.
    const mode_t mask = ::umask(022);
    const std::string fresh = (folder / "fresh.json").u8string();
    ASSERT_TRUE(host::writeFileText(fresh, "x").ok());
    EXPECT_EQ(modeOf(fresh), 0644u);
    ::umask(mask);

    // A target that is itself a link is refused, and what it points to kept.
    const std::string link = (folder / "link.json").u8string();
    fs::create_symlink(victim, link);
    auto refused = host::writeFileText(link, "overwritten");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message,
              "cannot write '" + link + "': it is a symbolic link (save to the file it points to)");
    EXPECT_EQ(bytesOf(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(link));
}

// A child process saves over old content while limited to a file size it
// will pass half way: with SIGXFSZ ignored the write fails (as on a full
// disk), with SIGXFSZ as it comes the child is killed mid-write. Either way
// the old file is whole and nothing else is left in the folder.
TEST(FileSaveTest, AFailedOrKilledSaveLeavesTheOldFileAndNoTemporary) {
    const fs::path folder = fs::u8path(scratchFolder("SaveKilled"));
    const std::string path = (folder / "out.png").u8string();
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "failed");
        writeBytes(path, "old content");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
            const rlimit small{1 << 16, 1 << 16};
            ::setrlimit(RLIMIT_FSIZE, &small);
            ::signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
            const host::Status saved = host::writeFileText(path, std::string(1 << 20, 'n'));
            const bool reported = !saved.ok() && saved.error().message.find("File too large") != std::string::npos;
            ::_exit(reported ? 3 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (killed) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 3) << "the failure was reported with its reason";
        }
        EXPECT_EQ(bytesOf(path), "old content");
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"out.png"});
    }
}

#endif

}  // namespace
}  // namespace skintest

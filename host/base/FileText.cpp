#include "base/FileText.h"

#include "base/TextOutput.h"

namespace host {

namespace {

Result<std::string> readOpenFile(OpenFile& file, const std::string& path, std::uint64_t limit) {
    const std::uint64_t size = file.size() < limit ? file.size() : limit;
    std::string content;
    if (size > content.max_size()) return fail(ErrorKind::TooLarge, "'" + path + "' is too large to read");
    content.resize(static_cast<std::size_t>(size));
    // Only what the file held when it was opened: a file that grows
    // meanwhile cannot make the read endless.
    auto got = file.read(content.data(), content.size());
    if (!got) return fail("cannot read '" + path + "': " + got.error().message);
    content.resize(got.value());
    return content;
}

}  // namespace

Result<std::string> readFileText(const std::string& path) {
    auto file = openRegularFile(path);
    if (!file) return file.error();
    return readOpenFile(file.value(), path, file->size());
}

Result<std::string> readFileHead(const std::string& path, std::size_t size) {
    auto file = openRegularFile(path);
    if (!file) return file.error();
    return readOpenFile(file.value(), path, size);
}

Status writeFileText(const std::string& path, const std::string& content) {
    return writeFileWith(path, [&](TextOutput& out) {
        out.write(content);
        return Status();
    });
}

FileReader::FileReader(OpenFile file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}

Result<FileReader> FileReader::open(const std::string& path) {
    auto file = openRegularFile(path);
    if (!file) return file.error();
    return FileReader(std::move(file.value()), path);
}

Result<std::size_t> FileReader::read(char* buffer, std::size_t room) {
    // No further than the size the file had when it was opened: a file that
    // grows meanwhile cannot make a read endless.
    const std::uint64_t left = file_.size() - done_;
    const std::size_t ask = left < room ? static_cast<std::size_t>(left) : room;
    if (ask == 0) return std::size_t{0};
    auto got = file_.read(buffer, ask);
    if (!got) return fail("cannot read '" + path_ + "': " + got.error().message);
    done_ += got.value();
    return got.value();
}

Result<std::size_t> FileReader::readAt(std::uint64_t offset, void* into, std::size_t count) {
    auto got = file_.readAt(offset, into, count);
    if (!got) return fail("cannot read '" + path_ + "': " + got.error().message);
    return got.value();
}

}  // namespace host

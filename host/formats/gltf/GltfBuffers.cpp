/*
 * Gives byte access to glTF buffers whatever holds them: the binary chunk of a .glb, base64 in the
 * JSON, or a file of their own. open turns each buffer into a Source with the same index, after
 * checking its declared length; read and view then fetch ranges, and base64 without escapes is
 * decoded only where a range needs it. readBase64 notes the groups it covers, so that checkUnread,
 * called after the reads, can decode the rest and find bad characters there too. Ranges must
 * already lie within the buffer, and each thread needs its own scratch.
 */
#include "formats/gltf/GltfBuffers.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/Base64.h"
#include "base/Text.h"
#include "formats/json/JsonLexer.h"

namespace host {

namespace {

constexpr std::string_view kDataScheme = "data:";
constexpr std::string_view kBase64Mark = ";base64";

// Base64 is decoded this many bytes at a time: a window that stays in the
// processor's cache.
constexpr std::size_t kDecodeStep = 192 << 10;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A relative URI as the file name it stands for: its percent escapes
// undone ("left%20arm.bin" is "left arm.bin"); a '%' that escapes nothing
// stays. Whatever it becomes, openFileInside decides where it may lead.
std::string uriPath(std::string_view uri) {
    std::string path;
    path.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // Both digits must be there: in "a%2" the '%' stays. For "%20", high is 2 and low is 0,
        // which gives 32, a space.
        const int high = uri[i] == '%' && i + 2 < uri.size() ? hexValue(uri[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(uri[i + 2]) : -1;
        if (low < 0) {
            path += uri[i];
            continue;
        }
        path += static_cast<char>(high * 16 + low);
        // Steps past the two digits. What was decoded is not looked at again: "%2541" becomes
        // "%41".
        i += 2;
    }
    return path;
}

std::string refusal(const std::string& why) { return "cannot read a buffer: " + why; }

// count bytes of the JSON text from offset, all of them.
Status readJson(const GltfJsonText& json, std::uint64_t offset, char* into, std::size_t count) {
    if (!json.memory.empty()) {
        std::memcpy(into, json.memory.data() + offset, count);
        return {};
    }
    auto got = json.file(offset, into, count);
    if (!got) return got.error();
    // A short read has to fail, or the end of into would be used without having been filled.
    if (got.value() != count) return fail("the file became shorter while it was read");
    return {};
}

// A data URI that the JSON writes with escapes, decoded whole: its
// characters read again from the JSON, unescaped by the lexer that
// checked them. Rare: no writer escapes base64.
Result<std::vector<unsigned char>> decodeEscapedDataUri(const GltfJsonText& json, const JsonTextExtent& text) {
    // The extent leaves out the string's own quotes, which the lexer needs; filling with quotes
    // and overwriting the middle supplies them.
    std::string quoted(static_cast<std::size_t>(text.length) + 2, '"');
    if (Status read = readJson(json, text.offset, quoted.data() + 1, static_cast<std::size_t>(text.length)); !read)
        return read.error();
    JsonLexer lexer(quoted);
    std::string uri;
    if (!lexer.readString(uri)) return fail(lexer.error());
    // Searched for in the unescaped text, where escapes ahead of the comma no longer shift its
    // position.
    const std::size_t comma = uri.find(',');
    auto bytes = decodeBase64(std::string_view(uri).substr(comma + 1));
    if (!bytes) return fail("not base64");
    return std::move(*bytes);
}

}  // namespace

Result<GltfBuffers> GltfBuffers::open(const GltfDocument& document, GltfJsonText json, const std::string& folder,
                                      std::unique_ptr<GlbChunk> chunk) {
    GltfBuffers buffers;
    // Shared by the reads of every buffer in it, and kept as long as they are.
    const auto reader = [](OpenFile opened) -> ReadAt {
        auto file = std::make_shared<OpenFile>(std::move(opened));
        return [file](std::uint64_t at, void* into, std::size_t count) { return file->readAt(at, into, count); };
    };
    const ReadAt chunkFile = chunk ? reader(std::move(chunk->file)) : ReadAt();
    for (std::size_t b = 0; b < document.buffers.size(); ++b) {
        const GltfBuffer& buffer = document.buffers[b];
        const std::string which = "buffer " + std::to_string(b);
        Source source;
        source.length = buffer.byteLength;
        const std::string& uri = buffer.uri;
        if (uri.empty()) {
            if (!chunk) return fail(refusal(which + " has no uri, and only a .glb file holds a buffer's bytes itself"));
            // A chunk longer than the buffer is accepted, unlike a buffer file, whose size must
            // match exactly.
            if (buffer.byteLength > chunk->length)
                return fail(refusal(which + " declares " + std::to_string(buffer.byteLength) +
                                    " bytes, but the file's binary chunk holds " + std::to_string(chunk->length)));
            source.file = chunkFile;
            source.offset = chunk->offset;
            source.name = "the file";
            buffers.toRead_ += buffer.byteLength;
        } else if (uri.compare(0, kDataScheme.size(), kDataScheme) == 0) {
            // data:[type][;base64],data, its header in the uri's first characters
            const std::size_t comma = uri.find(',');
            // Without a comma the header is empty and fails the test below.
            const std::string_view header = std::string_view(uri).substr(0, comma == std::string::npos ? 0 : comma);
            if (header.size() < kBase64Mark.size() ||
                header.compare(header.size() - kBase64Mark.size(), kBase64Mark.size(), kBase64Mark) != 0)
                return fail(refusal(which + "'s data URI is not base64"));
            const JsonTextExtent& text = buffer.uriText;
            std::uint64_t decodedLength = 0;
            // Escapes break the arithmetic of the other branch: the '/' of base64 written as "\/"
            // takes two characters of JSON, so positions no longer map to groups of four.
            if (text.escaped) {
                auto bytes = decodeEscapedDataUri(json, text);
                if (!bytes) return fail(refusal(which + "'s data URI is " + bytes.error().message));
                decodedLength = bytes->size();
                // decoded_ owns the bytes and the source only points at them, so they must live as
                // long as the source does.
                source.memory = buffers.decoded_.emplace_back(std::move(bytes.value())).data();
            } else {
                // Counted from the extent, as uri may hold only the head of a long URI. In
                // "data:;base64,AAEC", 17 characters with the comma at 12, 4 remain.
                const std::uint64_t characters = text.length - (comma + 1);
                source.isBase64 = true;
                source.offset = text.offset + comma + 1;
                source.name = which + "'s data URI";
                // Characters already in memory stay out of toRead_, because using them reads no
                // file.
                if (json.memory.empty()) {
                    source.file = json.file;
                    buffers.toRead_ += characters;
                } else {
                    source.base64InMemory = json.memory.data() + source.offset;
                }
                if (characters % 4 != 0) return fail(refusal(which + "'s data URI is not base64"));
                char last[2] = {0, 0};
                if (characters >= 4)
                    if (Status read = readJson(json, source.offset + characters - 2, last, 2); !read)
                        return fail(refusal(read.error().message));
                // Each '=' at the end takes off one byte: "QQ==" gives 4 / 4 * 3 - 2 = 1 and
                // "QUI=" gives 2. With no characters, last stays zero and so does the length.
                const std::uint64_t padding = last[1] != '=' ? 0 : last[0] == '=' ? 2 : 1;
                decodedLength = characters / 4 * 3 - padding;
                source.groups = characters / 4;
            }
            // Compares lengths only; for text without escapes, the characters are checked when
            // decodeGroups reaches them.
            if (decodedLength != buffer.byteLength)
                return fail(refusal("a data URI does not hold as many bytes as its buffer declares"));
        } else {
            if (!buffer.uriText.whole)
                return fail(refusal(which + "'s uri is longer than " + std::to_string(kUriHeadLength) + " characters"));
            const std::string reference = uriPath(uri);
            auto file = openFileInside(folder, reference);
            if (!file) return fail(refusal(file.error().message));
            if (file->size() != buffer.byteLength)
                return fail(refusal(quote(reference) + " does not hold as many bytes as its buffer declares"));
            buffers.bufferFileBytes_ += file->size();
            buffers.toRead_ += file->size();
            // Must follow the last use of file, since its contents move into the reader.
            source.file = reader(std::move(file.value()));
            source.name = quote(reference);
        }
        // One source per buffer, in order: read and view use the buffer's number as the index.
        buffers.sources_.push_back(std::move(source));
    }
    return buffers;
}

// Ranges read more than once can push bytesRead_ past toRead_, hence the cap. With nothing to read
// the share is 1, which avoids dividing by zero.
double GltfBuffers::shareRead() const {
    if (toRead_ == 0) return 1.0;
    return std::min(1.0, static_cast<double>(bytesRead_->load()) / static_cast<double>(toRead_));
}

// offset counts from the start of the buffer; source.offset shifts it to where the buffer lies in
// its file. bytesRead_ grows only after a complete read.
Status GltfBuffers::readFile(const Source& source, std::uint64_t offset, void* into, std::size_t length) {
    auto got = source.file(source.offset + offset, into, length);
    if (!got) return fail("cannot read " + source.name + ": " + got.error().message);
    if (got.value() != length) return fail(source.name + " became shorter while it was read");
    *bytesRead_ += length;
    return {};
}

// Decodes groups [first, end) into scratch.decoded, replacing what was there. Groups [2, 5) are
// characters 8 to 19 and bytes 6 to 14 of the buffer.
Status GltfBuffers::decodeGroups(const Source& source, std::uint64_t first, std::uint64_t end, GltfScratch& scratch) {
    const auto characterCount = static_cast<std::size_t>((end - first) * 4);
    const char* characters = nullptr;
    if (source.base64InMemory) {
        characters = source.base64InMemory + first * 4;
    } else {
        scratch.characters.resize(characterCount);
        auto got = source.file(source.offset + first * 4, scratch.characters.data(), characterCount);
        if (!got) return fail("cannot read " + source.name + ": " + got.error().message);
        if (got.value() != characterCount) return fail("the file became shorter while it was read");
        *bytesRead_ += characterCount;
        characters = scratch.characters.data();
    }
    // Sized for three bytes from every group, although a padded last group stands for fewer.
    scratch.decoded.resize(characterCount / 4 * 3);
    if (!decodeBase64Into(std::string_view(characters, characterCount), scratch.decoded.data()))
        return fail(source.name + " is not base64");
    return {};
}

// Each step decodes the whole groups of 4 characters that hold its bytes.
Status GltfBuffers::readBase64(Source& source, std::uint64_t offset, unsigned char* into, std::size_t length,
                               GltfScratch& scratch) {
    {
        // Several threads may read one buffer, and they share its list of ranges; the lock ends
        // with this block, so decoding itself runs in parallel. Bytes 4 to 7 are noted as groups
        // [1, 3): 4 / 3 = 1 and (4 + 4 + 2) / 3 = 3.
        const std::lock_guard<std::mutex> lock(*decodedLock_);
        source.decoded.emplace_back(offset / 3, (offset + length + 2) / 3);
    }
    while (length > 0) {
        const std::uint64_t firstGroup = offset / 3;
        // The bytes of the first group that lie before offset: for offset 4, group 1 starts at
        // byte 3, so one is skipped.
        const auto skip = static_cast<std::size_t>(offset % 3);
        const std::size_t take = std::min(length, kDecodeStep);
        if (Status decoded = decodeGroups(source, firstGroup, (offset + take + 2) / 3, scratch); !decoded) return decoded;
        std::memcpy(into, scratch.decoded.data() + skip, take);
        offset += take;
        into += take;
        length -= take;
    }
    return {};
}

// Sorts and extends the lists of ranges without taking the lock, so it must not run beside a read.
Status GltfBuffers::checkUnread(GltfScratch& scratch) {
    constexpr std::uint64_t kGroupsPerStep = kDecodeStep / 3;
    for (Source& source : sources_) {
        if (!source.isBase64) continue;
        std::sort(source.decoded.begin(), source.decoded.end());
        source.decoded.emplace_back(source.groups, source.groups);  // the end, where the last gap closes
        std::uint64_t checked = 0;
        // checked is the first group not yet covered. With 10 groups and the ranges [2, 5) and [4,
        // 7), the gaps decoded are [0, 2) and [7, 10).
        for (const auto& [first, end] : source.decoded) {
            for (std::uint64_t at = checked; at < first; at += kGroupsPerStep)
                if (Status gap = decodeGroups(source, at, std::min(first, at + kGroupsPerStep), scratch); !gap) return gap;
            // The larger of the two, because a range may lie inside an earlier one: after [0, 8),
            // the range [1, 3) must not move it back.
            checked = std::max(checked, end);
        }
        source.decoded.clear();
    }
    return {};
}

// Does not test the range itself; GltfAccessors::locateRun has done so for accessor reads.
Status GltfBuffers::read(int buffer, std::uint64_t offset, void* into, std::size_t length, GltfScratch& scratch) {
    const Source& source = sources_[static_cast<std::size_t>(buffer)];
    if (length == 0) return {};
    if (source.memory) {
        std::memcpy(into, source.memory + offset, length);
        return {};
    }
    // The source is fetched again without const because readBase64 records the range in it.
    if (source.isBase64)
        return readBase64(sources_[static_cast<std::size_t>(buffer)], offset, static_cast<unsigned char*>(into), length,
                          scratch);
    return readFile(source, offset, into, length);
}

// The pointer leads either into the source's own memory or into scratch.window, which the next
// view with the same scratch may overwrite or reallocate.
Result<const unsigned char*> GltfBuffers::view(int buffer, std::uint64_t offset, std::size_t length,
                                               GltfScratch& scratch) {
    const Source& source = sources_[static_cast<std::size_t>(buffer)];
    if (source.memory) return source.memory + offset;
    std::vector<unsigned char>& window = scratch.window;
    // The window only grows, so repeated views of similar size do not allocate again.
    if (window.size() < length) window.resize(length);
    if (Status read = this->read(buffer, offset, window.data(), length, scratch); !read) return read.error();
    return static_cast<const unsigned char*>(window.data());
}

}  // namespace host

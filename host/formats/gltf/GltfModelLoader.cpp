// tinygltf's model of a glTF file, loaded through the one place where
// tinygltf's ways of failing become our errors and where it reaches other
// files (see GltfModelLoader.h).
#include "formats/gltf/GltfModelLoader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/FileAccess.h"
#include "base/FileText.h"
#include "base/Text.h"
#include "formats/gltf/GltfDataUris.h"
#include "formats/gltf/JsonNesting.h"

namespace host {

namespace {

// Deeper than any glTF needs, far shallower than tinygltf's recursion
// through "extras" and "extensions" can go before the stack runs out.
constexpr std::size_t kMaxNesting = 128;

// Textures play no part here: skip decoding them.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    return true;
}

std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "; ");
    // tinygltf quotes what it refuses, a data URI of megabytes among them.
    return text.empty() ? "tinygltf gave no reason" : visibleText(text, 300);
}

// The JSON of a glTF file: all of a .gltf, the first chunk of a .glb (none
// when its header is broken: tinygltf then says how).
std::string_view jsonOf(const std::string& content, bool binary) {
    if (!binary) return content;
    if (content.size() < 20) return {};
    std::uint32_t length;
    std::memcpy(&length, content.data() + 12, 4);
    return length <= content.size() - 20 ? std::string_view(content).substr(20, length) : std::string_view();
}

// The byteLength of every buffer in a glTF's JSON.
class DeclaredLengths : public nlohmann::json_sax<nlohmann::json> {
public:
    std::vector<std::uint64_t> lengths;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t value) override {
        if (inBuffers_ && depth_ == 3 && key_ == "byteLength") lengths.push_back(value);
        return true;
    }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return ++depth_, true; }
    bool end_object() override { return --depth_, true; }
    bool start_array(std::size_t) override {
        if (++depth_ == 2 && topKey_ == "buffers") inBuffers_ = true;
        return true;
    }
    bool end_array() override {
        if (depth_-- == 2) inBuffers_ = false;
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ == 1) topKey_ = name;
        if (depth_ == 3) key_ = name;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    int depth_ = 0;
    bool inBuffers_ = false;
    std::string topKey_;
    std::string key_;
};

// The files a glTF file's buffers name, opened through the one boundary
// where a scene reaches other files: only inside the scene's folder tree,
// only regular files, only of a size a buffer declares, checked before a
// byte is read. tinygltf calls these for buffers alone (images are not
// loaded); every check happens in readBufferFile, on the file it opened.
struct BufferFiles {
    std::string folder;
    std::string_view json;
    std::vector<std::vector<unsigned char>>* lifted = nullptr;  // the data URIs taken out of the text
    std::vector<bool> liftedTaken;
    std::optional<std::vector<std::uint64_t>> declared;  // read from the JSON when first needed
    std::string refusal;                                  // why the first file was refused
    std::uint64_t bytesRead = 0;
};

bool bufferFileExists(const std::string&, void*) { return true; }

// As written in the file: no "~" or variables expanded.
std::string bufferFilePath(const std::string& reference, void*) { return reference; }

bool readBufferFile(std::vector<unsigned char>* out, std::string* error, const std::string& reference, void* context) {
    auto& files = *static_cast<BufferFiles*>(context);
    const auto refuse = [&](const std::string& why) {
        if (files.refusal.empty()) files.refusal = why;
        if (error) *error = why;
        return false;
    };
    const auto declares = [&](std::uint64_t size) {
        if (!files.declared) {
            DeclaredLengths finder;
            nlohmann::json::sax_parse(files.json.begin(), files.json.end(), &finder, nlohmann::json::input_format_t::json,
                                      false);
            files.declared = std::move(finder.lengths);
        }
        return std::find(files.declared->begin(), files.declared->end(), size) != files.declared->end();
    };
    if (const auto lifted = liftedDataUri(reference)) {
        const std::size_t n = *lifted;
        if (!files.lifted || n >= files.lifted->size() || files.liftedTaken[n])
            return refuse("a buffer names no data URI of the file");
        if (!declares((*files.lifted)[n].size())) return refuse("a data URI does not hold as many bytes as its buffer declares");
        out->swap((*files.lifted)[n]);
        files.liftedTaken[n] = true;
        return true;
    }
    auto file = openFileInside(files.folder, reference);
    if (!file) return refuse(file.error().message);
    const std::uint64_t size = file->size();
    if (!declares(size) || size > out->max_size())
        return refuse(quote(reference) + " does not hold as many bytes as its buffer declares");
    out->resize(static_cast<std::size_t>(size));
    auto got = file->read(out->data(), out->size());
    if (!got) return refuse("cannot read " + quote(reference) + ": " + got.error().message);
    if (got.value() != out->size()) return refuse(quote(reference) + " became shorter while it was read");
    files.bytesRead += size;
    return true;
}

bool refuseWriting(std::string* error, const std::string&, const std::vector<unsigned char>&, void*) {
    if (error) *error = "the reader writes no files";
    return false;
}

// The one place where tinygltf's ways of failing become our errors.
Result<tinygltf::Model> loadModel(const std::string& content, const std::string& path, bool binary, BufferFiles& files) {
    if (content.size() > UINT_MAX) return fail(ErrorKind::TooLarge, path + ": the file is too large to read");
    files.json = jsonOf(content, binary);
    if (jsonNestingDepth(files.json, kMaxNesting) > kMaxNesting)
        return fail(path + ": its JSON nests deeper than " + std::to_string(kMaxNesting) + " levels");
    files.folder = std::filesystem::u8path(path).parent_path().u8string();
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(skipImage, nullptr);
    loader.SetFsCallbacks({&bufferFileExists, &bufferFilePath, &readBufferFile, &refuseWriting, &files});
    tinygltf::Model model;
    std::string error;
    std::string warning;
    bool loaded = false;
    try {
        // No base folder: the callbacks resolve every name in the scene's
        // own, and nowhere else (not in the working folder either).
        const auto length = static_cast<unsigned int>(content.size());
        loaded = binary ? loader.LoadBinaryFromMemory(&model, &error, &warning,
                                                      reinterpret_cast<const unsigned char*>(content.data()), length, "")
                        : loader.LoadASCIIFromString(&model, &error, &warning, content.data(), length, "");
    } catch (const std::exception& e) {
        return fail(path + ": not a readable glTF file: " + oneLine(e.what()));
    } catch (...) {
        return fail(path + ": not a readable glTF file");
    }
    if (!files.refusal.empty()) return fail(path + ": cannot read a buffer: " + files.refusal);
    if (!loaded) return fail(path + ": not a readable glTF file: " + oneLine(error));
    return model;
}

// text (a .gltf, or the .glb whole when binary), with the data that lifted
// names; fileBytes counts what was read before.
Result<LoadedGltf> loadWithData(const std::string& text, const std::string& path, bool binary,
                                std::optional<LiftedDataUris> lifted, std::uint64_t fileBytes) {
    BufferFiles files;
    if (lifted) {
        files.lifted = &lifted->data;
        files.liftedTaken.assign(lifted->data.size(), false);
    }
    auto model = loadModel(text, path, binary, files);
    if (!model) return model.error();
    return LoadedGltf{std::move(model.value()), fileBytes + files.bytesRead};
}

std::uint32_t wordAt(const unsigned char* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);  // little-endian, as glTF is
    return value;
}

// A .glb read as tinygltf reads a .gltf: its JSON, in which each buffer
// without a uri names the binary chunk's bytes (cut to its byteLength),
// and those bytes, read from the file straight into the buffer. None when
// the container is not well formed or its JSON does not parse: tinygltf
// reads such a file whole and says what is wrong.
Result<std::optional<LiftedDataUris>> readGlbParts(const std::string& path, std::uint64_t& fileSize) {
    auto file = openRegularFile(path);
    if (!file) return file.error();
    fileSize = file->size();
    const auto readInto = [&](void* into, std::size_t size) {
        auto got = file->read(into, size);
        return got && got.value() == size;
    };
    unsigned char header[20];
    if (!readInto(header, sizeof header)) return std::optional<LiftedDataUris>();
    const std::uint64_t length = wordAt(header + 8), jsonLength = wordAt(header + 12);
    if (std::memcmp(header, "glTF", 4) != 0 || wordAt(header + 4) != 2 || length != fileSize ||
        wordAt(header + 16) != 0x4E4F534A || jsonLength % 4 != 0 || 20 + jsonLength + 8 > length)
        return std::optional<LiftedDataUris>();
    LiftedDataUris parts;
    parts.json.resize(jsonLength);
    unsigned char chunk[8];
    if (!readInto(parts.json.data(), parts.json.size()) || !readInto(chunk, sizeof chunk)) return std::optional<LiftedDataUris>();
    const std::uint64_t binaryLength = wordAt(chunk);
    if (wordAt(chunk + 4) != 0x004E4942 || binaryLength % 4 != 0 || 28 + jsonLength + binaryLength > length)
        return std::optional<LiftedDataUris>();
    if (jsonNestingDepth(parts.json, kMaxNesting) > kMaxNesting)
        return fail(path + ": its JSON nests deeper than " + std::to_string(kMaxNesting) + " levels");
    nlohmann::json document = nlohmann::json::parse(parts.json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::optional<LiftedDataUris>();

    std::vector<nlohmann::json*> binaryBuffers;
    if (auto buffers = document.find("buffers"); buffers != document.end() && buffers->is_array())
        for (nlohmann::json& buffer : *buffers) {
            if (!buffer.is_object()) return std::optional<LiftedDataUris>();
            const auto uri = buffer.find("uri");
            if (uri == buffer.end() || (uri->is_string() && uri->get_ref<const std::string&>().empty()))
                binaryBuffers.push_back(&buffer);
        }
    std::vector<unsigned char> binary(static_cast<std::size_t>(binaryLength));
    if (!readInto(binary.data(), binary.size())) return std::optional<LiftedDataUris>();
    for (nlohmann::json* buffer : binaryBuffers) {
        const auto declared = buffer->find("byteLength");
        if (declared == buffer->end() || !declared->is_number_unsigned() || declared->get<std::uint64_t>() == 0 ||
            declared->get<std::uint64_t>() > binary.size())
            return std::optional<LiftedDataUris>();
        const auto size = static_cast<std::size_t>(declared->get<std::uint64_t>());
        (*buffer)["uri"] = std::string(1, '\0') + std::to_string(parts.data.size());
        if (binaryBuffers.size() == 1) {
            binary.resize(size);
            parts.data.push_back(std::move(binary));
        } else {
            parts.data.emplace_back(binary.begin(), binary.begin() + static_cast<std::ptrdiff_t>(size));
        }
    }
    parts.json = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return std::optional<LiftedDataUris>(std::move(parts));
}

}  // namespace

Result<LoadedGltf> loadGltf(const std::string& content, const std::string& path, bool binary) {
    // tinygltf reads a .gltf with its long data URIs taken out.
    std::optional<LiftedDataUris> lifted = binary ? std::nullopt : liftDataUris(content);
    if (!lifted) return loadWithData(content, path, binary, std::nullopt, content.size());
    const std::string text = std::move(lifted->json);
    return loadWithData(text, path, false, std::move(lifted), content.size());
}

Result<LoadedGltf> loadGlbFile(const std::string& path) {
    std::uint64_t fileSize = 0;
    Result<std::optional<LiftedDataUris>> parts = std::optional<LiftedDataUris>();
    try {
        parts = readGlbParts(path, fileSize);
    } catch (const std::exception& e) {
        return fail(path + ": not a readable glTF file: " + oneLine(e.what()));
    }
    if (!parts) return parts.error();
    if (!parts.value()) {
        auto content = readFileText(path);
        if (!content) return content.error();
        return loadGltf(content.value(), path, true);
    }
    const std::string text = std::move(parts.value()->json);
    return loadWithData(text, path, false, std::move(parts.value()), fileSize);
}

}  // namespace host

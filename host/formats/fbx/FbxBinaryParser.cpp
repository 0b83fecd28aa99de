// The binary FBX layout: a 27-byte header (magic, 0x1A 0x00, version as
// uint32), then node records to a null record, then a footer we do not
// need. A node record is EndOffset, NumProperties, PropertyListLen (uint32
// before version 7500, uint64 from it), NameLen (uint8), the name, the
// properties, then child records closed by a null record (a header of
// zeros: 13 or 25 bytes). All numbers are little-endian.
#include "formats/fbx/FbxBinaryParser.h"

#include <type_traits>

#include "formats/fbx/FbxBytes.h"

namespace host::fbx {

namespace {

constexpr std::size_t kHeaderSize = 27;
// zlib never packs more than 1032 bytes into one; a declared array larger
// than that times its compressed size cannot be real.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

class BinaryParser {
public:
    BinaryParser(std::string_view content, const std::string& path) : data_(content), path_(path) {}

    Result<FbxDocument> parse() {
        if (data_.size() < kHeaderSize || data_.substr(0, kBinaryMagic.size()) != kBinaryMagic)
            return fail(path_ + ": not a binary FBX file (its first bytes are not the FBX magic)");
        document_.version = loadLittleEndian<std::uint32_t>(data_.data() + 23);
        if (document_.version < kOldestVersion || document_.version > kNewestVersion)
            return fail(path_ + ": FBX version " + std::to_string(document_.version) +
                        " is not one the host reads (6100 to 7700)");
        wide_ = document_.version >= 7500;
        recordHeader_ = wide_ ? 25 : 13;

        std::uint64_t at = kHeaderSize;
        for (;;) {
            if (at + recordHeader_ > data_.size())
                return fail(path_ + ": the file ends at byte " + std::to_string(data_.size()) +
                            " before its list of top-level nodes closes (is it cut short?)");
            FbxNode node;
            bool closing = false;
            Status read = readNode(at, data_.size(), 1, node, closing);
            if (!read) return read.error();
            if (closing) break;
            document_.nodes.push_back(std::move(node));
        }
        return std::move(document_);
    }

private:
    Error at(std::uint64_t position, const std::string& what) const {
        return fail(path_ + ": at byte " + std::to_string(position) + ": " + what);
    }
    Error in(const FbxNode& node, const std::string& what) const {
        return fail(path_ + ": " + document_.describe(node) + ": " + what);
    }

    std::uint64_t loadCount(std::uint64_t position) const {
        return wide_ ? loadLittleEndian<std::uint64_t>(data_.data() + position)
                     : loadLittleEndian<std::uint32_t>(data_.data() + position);
    }

    // One record at `position` that must end by `limit` (its parent's end
    // or the file's); moves position past it. A null record sets closing.
    Status readNode(std::uint64_t& position, std::uint64_t limit, int depth, FbxNode& node, bool& closing) {
        const std::uint64_t start = position;
        if (start + recordHeader_ > limit) return at(start, "a node record is cut off by the end of its parent or the file");
        const std::size_t countSize = wide_ ? 8 : 4;
        const std::uint64_t end = loadCount(start);
        const std::uint64_t propertyCount = loadCount(start + countSize);
        const std::uint64_t propertyBytes = loadCount(start + 2 * countSize);
        const auto nameLength = static_cast<unsigned char>(data_[start + 3 * countSize]);
        if (end == 0 && propertyCount == 0 && propertyBytes == 0 && nameLength == 0) {
            // A null record: all of its bytes are zero.
            position = start + recordHeader_;
            closing = true;
            return {};
        }
        const std::uint64_t nameStart = start + recordHeader_;
        if (nameStart + nameLength > limit) return at(start, "a node's name runs past the end of its parent or the file");
        node.name = data_.substr(nameStart, nameLength);
        node.position = start;
        if (end > data_.size())
            return in(node, "its end offset " + std::to_string(end) + " lies beyond the file (" +
                                std::to_string(data_.size()) + " bytes)");
        if (end > limit)
            return in(node, "its end offset " + std::to_string(end) + " lies beyond the end of its parent (byte " +
                                std::to_string(limit) + ")");
        const std::uint64_t propertiesStart = nameStart + nameLength;
        if (end < propertiesStart)
            return in(node, "its end offset " + std::to_string(end) + " lies before its own name ends");
        if (propertyBytes > end - propertiesStart)
            return in(node, "its properties (" + std::to_string(propertyBytes) + " bytes) run past its end offset " +
                                std::to_string(end));
        // The smallest property (a bool) takes two bytes.
        if (propertyCount > propertyBytes / 2)
            return in(node, std::to_string(propertyCount) + " properties cannot fit in " + std::to_string(propertyBytes) +
                                " bytes");
        if (depth > kMaxNodeDepth) return in(node, "nodes nest deeper than " + std::to_string(kMaxNodeDepth) + " levels");

        const std::uint64_t propertiesEnd = propertiesStart + propertyBytes;
        node.values.resize(static_cast<std::size_t>(propertyCount));
        std::uint64_t cursor = propertiesStart;
        for (std::size_t p = 0; p < node.values.size(); ++p) {
            Status read = readValue(cursor, propertiesEnd, node, p, node.values[p]);
            if (!read) return read;
        }
        if (cursor != propertiesEnd)
            return in(node, "its properties take " + std::to_string(cursor - propertiesStart) + " bytes, not the " +
                                std::to_string(propertyBytes) + " it declares");

        while (cursor < end) {
            FbxNode child;
            bool childClosing = false;
            Status read = readNode(cursor, end, depth + 1, child, childClosing);
            if (!read) return read;
            if (childClosing) {
                if (cursor != end)
                    return in(node, "its list of children closes at byte " + std::to_string(cursor) +
                                        ", before its end offset " + std::to_string(end));
                break;
            }
            node.children.push_back(std::move(child));
        }
        position = end;
        return {};
    }

    Status readValue(std::uint64_t& cursor, std::uint64_t end, const FbxNode& node, std::size_t index, FbxValue& value) {
        const std::string which = "property " + std::to_string(index + 1);
        if (cursor >= end) return in(node, which + " is cut off by the end of its property list");
        value.type = data_[cursor];
        const std::uint64_t payload = cursor + 1;
        const auto need = [&](std::uint64_t bytes) -> Status {
            if (bytes > end - payload) return in(node, which + " ('" + std::string(1, value.type) + "') is cut off by the end of its property list");
            return {};
        };
        const char* p = data_.data() + payload;
        // A scalar of T at the payload: whole numbers keep their value and
        // its double, the others their double.
        const auto scalar = [&](auto sample) -> Status {
            using T = decltype(sample);
            if (Status ok = need(sizeof(T)); !ok) return ok;
            const T read = loadLittleEndian<T>(p);
            if constexpr (std::is_integral_v<T>) value.integer = read;
            value.number = static_cast<double>(read);
            cursor = payload + sizeof(T);
            return {};
        };
        switch (value.type) {
            case 'Y': return scalar(std::int16_t{});
            case 'C': {
                if (Status ok = need(1); !ok) return ok;
                value.integer = static_cast<unsigned char>(*p) != 0;
                value.number = static_cast<double>(value.integer);
                cursor = payload + 1;
                return {};
            }
            case 'I': return scalar(std::int32_t{});
            case 'L': return scalar(std::int64_t{});
            case 'F': return scalar(float{});
            case 'D': return scalar(double{});
            case 'S':
            case 'R': {
                if (Status ok = need(4); !ok) return ok;
                const std::uint64_t length = loadLittleEndian<std::uint32_t>(p);
                if (Status ok = need(4 + length); !ok) return ok;
                value.text = data_.substr(payload + 4, length);
                cursor = payload + 4 + length;
                return {};
            }
            case 'f': case 'd': case 'l': case 'i': case 'b': case 'c':
                return readArray(cursor, end, node, which, value);
            default: {
                static const char kDigits[] = "0123456789abcdef";
                const auto code = static_cast<unsigned char>(value.type);
                return in(node, which + " has type code 0x" + std::string{kDigits[code >> 4], kDigits[code & 15]} +
                                    ", which is no FBX property type");
            }
        }
    }

    Status readArray(std::uint64_t& cursor, std::uint64_t end, const FbxNode& node, const std::string& which,
                     FbxValue& value) {
        const std::uint64_t payload = cursor + 1;
        if (12 > end - payload) return in(node, which + " (an array) is cut off by the end of its property list");
        const char* p = data_.data() + payload;
        FbxArray& array = value.array;
        array.elementType = value.type;
        array.count = loadLittleEndian<std::uint32_t>(p);
        const std::uint32_t encoding = loadLittleEndian<std::uint32_t>(p + 4);
        const std::uint64_t stored = loadLittleEndian<std::uint32_t>(p + 8);
        const std::uint64_t size = std::uint64_t{array.count} * arrayElementSize(value.type);
        const std::string described = which + " (an array of " + std::to_string(array.count) + " '" +
                                      std::string(1, value.type) + "')";
        if (stored > end - payload - 12)
            return in(node, described + " holds " + std::to_string(stored) + " bytes, past the end of its property list");
        if (encoding == 0) {
            if (stored != size)
                return in(node, described + " needs " + std::to_string(size) + " bytes but holds " + std::to_string(stored));
            array.encoding = FbxArray::Encoding::Plain;
        } else if (encoding == 1) {
            if (size > stored * kMaxDeflateRatio)
                return in(node, described + " cannot inflate from " + std::to_string(stored) + " compressed bytes");
            array.encoding = FbxArray::Encoding::Deflate;
        } else {
            return in(node, described + " has encoding " + std::to_string(encoding) + ", neither 0 (plain) nor 1 (zlib)");
        }
        array.bytes = data_.substr(payload + 12, stored);
        cursor = payload + 12 + stored;
        return {};
    }

    std::string_view data_;
    const std::string& path_;
    FbxDocument document_;
    bool wide_ = false;
    std::uint64_t recordHeader_ = 13;
};

}  // namespace

Result<FbxDocument> parseBinaryFbx(std::string_view content, const std::string& path) {
    return BinaryParser(content, path).parse();
}

}  // namespace host::fbx

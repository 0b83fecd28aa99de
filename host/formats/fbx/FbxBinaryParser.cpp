// The binary FBX layout: a 27-byte header (magic, 0x1A, a byte order flag
// (0 little-endian, 1 big-endian), version as uint32), then node records to
// a null record, then a footer we do not need. A node record is EndOffset,
// NumProperties, PropertyListLen (uint32 before version 7500, uint64 from
// it), NameLen (uint8), the name, the properties, then child records closed
// by a null record (a header of zeros: 13 or 25 bytes). Some writers leave
// EndOffset 0 in records without children: such a record ends with its
// properties. Every number is in the file's byte order, which is the only
// difference between the two.
#include "formats/fbx/FbxBinaryParser.h"

#include <type_traits>

#include "formats/fbx/FbxBytes.h"

namespace host::fbx {

namespace {

constexpr std::size_t kHeaderSize = 27;
// The flag sits right after the 22 bytes that are the same in both byte orders, so this number is
// also the length of the magic that parse compares.
constexpr std::size_t kByteOrderAt = 22;
// zlib never packs more than 1032 bytes into one; a declared array larger
// than that times its compressed size cannot be real.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Walks the content once, front to back, and keeps what the header settles (byte order, width of
// the counts) for the reads that follow. Use one parser per file, since parse moves the document
// out at its end. The path and the budget are held by reference and must outlive the parser.
class BinaryParser {
public:
    BinaryParser(std::string_view content, const std::string& path, FbxBudget& budget)
        : data_(content), path_(path), budget_(budget) {}

    Result<FbxDocument> parse() {
        // The size is checked first, which makes the fixed offsets of the header readable. Only 22
        // of kBinaryMagic's 23 bytes are compared: its last is the little-endian flag and would
        // turn away a big-endian file.
        if (data_.size() < kHeaderSize || data_.substr(0, kByteOrderAt) != kBinaryMagic.substr(0, kByteOrderAt))
            return fail(path_ + ": not a binary FBX file (its first bytes are not the FBX magic)");
        const auto order = static_cast<unsigned char>(data_[kByteOrderAt]);
        if (order > 1)
            return fail(path_ + ": its header gives byte order " + std::to_string(order) +
                        ", neither 0 (little-endian) nor 1 (big-endian)");
        // Must be set before the version is loaded, because load depends on it. Version 7400 is
        // stored as E8 1C 00 00 in a little-endian file, and read the other way round it would
        // fall far outside the accepted range.
        bigEndian_ = order == 1;
        document_.version = load<std::uint32_t>(23);
        if (document_.version < kOldestVersion || document_.version > kNewestVersion)
            return fail(path_ + ": FBX version " + std::to_string(document_.version) +
                        " is not one the host reads (6100 to 7700)");
        wide_ = document_.version >= 7500;
        // Three counts and a one-byte name length: 3 * 8 + 1 = 25 bytes when wide, 3 * 4 + 1 = 13
        // otherwise.
        recordHeader_ = wide_ ? 25 : 13;

        std::uint64_t at = kHeaderSize;
        // The top level has no end offset of its own, so only a null record ends it, and what
        // follows that record is left unread. Each pass moves on by at least a record header, so
        // the loop cannot stall.
        for (;;) {
            if (at + recordHeader_ > data_.size())
                return fail(path_ + ": the file ends at byte " + std::to_string(data_.size()) +
                            " before its list of top-level nodes closes (is it cut short?)");
            FbxNode node;
            bool closing = false;
            Status read = readNode(at, data_.size(), 1, node, closing);
            if (!read) return read.error();
            if (closing) break;
            // Room is claimed before push_back, so the vector never grows by itself into memory
            // the budget has not granted.
            if (Status room = makeRoom(document_.nodes, budget_); !room) return failure(room);
            document_.nodes.push_back(std::move(node));
        }
        return std::move(document_);
    }

private:
    Error at(std::uint64_t position, const std::string& what) const {
        return fail(path_ + ": at byte " + std::to_string(position) + ": " + what);
    }
    // For errors once the node has its name and position, which describe prints. Before that, the
    // method at gives the bare offset.
    Error in(const FbxNode& node, const std::string& what) const {
        return fail(path_ + ": " + document_.describe(node) + ": " + what);
    }
    Error failure(const Status& budget) const { return fail(path_ + ": " + budget.error().message); }

    // Does no bounds check: the caller must have shown that sizeof(T) bytes at position lie inside
    // the content.
    template <typename T>
    T load(std::uint64_t position) const {
        return loadNumber<T>(data_.data() + position, bigEndian_);
    }
    std::uint64_t loadCount(std::uint64_t position) const {
        return wide_ ? load<std::uint64_t>(position) : load<std::uint32_t>(position);
    }

    // One record at `position` that must end by `limit` (its parent's end
    // or the file's); moves position past it. A null record sets closing.
    Status readNode(std::uint64_t& position, std::uint64_t limit, int depth, FbxNode& node, bool& closing) {
        const std::uint64_t start = position;
        // Past this check the fixed part of the record is readable, since limit never exceeds the
        // file's size: the top call passes that size, and a nested call passes an end already
        // checked against it.
        if (start + recordHeader_ > limit) return at(start, "a node record is cut off by the end of its parent or the file");
        const std::size_t countSize = wide_ ? 8 : 4;
        std::uint64_t end = loadCount(start);
        const std::uint64_t propertyCount = loadCount(start + countSize);
        const std::uint64_t propertyBytes = loadCount(start + 2 * countSize);
        const auto nameLength = static_cast<unsigned char>(data_[start + 3 * countSize]);
        // All four fields must be zero. An end offset of 0 alone is not enough, as a record
        // without children may have it and still carry a name or properties.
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
        const std::uint64_t propertiesStart = nameStart + nameLength;
        // Such a record gets its end from its properties. In a file before version 7500, one at
        // byte 27 with a 7-byte name has its properties at 27 + 13 + 7 = 47, and with 10 bytes of
        // them it ends at 57. The child loop then has nothing to read.
        const bool endless = end == 0;
        if (endless) {
            if (propertyBytes > limit - propertiesStart)
                return in(node, "its properties (" + std::to_string(propertyBytes) +
                                    " bytes) run past the end of its parent or the file");
            end = propertiesStart + propertyBytes;
        }
        // Tested before the parent's limit so that an offset past the whole file gets its own
        // message. For a top-level node the two limits are equal.
        if (end > data_.size())
            return in(node, "its end offset " + std::to_string(end) + " lies beyond the file (" +
                                std::to_string(data_.size()) + " bytes)");
        if (end > limit)
            return in(node, "its end offset " + std::to_string(end) + " lies beyond the end of its parent (byte " +
                                std::to_string(limit) + ")");
        // Guards the subtraction below: the numbers are unsigned, so an end before propertiesStart
        // would wrap to a huge size and let too long a property list through.
        if (end < propertiesStart)
            return in(node, "its end offset " + std::to_string(end) + " lies before its own name ends");
        if (propertyBytes > end - propertiesStart)
            return in(node, "its properties (" + std::to_string(propertyBytes) + " bytes) run past its end offset " +
                                std::to_string(end));
        // The smallest property (a bool) takes two bytes.
        if (propertyCount > propertyBytes / 2)
            return in(node, std::to_string(propertyCount) + " properties cannot fit in " + std::to_string(propertyBytes) +
                                " bytes");
        // Top-level nodes have depth 1, so 64 levels pass and a 65th fails. The check stands
        // before the recursion below and bounds its use of the stack.
        if (depth > kMaxNodeDepth) return in(node, "nodes nest deeper than " + std::to_string(kMaxNodeDepth) + " levels");

        // The values grow as they are read, not to the count the record
        // claims: a false count costs nothing until its bytes are there.
        const std::uint64_t propertiesEnd = propertiesStart + propertyBytes;
        std::uint64_t cursor = propertiesStart;
        for (std::uint64_t p = 0; p < propertyCount; ++p) {
            if (Status room = makeRoom(node.values, budget_); !room) return failure(room);
            FbxValue value;
            Status read = readValue(cursor, propertiesEnd, node, static_cast<std::size_t>(p), value);
            if (!read) return read;
            node.values.push_back(value);
        }
        // The values must fill the declared bytes exactly, because children are read from cursor
        // on: leftover property bytes would be taken for a child record.
        if (cursor != propertiesEnd)
            return in(node, "its properties take " + std::to_string(cursor - propertiesStart) + " bytes, not the " +
                                std::to_string(propertyBytes) + " it declares");

        // The list of children may close with a null record that finishes right at the end offset,
        // or with none when the last child stops exactly there. Fewer leftover bytes than a record
        // header fail in the nested call.
        while (cursor < end) {
            FbxNode child;
            bool childClosing = false;
            // This node's end is the child's limit, so cursor can reach end but never step over
            // it.
            Status read = readNode(cursor, end, depth + 1, child, childClosing);
            if (!read) return read;
            if (childClosing) {
                if (cursor != end)
                    return in(node, "its list of children closes at byte " + std::to_string(cursor) +
                                        ", before its end offset " + std::to_string(end));
                break;
            }
            if (Status room = makeRoom(node.children, budget_); !room) return failure(room);
            node.children.push_back(std::move(child));
        }
        position = end;
        return {};
    }

    // Reads the property at cursor into value and moves cursor past it, on success only. The index
    // counts from 0, while messages count from 1.
    Status readValue(std::uint64_t& cursor, std::uint64_t end, const FbxNode& node, std::size_t index, FbxValue& value) {
        const std::string which = "property " + std::to_string(index + 1);
        if (cursor >= end) return in(node, which + " is cut off by the end of its property list");
        value.type = data_[cursor];
        const std::uint64_t payload = cursor + 1;
        // Compares with the bytes left instead of adding to payload, so a huge length cannot wrap.
        // The test above put cursor before end, so payload is at most end and the subtraction
        // cannot go below zero.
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
            const T read = loadNumber<T>(p, bigEndian_);
            if constexpr (std::is_integral_v<T>) value.integer = read;
            // For an 'L' beyond 2^53 this may round, while integer keeps the value exactly. For
            // 'F' and 'D' integer stays 0.
            value.number = static_cast<double>(read);
            cursor = payload + sizeof(T);
            return {};
        };
        switch (value.type) {
            case 'Y': return scalar(std::int16_t{});
            case 'C': {  // a bool
                if (Status ok = need(1); !ok) return ok;
                // Whatever nonzero byte the file holds becomes 1.
                value.integer = static_cast<unsigned char>(*p) != 0;
                value.number = static_cast<double>(value.integer);
                cursor = payload + 1;
                return {};
            }
            case 'B': return scalar(std::uint8_t{});
            case 'Z': return scalar(std::int8_t{});
            case 'I': return scalar(std::int32_t{});
            case 'L': return scalar(std::int64_t{});
            case 'F': return scalar(float{});
            case 'D': return scalar(double{});
            case 'S':
            case 'R': {
                if (Status ok = need(4); !ok) return ok;
                // Widened to 64 bits before 4 is added, so a length near 2^32 cannot wrap to a
                // small number and pass the check.
                const std::uint64_t length = loadNumber<std::uint32_t>(p, bigEndian_);
                if (Status ok = need(4 + length); !ok) return ok;
                value.text = data_.substr(payload + 4, length);
                cursor = payload + 4 + length;
                return {};
            }
            case 'f': case 'd': case 'l': case 'i': case 'b': case 'c':
                return readArray(cursor, end, node, which, value);
            default: {
                static const char kDigits[] = "0123456789abcdef";
                // Where char is signed, a code from 0x80 up would be negative without this cast
                // and index outside kDigits.
                const auto code = static_cast<unsigned char>(value.type);
                return in(node, which + " has type code 0x" + std::string{kDigits[code >> 4], kDigits[code & 15]} +
                                    ", which is no FBX property type");
            }
        }
    }

    // An array property is three uint32 (element count, encoding, stored byte count) and then the
    // stored bytes, which are kept as a view. The checks tie the declared count to the bytes
    // present before a decoder relies on it.
    Status readArray(std::uint64_t& cursor, std::uint64_t end, const FbxNode& node, const std::string& which,
                     FbxValue& value) {
        const std::uint64_t payload = cursor + 1;
        if (12 > end - payload) return in(node, which + " (an array) is cut off by the end of its property list");
        const char* p = data_.data() + payload;
        FbxArray& array = value.array;
        array.elementType = value.type;
        array.bigEndian = bigEndian_;
        array.count = loadNumber<std::uint32_t>(p, bigEndian_);
        const std::uint32_t encoding = loadNumber<std::uint32_t>(p + 4, bigEndian_);
        const std::uint64_t stored = loadNumber<std::uint32_t>(p + 8, bigEndian_);
        // Computed in 64 bits: 2^29 doubles need 2^32 bytes, which would come out as 0 in 32. The
        // element size is not 0 here, since readValue sends only the six array codes.
        const std::uint64_t size = std::uint64_t{array.count} * arrayElementSize(value.type);
        const std::string described = which + " (an array of " + std::to_string(array.count) + " '" +
                                      std::string(1, value.type) + "')";
        // The 12 header bytes were checked above, so this subtraction cannot wrap.
        if (stored > end - payload - 12)
            return in(node, described + " holds " + std::to_string(stored) + " bytes, past the end of its property list");
        if (encoding == 0) {
            if (stored != size)
                return in(node, described + " needs " + std::to_string(size) + " bytes but holds " + std::to_string(stored));
            array.encoding = FbxArray::Encoding::Plain;
        } else if (encoding == 1) {
            // With 10 stored bytes the largest size let through is 10320, or 1290 doubles. This is
            // only a bound: whether the data inflates to exactly size is settled when the array is
            // decoded.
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
    FbxBudget& budget_;
    FbxDocument document_;
    // This and the two fields below are set by parse from the header before the first record is
    // read, and stay fixed from then on.
    bool bigEndian_ = false;
    bool wide_ = false;
    std::uint64_t recordHeader_ = 13;
};

}  // namespace

Result<FbxDocument> parseBinaryFbx(std::string_view content, const std::string& path, FbxBudget& budget) {
    // The parser lives only for this expression, so its reference to path stays valid. The
    // document returned has views of content, none of the parser.
    return BinaryParser(content, path, budget).parse();
}

}  // namespace host::fbx

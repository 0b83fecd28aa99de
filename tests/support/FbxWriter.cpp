/*
 * Turns a tree of nodes into the bytes of an FBX file, binary or text. The small makers tag a
 * Value with a type letter and fill the field that goes with it; both writers later switch on that
 * letter to pick the field and its form. binaryFbx and textFbx each build a writer for one call,
 * which walks the tree depth first and appends to a single string. The binary form must go back to
 * each record's header once its length is known, while text is written straight through. zlibZeros
 * stands apart and makes a stream that packedArray can carry.
 */
#include "support/FbxWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

namespace fbxwrite {

Value I(std::int32_t v) {
    Value value;
    value.type = 'I';
    value.integer = v;
    return value;
}

Value L(std::int64_t v) {
    Value value;
    value.type = 'L';
    value.integer = v;
    return value;
}

Value D(double v) {
    Value value;
    value.type = 'D';
    value.number = v;
    return value;
}

Value S(std::string text) {
    Value value;
    value.type = 'S';
    value.text = std::move(text);
    return value;
}

Value W(std::string word) {
    Value value;
    value.type = 'W';
    value.text = std::move(word);
    return value;
}

// The number is kept whole here and cut to its low byte only when BinaryWriter writes it, so 300
// goes out as 44; text prints it in full.
Value byte(char type, std::int64_t v) {
    Value value;
    value.type = type;
    value.integer = v;
    return value;
}

Value ints(std::vector<std::int64_t> values) {
    Value value;
    value.type = 'i';
    value.integers = std::move(values);
    return value;
}

Value doubles(std::vector<double> values) {
    Value value;
    value.type = 'd';
    value.numbers = std::move(values);
    return value;
}

// Leaves integers and numbers empty, since BinaryWriter copies the stored bytes and count as they
// are. TextWriter does not look at packed, so such a value belongs in binary files only.
Value packedArray(char type, std::uint32_t declaredCount, std::string zlibBytes) {
    Value value;
    value.type = type;
    value.packed = true;
    value.declaredCount = declaredCount;
    value.stored = std::move(zlibBytes);
    return value;
}

// Needs at least one whole block, as the first is written before the loop looks at bytes.
std::string zlibZeros(std::uint64_t bytes) {
    constexpr std::size_t kBlock = 64 * 1024;
    const std::string zeros(kBlock, '\0');
    z_stream stream{};
    deflateInit(&stream, 9);
    // Each block flushed whole starts afresh, so the second and later ones
    // come out the same: the first, then the second repeated.
    const auto deflateBlock = [&](int flush) {
        // The room beyond compressBound is for the flush marker and stream header, so that a
        // single deflate call can put out everything it holds.
        std::string out(compressBound(kBlock) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        // Finishing takes no input: it only closes the stream after the two blocks already given.
        stream.avail_in = flush == Z_FINISH ? 0 : static_cast<uInt>(kBlock);
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, flush);
        out.resize(out.size() - stream.avail_out);
        return out;
    };
    std::string stream0 = deflateBlock(Z_FULL_FLUSH);
    // The first block cannot be the one repeated, because it also carries the zlib header, which
    // may stand only at the start.
    const std::string repeated = deflateBlock(Z_FULL_FLUSH);
    const std::string ending = deflateBlock(Z_FINISH);  // an empty last block, then the checksum
    deflateEnd(&stream);
    // For 196608 bytes, done takes the values 65536 and 131072, so two repeats follow the first
    // block and make three in all.
    for (std::uint64_t done = kBlock; done < bytes; done += kBlock) stream0 += repeated;
    // The last four bytes are zlib's own checksum, which covers just the two blocks really
    // compressed; it is dropped for one that covers the full length.
    stream0 += ending.substr(0, ending.size() - 4);
    // Adler-32 of n zero bytes: its low sum stays 1, its high sum is n.
    const std::uint32_t adler = static_cast<std::uint32_t>(bytes % 65521) << 16 | 1;
    // zlib stores its checksum high byte first. For 131072 bytes the remainder is 30, so adler is
    // 0x001E0001 and the bytes are 00 1E 00 01.
    for (int shift = 24; shift >= 0; shift -= 8) stream0 += static_cast<char>(adler >> shift & 0xff);
    return stream0;
}

Node property(const std::string& name, const std::string& type, std::vector<Value> values) {
    Node node{"P", {S(name), S(type), S(""), S("A")}, {}};
    for (Value& v : values) node.values.push_back(std::move(v));
    return node;
}

namespace {

// Good for one file, as file() moves the buffer out. It holds the options by reference, so they
// must outlive it.
class BinaryWriter {
public:
    // From version 7500 the three counts that open a record are 64-bit instead of 32-bit; wide_
    // decides that everywhere.
    explicit BinaryWriter(const BinaryOptions& options) : options_(options), wide_(options.version >= 7500) {}

    std::string file(const std::vector<Node>& nodes) {
        // The length is given because the text holds a zero byte, at which a plain C string would
        // end.
        out_.assign("Kaydara FBX Binary  \0\x1a", 22);
        out_ += options_.bigEndian ? '\1' : '\0';
        put(out_, options_.version);
        for (const Node& node : nodes) putNode(node);
        // A null record is three zero counts and a zero name length: 3 * 4 + 1 = 13 bytes, or 3 *
        // 8 + 1 = 25 when wide.
        out_.append(wide_ ? 25 : 13, '\0');
        out_.append(16, '\x5a');  // a footer, which readers skip
        return std::move(out_);
    }

private:
    // The type of the argument sets how many bytes are written, so callers cast to the width the
    // format wants. As 32 bits, 7400 becomes E8 1C 00 00, or 00 00 1C E8 when big-endian.
    template <typename T>
    void put(std::string& out, T value) const {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));  // the machines we test on are little-endian
        if (options_.bigEndian) std::reverse(bytes, bytes + sizeof(T));
        out.append(bytes, sizeof(T));
    }

    // After the type letter come the item count, the encoding (0 plain, 1 zlib), the stored size
    // in bytes and the bytes themselves. A packed value is always marked as zlib, whatever
    // options_.compress says.
    void putArray(const Value& value) {
        if (value.packed) {
            put(out_, value.declaredCount);
            put(out_, std::uint32_t{1});
            put(out_, static_cast<std::uint32_t>(value.stored.size()));
            out_ += value.stored;
            return;
        }
        // Items pass through put one by one, so their byte order is settled before compression.
        std::string raw;
        std::size_t count = 0;
        switch (value.type) {
            case 'i': for (auto v : value.integers) put(raw, static_cast<std::int32_t>(v)); count = value.integers.size(); break;
            case 'l': for (auto v : value.integers) put(raw, static_cast<std::int64_t>(v)); count = value.integers.size(); break;
            case 'b': for (auto v : value.integers) put(raw, static_cast<std::uint8_t>(v)); count = value.integers.size(); break;
            case 'f': for (auto v : value.numbers) put(raw, static_cast<float>(v)); count = value.numbers.size(); break;
            default: for (auto v : value.numbers) put(raw, v); count = value.numbers.size(); break;
        }
        std::string stored = raw;
        if (options_.compress) {
            // size goes in as the room available and comes back as the length used, to which
            // stored is then cut.
            uLongf size = compressBound(static_cast<uLong>(raw.size()));
            stored.assign(size, '\0');
            compress2(reinterpret_cast<Bytef*>(stored.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                      static_cast<uLong>(raw.size()), 1);
            stored.resize(size);
        }
        put(out_, static_cast<std::uint32_t>(count));
        put(out_, static_cast<std::uint32_t>(options_.compress ? 1 : 0));
        put(out_, static_cast<std::uint32_t>(stored.size()));
        out_ += stored;
    }

    void putValue(const Value& value) {
        out_ += value.type;
        switch (value.type) {
            case 'C': case 'B': case 'Z': put(out_, static_cast<std::uint8_t>(value.integer)); break;
            case 'Y': put(out_, static_cast<std::int16_t>(value.integer)); break;
            case 'I': put(out_, static_cast<std::int32_t>(value.integer)); break;
            case 'L': put(out_, value.integer); break;
            case 'F': put(out_, static_cast<float>(value.number)); break;
            case 'D': put(out_, value.number); break;
            case 'S': case 'R': case 'W':
                out_.back() = 'S';
                put(out_, static_cast<std::uint32_t>(value.text.size()));
                out_ += value.text;
                break;
            default: putArray(value); break;
        }
    }

    // Takes the target string because putNode writes counts both into the file and into a separate
    // header; both must have the same width.
    void putCount(std::string& out, std::uint64_t value) const {
        if (wide_) {
            put(out, value);
        } else {
            put(out, static_cast<std::uint32_t>(value));
        }
    }

    // End offsets count from the start of the file, which works because out_ holds the file from
    // its first byte. A narrow record "A" with one 'I' value, starting at 27, has 12 bytes of
    // counts, 2 of name and 5 of value, so its end offset is 46 and its property size 5.
    void putNode(const Node& node) {
        const std::size_t start = out_.size();
        putCount(out_, 0);  // the end offset, filled in below
        putCount(out_, node.values.size());
        putCount(out_, 0);  // the property bytes, filled in below
        // The length has one byte, so a name can be at most 255 bytes long.
        out_ += static_cast<char>(node.name.size());
        out_ += node.name;
        const std::size_t propertiesStart = out_.size();
        for (const Value& value : node.values) putValue(value);
        const std::size_t propertyBytes = out_.size() - propertiesStart;
        // Only a list of children is closed by a null record; a node without any ends right after
        // its values.
        if (!node.children.empty()) {
            for (const Node& child : node.children) putNode(child);
            out_.append(wide_ ? 25 : 13, '\0');
        }
        const bool zeroEnd = node.children.empty() && std::find(options_.zeroEndOffsets.begin(),
                                                                 options_.zeroEndOffsets.end(),
                                                                 node.name) != options_.zeroEndOffsets.end();
        std::string header;
        putCount(header, zeroEnd ? 0 : out_.size());
        putCount(header, node.values.size());
        putCount(header, propertyBytes);
        // The header is exactly as long as the placeholders, so nothing after it moves and the
        // offsets already written inside children stay true.
        out_.replace(start, header.size(), header);
    }

    const BinaryOptions& options_;
    const bool wide_;
    std::string out_;
};

// Seventeen significant digits are enough to read back the same double, at the price of forms like
// 0.10000000000000001 for 0.1. The longest result, with sign and exponent, fits the 32 characters.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

class TextWriter {
public:
    explicit TextWriter(const TextOptions& options) : options_(options) {}

    std::string file(const std::vector<Node>& nodes) {
        out_ = options_.firstLine + "\n; written for a test\n\n";
        for (const Node& node : nodes) putNode(node, 0);
        return std::move(out_);
    }

private:
    // The items of a list, broken every 16 as writers break long lines.
    template <typename Item>
    void putItems(const std::vector<Item>& items, const std::string& indent, bool integral) {
        // Breaks come before items 16, 32 and so on, counted from 0, so 16 items stay on one line
        // and a seventeenth starts a new one.
        for (std::size_t i = 0; i < items.size(); ++i) {
            const bool breaks = i && i % 16 == 0;
            if (breaks && options_.leadingCommas) {
                out_ += "\n" + indent + ",";
            } else if (breaks) {
                out_ += ",\n" + indent;
            } else if (i) {
                out_ += ',';
            }
            if constexpr (std::is_integral_v<Item>) {
                out_ += std::to_string(items[i]);
            } else {
                out_ += integral ? std::to_string(static_cast<long long>(items[i])) : number(items[i]);
            }
        }
    }

    // depth is that of the node that owns the value; an array's items sit one tab deeper.
    void putValue(const Value& value, int depth) {
        const std::string indent(static_cast<std::size_t>(depth) + 1, '\t');
        switch (value.type) {
            case 'S': case 'R': out_ += '"' + value.text + '"'; break;
            case 'W': out_ += value.text; break;
            case 'F': case 'D': out_ += number(value.number); break;
            case 'i': case 'l': case 'b': case 'f': case 'd': {
                const bool integral = value.type != 'f' && value.type != 'd';
                const std::size_t count = integral ? value.integers.size() : value.numbers.size();
                // At depth 0, three integers 1, 2, 3 give "*3 {", then a tab and "a: 1,2,3", then
                // "}" on a line of its own.
                if (!options_.plainLists) out_ += "*" + std::to_string(count) + " {\n" + indent + "a: ";
                if (integral) {
                    putItems(value.integers, indent, true);
                } else {
                    putItems(value.numbers, indent, false);
                }
                if (!options_.plainLists) out_ += "\n" + std::string(static_cast<std::size_t>(depth), '\t') + "}";
                break;
            }
            // The single integer kinds, from 'C' to 'L', all print as decimal numbers.
            default: out_ += std::to_string(value.integer); break;
        }
    }

    // Children go between braces one level deeper, and each node ends its own line, so the closing
    // brace needs only the indent before it.
    void putNode(const Node& node, int depth) {
        const std::string indent(static_cast<std::size_t>(depth), '\t');
        out_ += indent + node.name + ": ";
        if (std::find(options_.valuesOnNextLine.begin(), options_.valuesOnNextLine.end(), node.name) !=
            options_.valuesOnNextLine.end())
            out_ += "\n" + indent + "\t";
        for (std::size_t i = 0; i < node.values.size(); ++i) {
            if (i) out_ += ", ";
            putValue(node.values[i], depth);
        }
        if (!node.children.empty()) {
            out_ += " {\n";
            for (const Node& child : node.children) putNode(child, depth + 1);
            out_ += indent + "}";
        }
        out_ += '\n';
    }

    const TextOptions& options_;
    std::string out_;
};

}  // namespace

// The writer lives until the end of this statement, so its reference to options stays valid
// throughout.
std::string binaryFbx(const std::vector<Node>& nodes, const BinaryOptions& options) {
    return BinaryWriter(options).file(nodes);
}

std::string textFbx(const std::vector<Node>& nodes, const TextOptions& options) { return TextWriter(options).file(nodes); }

}  // namespace fbxwrite

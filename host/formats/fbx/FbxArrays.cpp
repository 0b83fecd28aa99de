#include "formats/fbx/FbxArrays.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "base/NumberText.h"
#include "formats/fbx/FbxBytes.h"

namespace host::fbx {

namespace {

// The most bytes one decoded array may take.
std::uint64_t maxArrayBytes() {
    // 4 GiB on a 64-bit host, a quarter of the address space on a 32-bit one.
    return sizeof(std::size_t) >= 8 ? std::uint64_t{1} << 32 : std::uint64_t{1} << 30;
}

const char* elementName(char type) {
    switch (type) {
        case 'f': return "float";
        case 'd': return "double";
        case 'l': return "64-bit integer";
        case 'i': return "32-bit integer";
        case 'c': return "byte";
        default: return "bool";
    }
}

// The one place where zlib's ways of failing become ours. Inflates exactly
// size bytes into out and refuses a stream that holds fewer or more.
Status inflateExactly(std::string_view compressed, unsigned char* out, std::uint64_t size) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return fail("zlib cannot start inflating");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());  // at most 4 GiB: the file stores it as uint32
    std::uint64_t written = 0;
    int result = Z_OK;
    while (result == Z_OK && written < size) {
        const std::uint64_t chunk = std::min<std::uint64_t>(size - written, std::uint64_t{1} << 30);
        stream.next_out = out + written;
        stream.avail_out = static_cast<uInt>(chunk);
        result = inflate(&stream, Z_NO_FLUSH);
        written += chunk - stream.avail_out;
    }
    // Full but not at the stream's end: one byte more tells a longer
    // stream from one that merely has its end still to read.
    bool tooLong = false;
    if (result == Z_OK) {
        unsigned char extra = 0;
        stream.next_out = &extra;
        stream.avail_out = 1;
        result = inflate(&stream, Z_NO_FLUSH);
        tooLong = stream.avail_out == 0;
    }
    const std::string reason = stream.msg ? stream.msg : "";
    inflateEnd(&stream);
    if (tooLong) return fail("it inflates to more than its declared " + std::to_string(size) + " bytes");
    if (result == Z_STREAM_END && written == size) return {};
    if (result == Z_STREAM_END)
        return fail("it inflates to " + std::to_string(written) + " bytes, not its declared " + std::to_string(size));
    if (result == Z_DATA_ERROR || result == Z_NEED_DICT)
        return fail("its compressed bytes are not valid zlib data" + (reason.empty() ? "" : " (" + reason + ")"));
    if (result == Z_MEM_ERROR) return fail("zlib ran out of memory inflating it");
    return fail("its compressed bytes end before their stream does (" + std::to_string(written) + " of " +
                std::to_string(size) + " bytes inflated)");
}

// One stored element as Out, or why it cannot be one.
template <typename Out>
bool convert(double value, Out& out) {
    if constexpr (std::is_same_v<Out, double>) {
        out = value;
        return std::isfinite(value);
    } else {
        if (!(value >= std::numeric_limits<Out>::min() && value <= std::numeric_limits<Out>::max())) return false;
        out = static_cast<Out>(value);
        return static_cast<double>(out) == value;
    }
}

template <typename Out>
bool convertInteger(std::int64_t value, Out& out) {
    if constexpr (std::is_same_v<Out, double>) {
        out = static_cast<double>(value);
        return true;
    } else {
        if (value < std::numeric_limits<Out>::min() || value > std::numeric_limits<Out>::max()) return false;
        out = static_cast<Out>(value);
        return true;
    }
}

const char* wanted(bool integers) { return integers ? "a 32-bit integer" : "a finite number"; }

template <typename Out>
Status convertElements(char type, const unsigned char* bytes, std::uint32_t count, std::vector<Out>& out) {
    out.resize(count);
    constexpr bool integers = !std::is_same_v<Out, double>;
    for (std::uint32_t i = 0; i < count; ++i) {
        bool ok = true;
        switch (type) {
            case 'f': ok = convert(static_cast<double>(loadLittleEndian<float>(bytes + 4 * std::size_t{i})), out[i]); break;
            case 'd': ok = convert(loadLittleEndian<double>(bytes + 8 * std::size_t{i}), out[i]); break;
            case 'i': ok = convertInteger(loadLittleEndian<std::int32_t>(bytes + 4 * std::size_t{i}), out[i]); break;
            case 'l': ok = convertInteger(loadLittleEndian<std::int64_t>(bytes + 8 * std::size_t{i}), out[i]); break;
            default: out[i] = static_cast<Out>(bytes[i] != 0); break;
        }
        if (!ok) return fail("item " + std::to_string(i) + " of its " + elementName(type) + " array is not " + wanted(integers));
    }
    return {};
}

template <typename Out>
Status decodeBinary(const FbxArray& array, std::vector<Out>& out) {
    const std::uint64_t size = std::uint64_t{array.count} * arrayElementSize(array.elementType);
    if (size > maxArrayBytes() || std::uint64_t{array.count} * sizeof(Out) > maxArrayBytes())
        return fail("its " + std::to_string(array.count) + " items are more than the host reads in one array");
    if (array.encoding == FbxArray::Encoding::Plain)
        return convertElements(array.elementType, reinterpret_cast<const unsigned char*>(array.bytes.data()), array.count, out);
    std::vector<unsigned char> inflated(static_cast<std::size_t>(size));
    Status unpacked = inflateExactly(array.bytes, inflated.data(), size);
    if (!unpacked) return unpacked;
    return convertElements(array.elementType, inflated.data(), array.count, out);
}

template <typename Out>
bool parseItem(std::string_view item, Out& out) {
    if constexpr (std::is_same_v<Out, double>) {
        const auto number = parseFiniteDouble(item);
        if (number) out = *number;
        return number.has_value();
    } else {
        const auto number = parseInt(item);
        if (number) out = *number;
        return number.has_value();
    }
}

bool isItemSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

template <typename Out>
Status decodeText(const FbxArray& array, std::vector<Out>& out) {
    const std::string_view text = array.bytes;
    // Every item takes a character and a comma but the last.
    if (array.count > text.size() / 2 + 1)
        return fail("it declares " + std::to_string(array.count) + " items in " + std::to_string(text.size()) + " characters");
    out.clear();
    out.reserve(array.count);
    std::size_t at = 0;
    while (at < text.size() && isItemSpace(text[at])) ++at;
    if (at == text.size()) {
        if (array.count != 0) return fail("it declares " + std::to_string(array.count) + " items and holds none");
        return {};
    }
    for (;;) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        std::size_t end = comma;
        while (end > at && isItemSpace(text[end - 1])) --end;
        Out value{};
        if (out.size() == array.count)
            return fail("it holds more than its declared " + std::to_string(array.count) + " items");
        if (!parseItem(text.substr(at, end - at), value))
            return fail("item " + std::to_string(out.size()) + " ('" + printableName(text.substr(at, end - at)) + "') is not " +
                        wanted(!std::is_same_v<Out, double>));
        out.push_back(value);
        if (comma == text.size()) break;
        at = comma + 1;
        while (at < text.size() && isItemSpace(text[at])) ++at;
    }
    if (out.size() != array.count)
        return fail("it holds " + std::to_string(out.size()) + " items, not its declared " + std::to_string(array.count));
    return {};
}

template <typename Out>
Result<std::vector<Out>> readList(const FbxNode& node) {
    std::vector<Out> out;
    if (node.values.size() == 1 && node.values[0].isArray()) {
        const FbxArray& array = node.values[0].array;
        Status decoded = array.encoding == FbxArray::Encoding::Text ? decodeText(array, out) : decodeBinary(array, out);
        if (!decoded) return decoded.error();
        return out;
    }
    out.resize(node.values.size());
    for (std::size_t i = 0; i < node.values.size(); ++i) {
        const FbxValue& value = node.values[i];
        const bool ok = value.isInteger() ? convertInteger(value.integer, out[i])
                        : value.isNumber() ? convert(value.number, out[i])
                                           : false;
        if (!ok) return fail("value " + std::to_string(i + 1) + " is not " + wanted(!std::is_same_v<Out, double>));
    }
    return out;
}

}  // namespace


Result<std::vector<double>> readNumbers(const FbxNode& node) { return readList<double>(node); }

Result<std::vector<std::int32_t>> readIntegers(const FbxNode& node) { return readList<std::int32_t>(node); }

}  // namespace host::fbx

/*
 * Turns the numbers of an FBX node, stored as separate values, text, plain binary or
 * zlib-compressed binary, into a vector of doubles or 32-bit integers, or into an error that names
 * the item that does not fit. A read first checks a text array's count, then claims memory from
 * the budget, then converts items into fixed-size chunks that a sink appends to the vector.
 * FbxDecodedLists runs the same reads ahead of need, on several threads when the lists are large:
 * lists are added, decoded together, then taken by node. Errors and exceptions wait in a list's
 * entry until it is taken.
 */
#include "formats/fbx/FbxArrays.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

#include "base/NumberText.h"
#include "base/ParallelFor.h"
#include "formats/fbx/FbxBytes.h"

namespace host::fbx {

namespace {

// Codes not named here count as bool, matching the default branch of convertRun.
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

template <typename Out>
constexpr bool kIntegers = !std::is_same_v<Out, double>;

template <typename Out>
const char* wanted() {
    return kIntegers<Out> ? "a 32-bit integer" : "a finite number";
}

// One stored number as Out, or false when it cannot be one.
template <typename Out>
bool convert(double value, Out& out) {
    // A double is stored before it is tested, so out may hold a NaN or infinity when this returns
    // false; callers then do not advance the writer, and the item never reaches the sink.
    if constexpr (std::is_same_v<Out, double>) {
        out = value;
        return std::isfinite(value);
    } else {
        // The range is tested before the cast because casting an out-of-range double to an integer
        // is undefined. Written as a negated "inside" test, it refuses NaN too, which fails both
        // comparisons.
        if (!(value >= std::numeric_limits<Out>::min() && value <= std::numeric_limits<Out>::max())) return false;
        out = static_cast<Out>(value);
        // Refuses fractions: 2.5 is cast to 2, which is not 2.5 again, while 3.0 passes.
        return static_cast<double>(out) == value;
    }
}

template <typename Out>
bool convertInteger(std::int64_t value, Out& out) {
    if constexpr (std::is_same_v<Out, double>) {
        // Never refused, but integers beyond 2^53 may round: 9007199254740993 becomes
        // 9007199254740992.
        out = static_cast<double>(value);
        return true;
    } else {
        if (value < std::numeric_limits<Out>::min() || value > std::numeric_limits<Out>::max()) return false;
        out = static_cast<Out>(value);
        return true;
    }
}

// Items gathered into chunks for the sink: small enough to stay in the
// cache between conversion and use.
constexpr std::size_t kChunkItems = 8 * 1024;
// Lists of fewer bytes than this, together, decode on the calling thread.
constexpr std::uint64_t kThreadedBytes = 1 << 20;
// Callers put at most room() items at next(), then call advance(), and finish with flush() to hand
// over the partly filled last chunk. The sink is held by reference, so it must outlive the writer.
template <typename Out>
class ChunkWriter {
public:
    explicit ChunkWriter(const std::function<Status(const Out*, std::size_t)>& sink)
        : sink_(sink), chunk_(new Out[kChunkItems]) {}

    // Counts items already sent as well as those waiting in the chunk, so before advance() it is
    // the index of the next item in the whole list; error messages rely on that.
    std::uint64_t written() const { return flushed_ + filled_; }
    // Room in the current chunk, at least one.
    std::size_t room() const { return kChunkItems - filled_; }
    Out* next() { return chunk_.get() + filled_; }
    // n items were put at next(); a full chunk goes to the sink.
    Status advance(std::size_t n) {
        filled_ += n;
        // Flushing as soon as the chunk is full keeps filled_ below kChunkItems, which is why
        // room() is at least one.
        return filled_ == kChunkItems ? flush() : Status{};
    }
    Status flush() {
        // An empty chunk is not sent, so the sink is not called at all for an empty list.
        if (filled_ == 0) return {};
        Status taken = sink_(chunk_.get(), filled_);
        flushed_ += filled_;
        filled_ = 0;
        return taken;
    }

private:
    const std::function<Status(const Out*, std::size_t)>& sink_;
    std::unique_ptr<Out[]> chunk_;
    std::size_t filled_ = 0;
    std::uint64_t flushed_ = 0;
};

// count elements of one type code and byte order at bytes into out; false
// and the element's place (first + i) when one cannot be an Out.
template <typename Out, bool BigEndian>
bool convertRun(char type, const unsigned char* bytes, std::size_t count, Out* out, std::size_t& bad) {
    // sample carries only the stored type, through decltype; its value is unused. Each element is
    // loaded in the given byte order and passed to store, which converts it or refuses it.
    const auto run = [&](auto sample, auto&& store) {
        using T = decltype(sample);
        for (std::size_t i = 0; i < count; ++i)
            if (!store(loadNumber<T>(bytes + sizeof(T) * i, BigEndian), out[i])) {
                // The index counts from the start of this run; convertElements adds what was
                // written before. With 8192 items written and bad at 3, the message names item
                // 8195.
                bad = i;
                return false;
            }
        return true;
    };
    switch (type) {
        case 'f': return run(float{}, [](float v, Out& o) { return convert(static_cast<double>(v), o); });
        case 'd': return run(double{}, [](double v, Out& o) { return convert(v, o); });
        case 'i': return run(std::int32_t{}, [](std::int32_t v, Out& o) { return convertInteger(v, o); });
        case 'l': return run(std::int64_t{}, [](std::int64_t v, Out& o) { return convertInteger(v, o); });
        default:
            // One byte per element, and any nonzero byte becomes 1. This branch cannot fail.
            for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<Out>(bytes[i] != 0);
            return true;
    }
}

// Whole elements at bytes into the writer's chunks.
template <typename Out>
Status convertElements(const FbxArray& array, const unsigned char* bytes, std::size_t count, ChunkWriter<Out>& writer) {
    const std::size_t size = arrayElementSize(array.elementType);
    while (count > 0) {
        // A run stops at the chunk's end: 10000 elements into an empty writer go as 8192, then
        // 1808.
        const std::size_t n = std::min(count, writer.room());
        std::size_t bad = 0;
        const bool ok = array.bigEndian ? convertRun<Out, true>(array.elementType, bytes, n, writer.next(), bad)
                                        : convertRun<Out, false>(array.elementType, bytes, n, writer.next(), bad);
        if (!ok)
            return fail("item " + std::to_string(writer.written() + bad) + " of its " + elementName(array.elementType) +
                        " array is not " + wanted<Out>());
        if (Status taken = writer.advance(n); !taken) return taken;
        bytes += n * size;
        count -= n;
    }
    return {};
}

// The one place where zlib's ways of failing become ours: the stream,
// inflated a buffer at a time, must give exactly the array's bytes.
template <typename Out>
Status inflateElements(const FbxArray& array, ChunkWriter<Out>& writer) {
    const std::size_t element = arrayElementSize(array.elementType);
    // The product is taken in 64 bits, so that a large count does not wrap.
    const std::uint64_t size = std::uint64_t{array.count} * element;
    constexpr std::size_t kBufferBytes = 64 * 1024;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBufferBytes]);
    // Zeroing the stream leaves its allocator fields null, which makes zlib use its own default
    // allocation.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return fail("zlib cannot start inflating");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(array.bytes.data()));
    stream.avail_in = static_cast<uInt>(array.bytes.size());  // at most 4 GiB: the file stores it as uint32
    std::uint64_t inflated = 0;
    std::size_t carried = 0;  // bytes of an element cut by the buffer's end
    int result = Z_OK;
    Status converted;
    // Ends when the declared bytes are there, when the stream ends or fails, or when an item is
    // refused. Input that runs out shows as a result other than Z_OK once inflate can make no
    // progress.
    while (result == Z_OK && inflated < size && converted) {
        // Output goes behind the carried bytes and never past the declared size, so inflated
        // cannot exceed size here; a longer stream is found by the extra byte below.
        const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferBytes - carried, size - inflated));
        stream.next_out = buffer.get() + carried;
        stream.avail_out = static_cast<uInt>(room);
        result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = room - stream.avail_out;
        inflated += produced;
        const std::size_t held = carried + produced;
        // Only whole elements are converted. With 8-byte elements and 20 bytes held, two are
        // converted and the last 4 bytes move to the front, where the next output completes them.
        converted = convertElements(array, buffer.get(), held / element, writer);
        carried = held % element;
        std::memmove(buffer.get(), buffer.get() + held - carried, carried);
    }
    // Full but not at the stream's end: one byte more tells a longer
    // stream from one that merely has its end still to read.
    bool tooLong = false;
    // An array declared empty skips the loop, so its stream is first read here.
    if (result == Z_OK && converted) {
        unsigned char extra = 0;
        stream.next_out = &extra;
        stream.avail_out = 1;
        result = inflate(&stream, Z_NO_FLUSH);
        tooLong = stream.avail_out == 0;
    }
    // Copied while the stream still stands, before inflateEnd tears it down.
    const std::string reason = stream.msg ? stream.msg : "";
    inflateEnd(&stream);
    if (!converted) return converted;
    // Tested before the stream's end, because the extra byte may also be the stream's last: the
    // result is then Z_STREAM_END and inflated, which leaves that byte out, still equals size.
    if (tooLong) return fail("it inflates to more than its declared " + std::to_string(size) + " bytes");
    // Full chunks have reached the sink before the stream is known to be good, so a caller must
    // discard what its sink gathered when this function fails.
    if (result == Z_STREAM_END && inflated == size) return writer.flush();
    if (result == Z_STREAM_END)
        return fail("it inflates to " + std::to_string(inflated) + " bytes, not its declared " + std::to_string(size));
    if (result == Z_DATA_ERROR || result == Z_NEED_DICT)
        return fail("its compressed bytes are not valid zlib data" + (reason.empty() ? "" : " (" + reason + ")"));
    if (result == Z_MEM_ERROR) return fail("zlib ran out of memory inflating it");
    return fail("its compressed bytes end before their stream does (" + std::to_string(inflated) + " of " +
                std::to_string(size) + " bytes inflated)");
}

template <typename Out>
Status decodeBinary(const FbxArray& array, ChunkWriter<Out>& writer) {
    if (array.encoding == FbxArray::Encoding::Deflate) return inflateElements(array, writer);
    // Goes by count alone, so a plain array must arrive with at least count whole elements in its
    // bytes.
    Status converted =
        convertElements(array, reinterpret_cast<const unsigned char*>(array.bytes.data()), array.count, writer);
    if (!converted) return converted;
    return writer.flush();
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

// Compares characters directly, so the locale plays no part and negative char values do no harm.
bool isItemSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Blanks, line ends and "; comments" to the end of their line.
std::size_t skipSpace(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        if (isItemSpace(text[at])) {
            ++at;
        } else if (text[at] == ';') {
            const std::size_t lineEnd = text.find('\n', at);
            at = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
        } else {
            break;
        }
    }
    return at;
}

template <typename Out>
Status decodeText(const FbxArray& array, ChunkWriter<Out>& writer) {
    const std::string_view text = array.bytes;
    std::size_t at = skipSpace(text, 0);
    std::uint64_t items = 0;
    while (at < text.size()) {
        // Checked before the item is parsed, so the sink never gets more items than declared,
        // which is what readList reserved.
        if (items == array.count) return fail("it holds more than its declared " + std::to_string(array.count) + " items");
        std::size_t end = at;
        while (end < text.size() && text[end] != ',' && text[end] != ';' && !isItemSpace(text[end])) ++end;
        const std::string_view item = text.substr(at, end - at);
        if (!parseItem(item, *writer.next()))
            return fail("item " + std::to_string(items) + " ('" + printableName(item) + "') is not " + wanted<Out>());
        ++items;
        if (Status taken = writer.advance(1); !taken) return taken;
        at = skipSpace(text, end);
        // Text may end only after an item. "1,2" ends here, while "1,2," goes on past its comma
        // and fails below.
        if (at == text.size()) break;
        if (text[at] != ',')
            return fail("item " + std::to_string(items - 1) + " is followed by '" + printableName(text.substr(at, 1)) +
                        "', not a comma");
        at = skipSpace(text, at + 1);
        if (at == text.size()) return fail("its last item is missing after a comma");
    }
    // Only too few items can arrive here, as the loop refuses too many. Empty text passes when the
    // count is zero.
    if (items != array.count)
        return fail(items == 0 ? "it declares " + std::to_string(array.count) + " items and holds none"
                               : "it holds " + std::to_string(items) + " items, not its declared " +
                                     std::to_string(array.count));
    return writer.flush();
}

template <typename Out>
Status decodeValues(const std::vector<FbxValue>& values, ChunkWriter<Out>& writer) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const FbxValue& value = values[i];
        // Integers are tested first so that they convert from their 64-bit form and not by way of
        // a double.
        const bool ok = value.isInteger() ? convertInteger(value.integer, *writer.next())
                        : value.isNumber() ? convert(value.number, *writer.next())
                                           : false;
        // Values are numbered from 1 here, while items of an array are numbered from 0.
        if (!ok) return fail("value " + std::to_string(i + 1) + " is not " + wanted<Out>());
        if (Status taken = writer.advance(1); !taken) return taken;
    }
    return writer.flush();
}

// An array among several values does not count: such a node goes to decodeValues, which refuses a
// value that is not a number.
bool holdsArray(const FbxNode& node) { return node.values.size() == 1 && node.values[0].isArray(); }

template <typename Out>
using Sink = std::function<Status(const Out*, std::size_t)>;

template <typename Out>
Status streamList(const FbxNode& node, const Sink<Out>& sink) {
    ChunkWriter<Out> writer(sink);
    if (!holdsArray(node)) return decodeValues(node.values, writer);
    const FbxArray& array = node.values[0].array;
    return array.encoding == FbxArray::Encoding::Text ? decodeText(array, writer) : decodeBinary(array, writer);
}

// A text array's count against its text, before memory is claimed for it:
// every item takes a character and a comma but the last.
Status checkTextCount(const FbxNode& node) {
    if (!holdsArray(node) || node.values[0].array.encoding != FbxArray::Encoding::Text) return {};
    const FbxArray& array = node.values[0].array;
    // "1,2,3" has 5 characters, and 5 / 2 + 1 allows 3 items. The bound is loose for even lengths
    // and empty text; decodeText settles the exact count.
    if (array.count > array.bytes.size() / 2 + 1)
        return fail("it declares " + std::to_string(array.count) + " items, more than its " +
                    std::to_string(array.bytes.size()) + " characters can hold");
    return {};
}

template <typename Out>
Result<std::vector<Out>> readList(const FbxNode& node, FbxBudget& budget) {
    const std::uint64_t declared = declaredItems(node);
    // Precedes the claim, so that an implausible count takes nothing from the budget; the claim in
    // turn precedes the reserve, so that no memory is taken without it.
    if (Status plausible = checkTextCount(node); !plausible) return plausible.error();
    if (Status room = budget.claimItems<Out>(declared); !room) return room.error();
    std::vector<Out> out;
    out.reserve(static_cast<std::size_t>(declared));
    Status read = streamList<Out>(node, [&](const Out* items, std::size_t count) -> Status {
        out.insert(out.end(), items, items + count);
        return Status{};
    });
    if (!read) return read.error();
    return out;
}

}  // namespace

std::uint64_t declaredItems(const FbxNode& node) {
    return holdsArray(node) ? node.values[0].array.count : node.values.size();
}

Result<std::vector<double>> readNumbers(const FbxNode& node, FbxBudget& budget) { return readList<double>(node, budget); }

Result<std::vector<std::int32_t>> readIntegers(const FbxNode& node, FbxBudget& budget) {
    return readList<std::int32_t>(node, budget);
}

// Nodes are known by address, so they must stay alive and in place until taken. The first call for
// a node wins: adding it again, even as the other kind, changes nothing.
void FbxDecodedLists::add(const FbxNode& node, bool integers) {
    if (!index_.emplace(&node, lists_.size()).second) return;
    List list;
    list.node = &node;
    list.integers = integers;
    lists_.push_back(std::move(list));
}

void FbxDecodedLists::addNumbers(const FbxNode& node) { add(node, false); }

void FbxDecodedLists::addIntegers(const FbxNode& node) { add(node, true); }

void FbxDecodedLists::decode() {
    std::vector<std::size_t> order(lists_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto bytes = [&](std::size_t i) {
        const FbxNode& node = *lists_[i].node;
        return holdsArray(node) ? node.values[0].array.bytes.size() : node.values.size();
    };
    // Largest first, so that a long list does not start last and keep one thread busy after the
    // others finish. Sizes are as stored, so a compressed array counts by its compressed bytes.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return bytes(a) > bytes(b); });
    // Threads pay off on lists of megabytes, not on a small file's.
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < order.size(); ++i) total += bytes(i);
    const int threads = total < kThreadedBytes ? 1 : 0;
    // Each call writes only to its own entry, but all share budget_, so claims on it must be able
    // to happen at the same time.
    parallelFor(order.size(), threads, [&](std::size_t item, int) {
        List& list = lists_[order[item]];
        // Nothing may leave a thread: what is thrown goes to the taker.
        try {
            if (list.integers) {
                list.integerItems = readIntegers(*list.node, budget_);
            } else {
                list.numbers = readNumbers(*list.node, budget_);
            }
        } catch (...) {
            list.thrown = std::current_exception();
        }
    });
    // From here on find() treats every listed node as decoded, so lists must be added before
    // decode() is called.
    decoded_ = true;
}

// Gives null before decode(), for a node not added or already taken, and for one added as the
// other kind. The take functions then decode on the calling thread, which claims from the budget
// anew.
FbxDecodedLists::List* FbxDecodedLists::find(const FbxNode& node, bool integers) {
    if (!decoded_) return nullptr;
    const auto it = index_.find(&node);
    if (it == index_.end() || lists_[it->second].integers != integers) return nullptr;
    return &lists_[it->second];
}

Result<std::vector<double>> FbxDecodedLists::takeNumbers(const FbxNode& node) {
    List* list = find(node, false);
    if (!list) return readNumbers(node, budget_);
    index_.erase(&node);  // a second take decodes again
    // The index entry is already gone, so a stored exception is thrown once, and a later take
    // tries the decoding again.
    if (list->thrown) std::rethrow_exception(list->thrown);
    // Moves out the list or the error its decoding gave; failures found in decode() first surface
    // here.
    return std::move(list->numbers);
}

Result<std::vector<std::int32_t>> FbxDecodedLists::takeIntegers(const FbxNode& node) {
    // A node added with addNumbers is not found here, so it is read afresh as integers and its
    // doubles stay available to takeNumbers.
    List* list = find(node, true);
    if (!list) return readIntegers(node, budget_);
    index_.erase(&node);  // a second take decodes again
    if (list->thrown) std::rethrow_exception(list->thrown);
    return std::move(list->integerItems);
}

}  // namespace host::fbx

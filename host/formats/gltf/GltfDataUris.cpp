/*
 * Walks JSON text string by string and rebuilds it with the long base64 data URIs swapped for
 * short names, setting their decoded bytes aside in a list whose positions are the numbers in
 * those names, so the list must keep its order for a name to find its bytes again.
 */
#include "formats/gltf/GltfDataUris.h"

#include <cstring>

#include "base/Base64.h"
#include "base/NumberText.h"
#include "formats/gltf/JsonNesting.h"

namespace host {

namespace {

constexpr std::string_view kBase64Mark = ";base64,";

}  // namespace

std::optional<LiftedDataUris> liftDataUris(std::string_view json, std::size_t minimumLength) {
    LiftedDataUris lifted;
    const char* const begin = json.data();
    const char* const end = begin + json.size();
    const char* copied = begin;  // the text before this is in lifted.json
    for (const char* at = begin; at < end;) {
        const char* quote = static_cast<const char*>(std::memchr(at, '"', static_cast<std::size_t>(end - at)));
        if (!quote) break;
        const char* after = afterJsonString(quote + 1, end);
        if (!after) break;  // a string that never closes: tinygltf says so
        at = after;
        const std::string_view text(quote + 1, static_cast<std::size_t>(after - quote - 2));
        if (text.size() < minimumLength || text.compare(0, 5, "data:") != 0) continue;
        const std::size_t mark = text.find(kBase64Mark);
        // With a backslash in it, the raw text is not yet the base64 it stands for, so such a
        // string stays in the JSON.
        if (mark == std::string_view::npos || mark > 100 || text.find('\\') != std::string_view::npos) continue;
        auto bytes = decodeBase64(text.substr(mark + kBase64Mark.size()));
        if (!bytes) continue;
        lifted.json.append(copied, quote);
        lifted.json += "\"\\u0000" + std::to_string(lifted.data.size()) + '"';
        copied = after;
        lifted.data.push_back(std::move(bytes.value()));
    }
    if (lifted.data.empty()) return std::nullopt;
    lifted.json.append(copied, end);
    return lifted;
}

std::optional<std::size_t> liftedDataUri(std::string_view reference) {
    if (reference.size() < 2 || reference.front() != '\0') return std::nullopt;
    const auto number = parseDigits(reference.substr(1));
    if (!number) return std::nullopt;
    return static_cast<std::size_t>(*number);
}

}  // namespace host

#include "app/UnexpectedArguments.h"

#include <string_view>

#include "base/Text.h"
#include "shell/NearestName.h"

namespace host {

namespace {

bool looksLikeOption(const std::string& word) { return word.size() > 1 && word.front() == '-'; }

std::string_view withoutDashes(std::string_view word) {
    return word.substr(std::min(word.find_first_not_of('-'), word.size()));
}

// The option word was meant to be: names compared without their dashes, so
// that "-pgn" finds "--png" as well.
std::optional<std::string> nearestOption(const std::string& word, const std::vector<std::string>& options) {
    std::vector<std::string> bare;
    for (const std::string& option : options) bare.emplace_back(withoutDashes(option));
    const auto nearest = nearestName(withoutDashes(word), bare);
    if (!nearest) return std::nullopt;
    for (std::size_t i = 0; i < bare.size(); ++i)
        if (bare[i] == *nearest) return options[i];
    return std::nullopt;
}

}  // namespace

std::string unexpectedArgumentsMessage(const std::vector<std::string>& words, const std::vector<std::string>& options) {
    std::string message;
    for (const std::string& word : words) {
        if (!looksLikeOption(word)) continue;
        const auto nearest = nearestOption(word, options);
        message += (message.empty() ? "" : "\n") + quote(word) + " is not an option of skinhost" +
                   (nearest ? ": did you mean " + *nearest + "?" : "");
    }
    if (!message.empty()) return message;
    std::string listed;
    for (const std::string& word : words) listed += (listed.empty() ? "" : " ") + quote(word);
    return "not expected: " + listed + " (skinhost reads one scene file; commands go after -c)";
}

}  // namespace host

#pragma once
// How the host's messages list things: "a, b, c and 7 more".
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace host {

// The items shown, in order, and how many more of count there are.
template <typename Items, typename Show>
std::string listedText(const Items& shown, std::size_t count, Show show) {
    std::string text;
    for (const auto& item : shown) text += (text.empty() ? "" : ", ") + show(item);
    if (count > shown.size()) text += " and " + std::to_string(count - shown.size()) + " more";
    return text;
}

// The first `shown` names, and how many more.
inline std::string listedNames(const std::vector<std::string>& names, std::size_t shown) {
    const auto end = names.begin() + static_cast<std::ptrdiff_t>(std::min(shown, names.size()));
    const std::vector<std::string> first(names.begin(), end);
    return listedText(first, names.size(), [](const std::string& name) { return name; });
}

}  // namespace host

/*
 * Finds the candidate closest to a mistyped name by a case-blind edit distance. nearestName rules
 * candidates out by length before it calls editDistance, and each closer match narrows what later
 * ones may cost. Typed names over kLongest bytes skip the distance and are compared for case
 * alone.
 */
#include "shell/NearestName.h"

#include <algorithm>
#include <cstddef>

namespace host {

namespace {

constexpr std::size_t kLongest = 64;

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameButCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return folded(x) == folded(y); });
}

// Edits from a to b (optimal string alignment), both at most kLongest long.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const bool same = folded(a[i - 1]) == folded(b[j - 1]);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            // Two neighbours swapped cost one edit on top of the row two back: "jiont" to "joint"
            // is 1, where two changed letters would make 2.
            if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        before.swap(previous);
        previous.swap(current);
    }
    return previous[b.size()];
}

}  // namespace

std::optional<std::string> nearestName(std::string_view typed, const std::vector<std::string>& candidates) {
    if (typed.size() > kLongest) {
        for (const std::string& name : candidates)
            if (sameButCase(typed, name)) return name;
        return std::nullopt;
    }
    // Lengths 3 to 5 allow 1 edit, 6 to 8 allow 2, longer ones 3.
    const std::size_t allowed = typed.size() < 3 ? 0 : std::clamp<std::size_t>(typed.size() / 3, 1, 3);
    std::optional<std::string> nearest;
    std::size_t nearestDistance = allowed + 1;
    for (const std::string& name : candidates) {
        const std::size_t gap = name.size() > typed.size() ? name.size() - typed.size() : typed.size() - name.size();
        // The distance is never less than the difference in length, so this candidate could not
        // beat the nearest so far.
        if (gap >= nearestDistance || name.size() > kLongest) continue;
        const std::size_t distance = editDistance(typed, name);
        if (distance < nearestDistance) {
            nearest = name;
            nearestDistance = distance;
        }
    }
    return nearest;
}

}  // namespace host

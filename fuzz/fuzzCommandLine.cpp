// A command line split into words, each read as a select item. Checks: the
// words, quoted and joined again, split back the same; an item read is
// named and its range in order.
#include <cstdint>
#include <cstdlib>

#include "shell/CommandLine.h"
#include "shell/SelectionItem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto words = host::splitCommandLine({reinterpret_cast<const char*>(data), size});
    if (!words) return 0;
    std::string rejoined;
    for (const std::string& word : words.value()) {
        rejoined += " \"" + word + "\"";
        auto item = host::parseSelectionItem(word);
        if (item && (item->name.empty() || item->first < 0 || item->last < item->first)) std::abort();
    }
    auto again = host::splitCommandLine(rejoined);
    if (!again || again.value() != words.value()) std::abort();
    return 0;
}

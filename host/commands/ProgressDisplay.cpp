#include "commands/ProgressDisplay.h"

#include <ostream>

namespace host {

namespace {
constexpr auto kQuietTime = std::chrono::seconds(1);
}

ProgressDisplay::ProgressDisplay(const Console& console, std::string label)
    : console_(console), label_(std::move(label)) {}

ProgressDisplay::~ProgressDisplay() {
    if (shownPercent_ >= 0) *console_.err << '\r' << std::string(label_.size() + 8, ' ') << '\r' << std::flush;
}

ProgressFunction ProgressDisplay::function() {
    return [this](double fraction) { update(fraction); };
}

void ProgressDisplay::update(double fraction) {
    if (!console_.errIsTerminal || std::chrono::steady_clock::now() - start_ < kQuietTime) return;
    const int percent = fraction <= 0 ? 0 : fraction >= 1 ? 100 : static_cast<int>(fraction * 100);
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    *console_.err << '\r' << label_ << ": " << percent << '%' << std::flush;
}

}  // namespace host

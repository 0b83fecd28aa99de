#include "scene/WeightAudit.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// Counts the vertex under finding, keeps it among the first, and widens the
// finding's range to its measure.
void note(VertexFinding& finding, int vertex, std::size_t kept, double measure = 0.0) {
    if (finding.first.size() < kept) finding.first.push_back(vertex);
    finding.smallest = finding.count == 0 ? measure : std::min(finding.smallest, measure);
    finding.largest = finding.count == 0 ? measure : std::max(finding.largest, measure);
    ++finding.count;
}

// One vertex's row of weights, as the rules read it.
FaultyVertex weigh(int vertex, const SkinWeights::Row& row, std::vector<unsigned char>& used) {
    FaultyVertex seen;
    seen.vertex = vertex;
    for (std::size_t i = 0; i < row.size; ++i) {
        const float w = row.weights[i];
        if (w == 0.0f) continue;
        ++seen.influences;
        used[row.influences[i]] = 1;
        if (!std::isfinite(w)) {
            seen.broken |= kNotFinite;
            continue;
        }
        seen.lowest = seen.hasFinite ? std::min(seen.lowest, w) : w;
        seen.highest = seen.hasFinite ? std::max(seen.highest, w) : w;
        seen.hasFinite = true;
        seen.sum += w;
    }
    return seen;
}

}  // namespace

WeightAudit auditWeights(const SkinWeights& weights, const WeightRules& rules, std::size_t kept,
                         const FaultyVertexVisit& visit) {
    WeightAudit audit;
    audit.vertexCount = weights.vertexCount();
    audit.influenceCount = weights.influenceCount();
    std::vector<unsigned char> used(static_cast<std::size_t>(weights.influenceCount()), 0);

    for (int v = 0; v < audit.vertexCount; ++v) {
        FaultyVertex seen = weigh(v, weights.row(v), used);
        if (seen.influences == 0) {
            seen.broken = kUnweighted;
            note(audit.unweighted, v, kept);
        } else {
            if (seen.broken & kNotFinite) note(audit.notFinite, v, kept);
            if (!(seen.broken & kNotFinite) && !(std::fabs(seen.sum - 1.0) <= rules.tolerance)) {
                seen.broken |= kSumNotOne;
                note(audit.sumNotOne, v, kept, seen.sum);
            }
            if (seen.influences > rules.maxInfluences) {
                seen.broken |= kTooManyInfluences;
                note(audit.tooManyInfluences, v, kept, seen.influences);
            }
            if (seen.hasFinite && seen.lowest < 0.0f) {
                seen.broken |= kNegative;
                note(audit.negative, v, kept, seen.lowest);
            }
            if (seen.hasFinite && seen.highest > 1.0f) {
                seen.broken |= kAboveOne;
                note(audit.aboveOne, v, kept, seen.highest);
            }
        }
        if (seen.broken && visit) visit(seen);
    }
    for (std::size_t i = 0; i < used.size(); ++i)
        if (!used[i]) audit.unusedInfluences.push_back(static_cast<int>(i));
    return audit;
}

}  // namespace host

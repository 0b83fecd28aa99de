#pragma once
#include <cstddef>
#include <functional>
#include <vector>

#include "base/CoreApi.h"
#include "scene/SkinWeights.h"

namespace host {

// The rules a skin's weights are held to.
struct WeightRules {
    int maxInfluences = 4;     // non-zero weights a vertex may have
    double tolerance = 0.001;  // how far a vertex's weights may sum from 1
};

// The vertices that break one rule: how many, the first of them in vertex
// order (at most as many as the audit was asked to keep), and the range of
// what broke it over all of them: the sums (sumNotOne), the numbers of
// influences (tooManyInfluences), each vertex's lowest weight (negative) or
// highest weight (aboveOne). The range means nothing while count is 0, and
// nothing for the findings that have no measure (unweighted, notFinite).
struct VertexFinding {
    std::size_t count = 0;
    std::vector<int> first;
    double smallest = 0.0;
    double largest = 0.0;
};

// The rules, as bits of FaultyVertex::broken.
enum WeightRule : unsigned {
    kSumNotOne = 1u << 0,
    kTooManyInfluences = 1u << 1,
    kNegative = 1u << 2,
    kAboveOne = 1u << 3,
    kUnweighted = 1u << 4,
    kNotFinite = 1u << 5,
};

// One vertex that breaks a rule, as the rules saw it: its non-zero weights
// (finite or not), and the sum, lowest and highest of the finite ones
// (hasFinite false when there is none; then those are 0).
struct FaultyVertex {
    int vertex = 0;
    int influences = 0;
    bool hasFinite = false;
    double sum = 0.0;
    float lowest = 0.0f;
    float highest = 0.0f;
    unsigned broken = 0;  // WeightRule bits
};
using FaultyVertexVisit = std::function<void(const FaultyVertex&)>;

// What a skin's weights break. A weight of 0 stored is no weight. A weight
// that is not finite is reported as such only: the sum, sign and size rules
// look at vertices and weights that are finite.
struct WeightAudit {
    int vertexCount = 0;
    int influenceCount = 0;
    VertexFinding sumNotOne;          // weighted, all finite, sum farther than tolerance from 1
    VertexFinding tooManyInfluences;  // more than maxInfluences non-zero weights
    VertexFinding negative;           // a weight below 0
    VertexFinding aboveOne;           // a weight above 1
    VertexFinding unweighted;         // no non-zero weight at all
    VertexFinding notFinite;          // a weight that is NaN or infinite
    // Influences that weigh no vertex, in influence order. Common in real
    // rigs (a root, a helper joint), so not a failure.
    std::vector<int> unusedInfluences;

    // Whether a vertex breaks a rule.
    bool failed() const {
        return sumNotOne.count || tooManyInfluences.count || negative.count || aboveOne.count || unweighted.count ||
               notFinite.count;
    }
};

// Reads each vertex's row of weights once; keeps the first `kept` vertices
// of each finding, and shows each vertex that breaks a rule to visit (when
// given), in vertex order. Contract: rules.tolerance >= 0.
HOSTCORE_API WeightAudit auditWeights(const SkinWeights& weights, const WeightRules& rules, std::size_t kept,
                                      const FaultyVertexVisit& visit = {});

}  // namespace host

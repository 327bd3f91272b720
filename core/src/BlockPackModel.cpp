// The frequency models' cold half: setting a model up and freezing its
// counts into fixed codes or a decode tree, once per model and block.
#include "BlockPackCoder.h"

namespace block_pack {
namespace {

// Fixed codes: the lower part of a split at depth d gets bit d = 0.
bool AssignCodes(FreqModel& m, int a, uint32_t t, int depth, uint32_t code) {
    if (m.count[a] >= t) {
        m.rank[m.symbol[a]] = uint16_t(code);
        m.length[m.symbol[a]] = uint16_t(depth);
        return true;
    }
    if (depth >= kMaxCodeLength) return false;
    uint32_t sum;
    int i = Split(m, a, t, sum);
    return AssignCodes(m, a, sum, depth + 1, code) && AssignCodes(m, i, t - sum, depth + 1, code | (1u << depth));
}

// Answers the node for the range, or -1 when a code would pass 16 bits.
int BuildNode(FreqModel& m, int a, uint32_t t, int depth) {
    if (m.count[a] >= t) return m.symbol[a] + kSymbols;
    if (depth >= kMaxCodeLength) return -1;
    uint32_t sum;
    int i = Split(m, a, t, sum);
    int left = BuildNode(m, a, sum, depth + 1);
    if (left < 0) return -1;
    int right = BuildNode(m, i, t - sum, depth + 1);
    if (right < 0) return -1;
    m.length[i] = uint16_t(left);
    m.rank[i] = uint16_t(right);
    return i;
}

}  // namespace

void InitModel(FreqModel& m, uint16_t interval) {
    for (int s = 0; s < kSymbols; s++) {
        m.count[s] = 1;
        m.rank[s] = uint16_t(s);
        m.symbol[s] = uint16_t(s);
        m.length[s] = 0;
    }
    m.total = kSymbols;
    m.interval = interval;
    m.counter = 0;
    m.adaptive = 1;
    m.root = 0;
}

void BuildCodes(FreqModel& m) {
    // Flatter counts give shorter codes; halving ends with all counts 1.
    while (!AssignCodes(m, 0, m.total, 0, 0)) Halve(m, 0);
}

void BuildDecodeTree(FreqModel& m) {
    int root;
    while ((root = BuildNode(m, 0, m.total, 0)) < 0) Halve(m, 0);
    m.root = uint16_t(root);
}

}  // namespace block_pack

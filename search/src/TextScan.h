// The walk of a context query over the words of one text: which samples
// were seen where, the near operations' spans, and the three-valued
// evaluation. The text scan and the check by word places share it, so that
// both decide alike.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Error.h"
#include "database/wordindex/SplitWords.h"
#include "database/wordindex/WordSample.h"
#include "docmodel/DocTextField.h"
#include "search/ContextCondition.h"

namespace text_scan {

using QueryToken = StringParcer::Token;

inline constexpr uint8_t kTextNo = 0, kTextYes = 1, kTextUndecided = 2;

// Thrown by a word sink to end a walk that cannot stop otherwise.
struct ScanDecided {};

}  // namespace text_scan

// The state of one walk over the words of a text: which samples were seen
// where, the near operations' spans, and the three-valued evaluation.
class TextScan {
    using QueryToken = text_scan::QueryToken;
    using ScanDecided = text_scan::ScanDecided;
    static constexpr uint8_t kTextNo = text_scan::kTextNo, kTextYes = text_scan::kTextYes,
                             kTextUndecided = text_scan::kTextUndecided;

public:
    TextScan(ContextCondition& condition, const LanguageSpecificInfo* language)
        : c(condition), language(language), dictionaries(condition.Dictionaries()) {}
    // A scan that keeps where the samples were seen and the near operations'
    // states to itself, leaving the condition's as the last text scan left
    // them. Only Reset, Replay and Evaluate may be used.
    struct OwnState {};
    TextScan(ContextCondition& condition, const LanguageSpecificInfo* language, OwnState)
        : TextScan(condition, language) {
        own = true;
        ownPositions.assign(c.samples.size(), WordSample::kNotSeen);
        ownNears = c.nears;
        Flatten();
    }

    // Every sample unseen, every near operation undecided.
    void Reset() {
        if (own) {
            std::fill(ownPositions.begin(), ownPositions.end(), WordSample::kNotSeen);
            for (auto& near : ownNears) near.state = kTextUndecided;
            return;
        }
        for (auto& sample : c.samples) {
            sample->wordPosition = WordSample::kNotSeen;
            sample->charPosition = WordSample::kNotSeen;
        }
        for (auto& near : c.nears) near.state = kTextUndecided;
    }

    // Takes one word of the text: records it in the samples it matches and
    // updates the near operations. Answers whether a sample matched;
    // offset and word are moved past a leading "\" or "/".
    bool Take(char*& word, int32_t& offset, uint32_t number) {
        if (*word == '\\' || *word == '/') {
            ++word;
            ++offset;
        }
        size_t n = strlen(word);
        if (n && (word[n - 1] == '\\' || word[n - 1] == '/')) word[--n] = 0;
        if (!n || !c.firstLetters[uint8_t(*word)]) return false;
        // The samples first: most words match none, and the stop-word look-up
        // is dearer than a prefix test. A stop word counts as matching none.
        hits.clear();
        for (auto& sample : c.samples) {
            const uint32_t prefix = sample->PrefixLength();
            if (prefix && (*word != sample->Text()[0] || strncmp(word, sample->Text(), prefix) != 0)) continue;
            if (sample->Matches(word, dictionaries)) hits.push_back(sample.get());
        }
        if (hits.empty()) {
            matched = nullptr;
            return false;
        }
        if (c.IsStopWord(word)) return false;
        Record(number, uint32_t(offset));
        return true;
    }

    // The samples of the trimmed word that match it, as a bit set; the
    // same test as Take's. Requires: at most 64 samples.
    uint64_t MatchMask(const char* word) {
        if (!*word || !c.firstLetters[uint8_t(*word)]) return 0;
        uint64_t mask = 0;
        for (size_t i = 0; i < c.samples.size(); ++i) {
            const WordSample& sample = *c.samples[i];
            const uint32_t prefix = sample.PrefixLength();
            if (prefix && (*word != sample.Text()[0] || strncmp(word, sample.Text(), prefix) != 0)) continue;
            if (sample.Matches(word, dictionaries)) mask |= uint64_t(1) << i;
        }
        return mask && c.IsStopWord(word) ? 0 : mask;
    }

    // One word of a field met again from its places: the samples of mask
    // were seen at word number. Answers 0 or 1 once the query is decided,
    // else 2, as the scan stops at the same word.
    uint8_t Replay(uint64_t mask, uint32_t number) {
        if (own && !flat.empty()) {
            // Near operations of words alone: only those of the samples
            // seen here can change, and one satisfied stays so, its span
            // read by none.
            bool changed = false;
            for (uint64_t m = mask; m; m &= m - 1) {
                uint32_t& at = ownPositions[size_t(std::countr_zero(m))];
                changed = changed || at == WordSample::kNotSeen;
                at = number;
            }
            for (size_t k = 0; k < flat.size(); ++k) {
                const FlatNear& near = flat[k];
                if (!(near.samples & mask) || ownNears[k].state == kTextYes || !Satisfied(near)) continue;
                ownNears[k].state = kTextYes;
                changed = true;
            }
            return changed ? Evaluate(false) : kTextUndecided;
        }
        if (own) {
            // The evaluation changes only where a sample is seen the first
            // time or a near operation is newly satisfied.
            bool changed = false;
            for (size_t i = 0; mask; ++i, mask >>= 1) {
                if (!(mask & 1)) continue;
                changed = changed || ownPositions[i] == WordSample::kNotSeen;
                ownPositions[i] = number;
            }
            for (auto& near : ownNears) {
                const auto before = near.state;
                Update(near);
                changed = changed || (near.state == kTextYes && before != kTextYes);
            }
            if (!changed) return kTextUndecided;
        } else {
            hits.clear();
            for (size_t i = 0; mask; ++i, mask >>= 1)
                if (mask & 1) hits.push_back(c.samples[i].get());
            Record(number, WordSample::kNotSeen);
        }
        return Evaluate(false);
    }

    // With OwnState: whether the query is one near operation alone whose
    // operands are samples alone (a phrase, NEAR or distance of words). Its
    // answer then rests on that operation and the places of its samples
    // alone, so that ReplaySole may stand for Replay.
    bool HasSoleNear() const { return sole != kNoSole; }

    // The sole near operation when it is two operands in order (a phrase
    // of two words, most often): their samples' bits and its distance.
    // False for any other query.
    bool SolePair(uint64_t& first, uint64_t& second, uint32_t& distance) const {
        if (sole == kNoSole || flat[sole].count != 2 || !flat[sole].ordered) return false;
        const FlatNear& near = flat[sole];
        first = uint64_t(1) << near.operand[0];
        second = uint64_t(1) << near.operand[1];
        distance = near.distance;
        return true;
    }

    // Reset as ReplaySole needs it: only its operation's samples unseen,
    // which is all that it reads; a few stores, where Reset is a call.
    void ResetSole() {
        for (uint64_t m = flat[sole].samples; m; m &= m - 1)
            ownPositions[size_t(std::countr_zero(m))] = WordSample::kNotSeen;
    }

    // Replay for a query with a sole near operation: 1 once the operation
    // is satisfied, else 2, as Replay answers. A field whose words never
    // satisfy it answers 0, as Evaluate(true) would.
    uint8_t ReplaySole(uint64_t mask, uint32_t number) {
        const FlatNear& near = flat[sole];
        mask &= near.samples;
        if (!mask) return kTextUndecided;
        for (; mask; mask &= mask - 1) ownPositions[size_t(std::countr_zero(mask))] = number;
        return Satisfied(near) ? kTextYes : kTextUndecided;
    }

    // 0 no, 1 yes, 2 undecided (only while the scan runs).
    uint8_t Evaluate(bool final) {
        // A query of one near operation alone (a phrase, most often): its
        // state, without the walk over the commands.
        if (OneNearAlone()) return NearValue(c.commands[0].operand, final);
        values.clear();
        auto pop = [&] {
            if (values.empty()) ThrowError(kErrBounds, 0);
            const uint8_t v = values.back();
            values.pop_back();
            return v;
        };
        for (const ContextCondition::EvalCommand& command : c.commands) {
            if (command.token == QueryToken::kEnd) break;
            switch (command.token) {
                case QueryToken::kWord:
                    values.push_back(SeenAt(command.operand) != WordSample::kNotSeen ? kTextYes
                                     : final                                                            ? kTextNo
                                                                                                        : kTextUndecided);
                    break;
                case QueryToken::kAnd:
                case QueryToken::kOr:
                case QueryToken::kAndNot: {
                    const uint8_t b = pop(), a = pop();
                    uint8_t v;
                    if (command.token == QueryToken::kAnd)
                        v = a == kTextNo || b == kTextNo ? kTextNo : a == kTextYes && b == kTextYes ? kTextYes : kTextUndecided;
                    else if (command.token == QueryToken::kOr)
                        v = a == kTextYes || b == kTextYes ? kTextYes : a == kTextNo && b == kTextNo ? kTextNo : kTextUndecided;
                    else
                        v = a == kTextYes && b == kTextNo ? kTextYes : a == kTextNo || b == kTextYes ? kTextNo : kTextUndecided;
                    values.push_back(v);
                    break;
                }
                default:  // phrase, NEAR, distance
                    values.push_back(NearValue(command.operand, final));
                    break;
            }
        }
        if (values.empty()) ThrowError(kErrBounds, 0);
        return values.back();
    }

    // A near operation's state as a value: undecided counts as no once the
    // scan is final, and no stays undecided while it runs.
    uint8_t NearValue(uint32_t operand, bool final) {
        const uint8_t state = uint8_t(Nears()[operand].state);
        return final && state == kTextUndecided ? kTextNo : !final && state == kTextNo ? kTextUndecided : state;
    }

    static bool IsNear(uint16_t token) {
        return token != uint16_t(QueryToken::kEnd) && token != uint16_t(QueryToken::kWord) &&
               token != uint16_t(QueryToken::kAnd) && token != uint16_t(QueryToken::kOr) &&
               token != uint16_t(QueryToken::kAndNot);
    }

    // Scans the words of a string; answers the final evaluation.
    bool ScanString(const char* value) {
        Reset();
        uint32_t counter = 0;
        try {
            SplitWords(value, &Sink, language, 1, &counter, 1, this);
        } catch (const ScanDecided&) {
            return decision == kTextYes;
        }
        return Evaluate(true) == kTextYes;
    }

    // Scans a search text field.
    bool ScanField(FindDocTextField& field) {
        Reset();
        uint32_t counter = 0;
        try {
            field.ForEachWord(&Sink, language, 1, &counter, 1, this);
        } catch (const ScanDecided&) {
            return decision == kTextYes;
        }
        return Evaluate(true) == kTextYes;
    }

    // The byte span of a satisfied near operation: its operands' offsets.
    void ByteSpan(const ContextCondition::NearOperation& near, uint32_t& low, uint32_t& high) const {
        for (const ContextCondition::NearOperand& operand : near.operands) {
            if (operand.index == ContextCondition::kUnused) break;
            if (operand.isNear) {
                ByteSpan(c.nears[operand.index], low, high);
            } else {
                const uint32_t at = c.samples[operand.index]->charPosition;
                if (at == WordSample::kNotSeen) continue;
                low = std::min(low, at);
                high = std::max(high, at);
            }
        }
    }

    const WordSample* matched = nullptr;  // a sample the last word matched, a selected one first

private:
    void Record(uint32_t number, uint32_t offset) {
        matched = nullptr;
        for (WordSample* sample : hits) {
            sample->wordPosition = number;
            sample->charPosition = offset;
            if (!matched || (matched->flags & WordSample::kNotSelected)) matched = sample;
        }
        for (auto& near : c.nears) Update(near);
    }

    static void Sink(char* word, int32_t offset, int, uint32_t number, void* user) {
        auto* scan = static_cast<TextScan*>(user);
        if (!scan->Take(word, offset, number)) return;
        const uint8_t v = scan->Evaluate(false);
        if (v != kTextUndecided) {
            scan->decision = v;
            throw ScanDecided{};
        }
    }

    // The operand's span in word numbers; false when it has none yet.
    bool Span(const ContextCondition::NearOperand& operand, uint32_t& start, uint32_t& end) const {
        if (operand.isNear) {
            const ContextCondition::NearOperation& near = Nears()[operand.index];
            if (near.state != kTextYes) return false;
            start = near.spanStart;
            end = near.spanEnd;
            return true;
        }
        const uint32_t at = SeenAt(operand.index);
        if (at == WordSample::kNotSeen) return false;
        start = end = at;
        return true;
    }

    void Update(ContextCondition::NearOperation& near) const {
        if (near.ordered) {
            uint32_t first = 0, previousEnd = 0;
            for (uint32_t k = 0; k < ContextCondition::kMaxPhraseWords; ++k) {
                const ContextCondition::NearOperand& operand = near.operands[k];
                if (operand.index == ContextCondition::kUnused) break;
                uint32_t start, end;
                if (!Span(operand, start, end)) {
                    if (near.state != kTextYes) near.state = kTextUndecided;
                    return;
                }
                if (k == 0) {
                    first = start;
                } else if (start < previousEnd || start - previousEnd > near.distance) {
                    if (near.state != kTextYes) near.state = kTextNo;
                    return;
                }
                previousEnd = end;
            }
            near.state = kTextYes;
            near.spanStart = first;
            near.spanEnd = previousEnd;
            return;
        }
        if (near.operands[2].index != ContextCondition::kUnused) ThrowError(kErrInternal, 0);
        uint32_t s0, e0, s1, e1;
        if (!Span(near.operands[0], s0, e0) || !Span(near.operands[1], s1, e1)) return;
        if (e0 < s1 && s1 - e0 <= near.distance) {
            near.state = kTextYes;
            near.spanStart = s0;
            near.spanEnd = e1;
        } else if (e1 < s0 && s0 - e1 <= near.distance) {
            near.state = kTextYes;
            near.spanStart = s1;
            near.spanEnd = e0;
        }
    }

    // A near operation whose operands are all samples, as Update decides it.
    struct FlatNear {
        uint64_t samples = 0;  // the samples among its operands
        uint16_t distance = 0;
        bool ordered = false;
        uint8_t count = 0;
        uint16_t operand[ContextCondition::kMaxPhraseWords] = {};
    };

    // Fills flat when every near operation has samples alone as operands
    // (at most two unordered), else leaves it empty.
    void Flatten() {
        if (c.samples.size() > 64) return;
        std::vector<FlatNear> out;
        for (const ContextCondition::NearOperation& near : c.nears) {
            FlatNear f;
            f.distance = near.distance;
            f.ordered = near.ordered != 0;
            for (const ContextCondition::NearOperand& operand : near.operands) {
                if (operand.index == ContextCondition::kUnused) break;
                if (operand.isNear || operand.index >= c.samples.size()) return;
                f.operand[f.count++] = operand.index;
                f.samples |= uint64_t(1) << operand.index;
            }
            if (!f.count || (!f.ordered && f.count != 2)) return;
            out.push_back(f);
        }
        flat = std::move(out);
        if (OneNearAlone() && c.commands[0].operand < flat.size()) sole = c.commands[0].operand;
    }

    // Whether the query is one near operation alone (a phrase, most often).
    bool OneNearAlone() const {
        return !c.commands.empty() && IsNear(c.commands[0].token) &&
               (c.commands.size() == 1 || c.commands[1].token == QueryToken::kEnd);
    }

    bool Satisfied(const FlatNear& near) const {
        const uint32_t first = ownPositions[near.operand[0]];
        if (first == WordSample::kNotSeen) return false;
        if (!near.ordered) {
            const uint32_t second = ownPositions[near.operand[1]];
            if (second == WordSample::kNotSeen || first == second) return false;
            return (first < second ? second - first : first - second) <= near.distance;
        }
        uint32_t previous = first;
        for (uint32_t k = 1; k < near.count; ++k) {
            const uint32_t at = ownPositions[near.operand[k]];
            if (at == WordSample::kNotSeen || at < previous || at - previous > near.distance) return false;
            previous = at;
        }
        return true;
    }

    uint32_t SeenAt(uint32_t sample) const { return own ? ownPositions[sample] : c.samples[sample]->wordPosition; }
    const std::vector<ContextCondition::NearOperation>& Nears() const { return own ? ownNears : c.nears; }

    ContextCondition& c;
    bool own = false;
    std::vector<uint32_t> ownPositions;                    // with OwnState: per sample
    std::vector<ContextCondition::NearOperation> ownNears;  // with OwnState
    std::vector<FlatNear> flat;                            // with OwnState, when Flatten could
    static constexpr size_t kNoSole = size_t(-1);
    size_t sole = kNoSole;                                 // in flat: the query's one near operation
    const LanguageSpecificInfo* language;
    UserDictionaries* dictionaries;
    ContextCondition::EvualationStack values;
    std::vector<WordSample*> hits;  // the samples the current word matches
    uint8_t decision = kTextUndecided;
};


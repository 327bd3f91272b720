// Natural-language search: every word of a free text (its forms included,
// stop words left out, operators ignored) is looked up, the documents of an
// area holding many of the words are gathered in tiers (all words first,
// then fewer and fewer of the most frequent ones), and each found document
// gets a weight from 1 to 100 for sorting by relevance.
//
// One thread.
#pragma once

#include <cstdint>

#include "core/DocArray.h"
#include "database/fields/TermWeights.h"
#include "search/ContextCondition.h"

class DataBase;
class DataBaseYield;

class WeightedWordsQuery : public ContextCondition {
public:
    static constexpr uint32_t kTierCount = 10;
    static constexpr int32_t kEnoughDocuments = 49;   // tiers stop once the result holds more
    static constexpr int32_t kMostDocuments = 8190;   // a larger result is refused (1753)
    static constexpr uint32_t kLinkedBoostCount = 20; // best documents of tier 0 whose links gain

    // A tier: documents that hold the same number of the query's words.
    struct Tier {
        uint16_t words = 0;
        DocArray documents;
    };

    // areaSet: the documents allowed (null: every document); both outlive
    // the query.
    WeightedWordsQuery(DataBase* database, const DocArray* areaSet);

    // Fills Result() and weights (emptied first) from text. progress may be
    // null. Errors: 952 when the text holds no searchable word; 1753 for
    // more than 8190 documents or an index array past its limit; those of
    // the indexes. A document whose short data cannot be read is passed
    // over when links are weighed.
    void Evaluate(const char* text, TermWeights& weights, DataBaseYield* progress);
    using ConditionField::Evaluate;  // the query is a condition too

    const DocArray& Result() const { return result; }
    const Tier& TierAt(uint32_t i) const { return tiers[i]; }

    // The steps of Evaluate after the look-ups, for callers that filled the
    // samples' documents themselves.
    void BuildTiers();
    void VolumeWeights(DataBaseYield* progress);
    void Rank(TermWeights& weights);

private:
    DataBase* database;
    const DocArray* areaSet;
    DocArray result;
    Tier tiers[kTierCount];
};

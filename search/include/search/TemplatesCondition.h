// Evaluating search cards: the per-volume records of one card, the joining
// of cards and the final check of the documents no index could decide.
//
// A card's evaluation keeps one record per volume, from the last volume to
// the first: the documents of the volume still able to satisfy the card
// (its present documents less those a later volume holds and those it
// marks deleted, within the restriction set) and the flags its conditions
// reported. Each condition narrows the records; at the end every record's
// candidates go to one of three sets: E (known to satisfy), A (to check
// one by one without texts) or T (to check with texts).
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/Arrays.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "database/app/SearchHooks.h"

class VolumeResults {
public:
    // One record per volume of database, the last volume first. restriction
    // may be null. Errors: those of the main keys' read locks, 617, 652.
    VolumeResults(DataBase& database, uint16_t area, const DocArray* restriction);
    VolumeResults(const VolumeResults&) = delete;
    VolumeResults& operator=(const VolumeResults&) = delete;

    uint32_t Count() const { return uint32_t(records.size()); }
    VolumeRecord& operator[](uint32_t i) { return *records[i]; }
    uint16_t Area() const { return area; }

    // For every record: HadCandidates when it has candidates; unless
    // NotApplied the candidates become candidates ∩ result; NotApplied is
    // cleared.
    void Restrict(const DocArray& result);
    // Limits records without InArea to the area's documents (for an area
    // other than kAnyArea), then adds each record's candidates to t
    // (CheckText), a (CheckEach) or e, moving them: the records are left
    // without candidates. Errors: those of the area indexes.
    void Combine(DocArray& e, DocArray& a, DocArray& t);

private:
    std::vector<std::unique_ptr<VolumeRecord>> records;  // the last volume first
    uint16_t area;
};

// The generic evaluation of one condition over the records (registered as
// ConditionField::Evaluate): each volume's documents that satisfy it, kept
// within that volume's candidates, then the restriction.
void EvaluateCondition(ConditionField& condition, DataBase* database, uint16_t area, VolumeResults& records,
                       DataBaseYield* progress, DataBaseYield* monitor);
// LinkCondition::Evaluate: the shortcut with the result cache for mode 0 on
// field 2 and on field 3 in area 2, else EvaluateCondition.
void EvaluateLinkCondition(ConditionField& condition, DataBase* database, uint16_t area, VolumeResults& records,
                           DataBaseYield* progress, DataBaseYield* monitor);

// What the final check of a search could not do: the documents it could not
// read or check (each named in the error log) and the first such error. A
// result with unchecked documents may lack some that satisfy the cards.
struct SearchShortfall {
    uint32_t unchecked = 0;
    std::optional<Error> first;

    // Raises the first error when a document was left unchecked; callers
    // that cannot tell the user (scripts, SQL) use it.
    void RaiseIfIncomplete() const;
};

// Cards joined in order by AND or OR; the whole search.
class TemplatesCondition {
public:
    enum JoinMode : uint16_t { kAnd = 1, kOr = 2 };

    struct TemplateInfo {
        Template* card;    // owned unless notOwned
        uint16_t mode;     // JoinMode
        int32_t notOwned;  // the caller keeps the card
    };

    TemplatesCondition() = default;
    TemplatesCondition(const TemplatesCondition&) = delete;
    TemplatesCondition& operator=(const TemplatesCondition&) = delete;
    // Deletes the owned cards.
    ~TemplatesCondition();

    // Adds a card, merging an owned one into the last card where the result
    // stays the same (the merged card is deleted):
    //  - AND over the same area: its conditions join the last card's (a
    //    link condition "all targets" takes the targets of its counterpart
    //    of that mode), unless an earlier card may hold the last card's
    //    documents;
    //  - OR over the same area, when the last card is the first or joined
    //    by OR, both hold conditions of the same codes and numbers, and they
    //    differ in at most one pair that can take the other's values (link
    //    conditions "any target", string or context conditions of one mode):
    //    that pair becomes one condition with both value lists;
    //  - an empty card of one area after a single empty card of every area
    //    gives that card its area.
    // Errors: 617, 652 (an owned card is deleted then).
    void AddTemplate(Template* card, uint16_t mode, int notOwned);
    // A copy of the first card with a context condition, else of the first;
    // null for an empty list.
    std::unique_ptr<Template> GetMainTemplate() const;
    // Takes other's main card (AND, owned) and empties other when other
    // holds at most one card and every card here has its area; else 0.
    int MergeFrom(TemplatesCondition& other);
    // Joins the cards into E, A and T (emptied first); restriction may be
    // null. Errors: the conditions'; UserInterrupted from monitor.
    void EvaluateTemplates(DocArray& e, DocArray& a, DocArray& t, DataBase* database, const DocArray* restriction,
                           DataBaseYield* progress, DataBaseYield* monitor);
    // The whole search into result: drops stale entries of the result
    // cache, joins the cards, then reads each document of A and T once
    // (those of T with their texts) and keeps it when the cards, joined in
    // order, accept it. A document that fails to read or check is left out
    // and counted in Shortfall(), and the search goes on; one that no
    // volume holds any more (deleted meanwhile) is simply not found.
    // Answers the count found, or -1 when monitor stopped the search
    // (result is then as it was). An ErrCancel from progress passes
    // through with result holding the documents found so far. Errors: the
    // conditions' and progress's.
    int Evaluate(DocArray& result, DataBase* database, const DocArray* restriction, DataBaseYield* progress,
                 DataBaseYield* monitor);
    // What the last Evaluate could not check.
    const SearchShortfall& Shortfall() const { return shortfall; }

    uint32_t Count() const { return list.Count(); }
    const TemplateInfo& At(uint32_t i) const { return list[i]; }
    // Deletes the owned cards and empties the list.
    void Clear();

private:
    bool MergeAnd(Template& last, Template& card);
    bool MergeOr(Template& last, Template& card);
    // Reads document d as a search document and joins the cards' answers.
    bool Accepts(DataBase* database, DataBaseVolume* volume, uint32_t d, bool withTexts);
    // Counts d as unchecked and names it in the error log.
    void NoteUnchecked(uint32_t d, const Error& error);

    UnsortCore<TemplateInfo, 10> list;
    SearchShortfall shortfall;
};

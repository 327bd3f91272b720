// The "Condition" and "ListIterator" classes that complete the "List".
#pragma once

#include <cstdint>
#include <memory>

#include "script/ClassObj.h"
#include "script/GlobalVars.h"
#include "script/ValObj.h"
#include "core/DocArray.h"
#include "database/fields/ShortArray.h"
#include "database/fields/TermWeights.h"
#include "search/SortKeys.h"

class ConditionField;
class DocList;
class SortDocs;

extern ClassPtr ConditionClass;        // "Condition"
extern ClassGlobal ListIteratorClass;  // "ListIterator"

// A new "Condition" over the condition of that type code and field that
// list holds (one reference for the caller).
ValObj* MakeCondition(DocList& list, uint16_t typeCode, uint16_t field);

// A condition of a list's card as scripts read it. The object keeps the
// list and looks the condition up again at each read, so a card the list
// let go of is never touched: the read is then undefined.
class SCond : public ValObj {
public:
    SCond(DocList& list, uint16_t typeCode, uint16_t field);
    ~SCond() override;

    int32_t FindMember(const char* name, bool create) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void GetMember(int32_t id, Val& out) override;

protected:
    // The condition in the list's card or templates, or null.
    ConditionField* Find() const;

    DocList& list;  // counted
    uint16_t typeCode;
    uint16_t field;
};

// A cursor over a list's documents in the list's order, with a sorter of
// its own that starts at the end it works from.
class DocListIterator : public ValObj {
public:
    explicit DocListIterator(DocList& list);
    ~DocListIterator() override;

    int32_t FindMember(const char* name, bool create) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void GetMember(int32_t id, Val& out) override;
    void CallMethod(int32_t id, Executor& ex) override;

private:
    // Makes the sorter when the order needs one; false without documents.
    bool EnsureSort();
    uint32_t Count() const;
    int32_t Index() const;
    // The current document, 0 when none.
    uint32_t Current();
    bool IsAfterLast() const;
    bool IsBeforeFirst() const;
    void SetAnchor(int32_t newAnchor);
    // The sorter's final range, in order.
    void SortedRange(int32_t& lo, int32_t& hi);
    bool Absolute(int32_t n);
    bool ByName(const char* name, uint32_t after);
    // The document at index i of the order, 0 past the end.
    uint32_t At(int32_t i);

    DocList& list;  // counted
    // What the sorter reads as it sorts: copies, so that a list changed
    // meanwhile leaves them in place (the sorter copies the documents).
    std::unique_ptr<SortDocs> sorter;
    std::unique_ptr<ShortArray> order;
    std::unique_ptr<TermWeights> weights;
    SortAnchor window{};
    int32_t position = 0;
    int32_t anchor = 0;  // 0 from the start, 1 from the end
};

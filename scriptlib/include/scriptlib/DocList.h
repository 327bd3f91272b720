// The script "List": a set of documents of a database with the query that
// makes it (a card of conditions, joined templates, a natural-language text),
// its sort order and the weights a natural-language search gives.
//
// The list owns its card, templates, weights, sorter and query text; it
// never owns its database. The documents are never sorted in place:
// positions go through the sorter when there is one, else through the
// ascending order of the set.
//
// A run moves the card into the templates (AND); conditions added later go
// to a new card. "Add" and "Delete" mark the set up to date, so a set built
// by hand is kept until the query changes.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/DocArray.h"
#include "core/FreeDeleter.h"
#include "database/app/SearchHooks.h"
#include "database/fields/ShortArray.h"
#include "database/fields/TermWeights.h"
#include "script/ClassObj.h"
#include "script/GlobalVars.h"
#include "script/ValObj.h"
#include "search/SortKeys.h"

class DataBase;
class Executor;
class SortDocs;
class Stream;
class TemplatesCondition;
struct ParcerError;

extern ClassGlobal ListClass;  // "List"

class DocList : public ValObj {
public:
    // Over a given set (copied; the list is then up to date) and weights
    // (taken), both may be null.
    DocList(uint16_t area, DataBase* database, const DocArray* set, TermWeights* weights);
    // A card copied from the template, with its area; not up to date.
    DocList(const Template& card, DataBase* database);
    // Over templates (taken); not up to date.
    DocList(TemplatesCondition* templates, uint16_t area, DataBase* database);
    ~DocList() override;

    int32_t FindMember(const char* name, bool create) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void GetMember(int32_t id, Val& out) override;
    void CallMethod(int32_t id, Executor& ex) override;
    bool Enumerate(uint32_t& cursor, Val& out) override;

    // Runs the query unless up to date: within restriction (may be null),
    // with progress reported to the script's function (may be null).
    // Errors: the search's; 952 for a query text without words.
    void Run(Executor* ex, const DocArray* restriction, const Val* progress);
    // Run without executor; the set stays the list's.
    DocArray& Docs();
    // A new card for the caller: the main template, else a copy of the card,
    // with the query text as a context condition.
    std::unique_ptr<Template> BuildTemplate();

    // kind 0..n as the script's "AddCondition". Errors: 7002 for a value of
    // the wrong kind.
    void AddCondition(uint16_t field, const Val& value, int32_t kind, Executor* ex);
    void Sort();
    void DropSort();
    void Reset();
    // The document at position i in the order, 0 past the end.
    uint32_t DocAt(int32_t i);

    void ToStream(Stream& stream);
    // Errors: 650 for a short stream; 617, 652.
    void FromStream(Stream& stream);

    uint16_t Area() const { return area; }
    DataBase* Database() const { return database; }
    const DocArray& Set() const { return documents; }
    TermWeights* Weights() const { return weights.get(); }
    ShortArray& Order() { return order; }
    // The card the list collects conditions in, or null.
    Template* Card() const { return card.get(); }
    TemplatesCondition* Templates() const { return templates.get(); }
    // Whether the order needs a sorter; an empty order of a weighted list
    // becomes [by weight] first.
    bool NeedsSort();

private:
    Template& EnsureCard();
    // Adds a context condition on field with text to the card; a parse
    // error is kept in the error fields and the condition dropped.
    void AddContext(uint16_t field, const char* text);
    void AddDate(uint16_t field, const Val& value, int32_t kind, Executor* ex);
    void AddString(uint16_t field, uint16_t type, const Val& value, int32_t kind, Executor* ex);
    void AddLink(uint16_t field, const Val& value, int32_t kind);
    void KeepError(const ParcerError& error);
    void AddTemplateOf(DocList& other);
    void CallList(int32_t id, Executor& ex);
    void CallCondition(Executor& ex);

    std::unique_ptr<TemplatesCondition> templates;
    std::unique_ptr<Template> card;
    DocArray documents;
    std::unique_ptr<TermWeights> weights;
    bool evaluated = false;
    bool sorted = false;
    std::unique_ptr<char, FreeDeleter> query;
    std::unique_ptr<SortDocs> sorter;
    int32_t error = 0, errorPos = 0, errorSize = 0;
    DataBase* database;  // not owned
    bool templatesAdded = false;
    uint16_t area;
    bool reverse = false;
    SortAnchor window{0, 0, 0, 0, 0};
    ShortArray order;
};

// The document at position i of a sort, sorting on until it is known; 0
// past the end once the sort has finished.
uint32_t SorterDocumentAt(SortDocs& sorter, uint32_t i);
// The list a value holds, or null.
DocList* ListOf(const Val& value);
// Registers the list with the search objects' classes.
void RegisterDocListHooks();

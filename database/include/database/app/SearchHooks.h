// What the database engine asks of the search engine: search cards, the
// link condition, and the evaluation of a card over a database.
//
// The search engine registers its evaluation with SetTemplateSearch when it
// is part of the program; until then (and in programs without it) a card
// finds nothing. Deleting a document relies on a card of one link condition
// to find the documents it contains.
//
// One thread.
#pragma once

#include <cstdint>

#include "core/DocArray.h"
#include "database/fields/Fields.h"

class DataBase;
class DataBaseYield;
class WhereCond;  // the search scope; the search engine defines it

constexpr uint16_t kLinkConditionType = 0x1002;
constexpr uint16_t kAnyArea = 0xFFFF;  // a card over every area

// A search card: a field set whose fields are search conditions (owned, as
// every field of a set), over one area or every area.
class Template : public TavrixFields {
public:
    explicit Template(uint16_t area = kAnyArea) : area(area) {}
    // An independent copy: every condition is copied through its stored
    // form. Errors: 615 for a condition type no registry node makes, 652.
    Template(const Template& other);
    Template& operator=(const Template&) = delete;

    uint16_t Area() const { return area; }
    void SetArea(uint16_t value) { area = value; }

private:
    uint16_t area;  // kAnyArea: all areas
};

// The condition on a link or link-list attribute: selects the documents
// whose field of that attribute refers to one of the targets.
//
// Stored form after the u16 field number: the targets as a document set
// (DocArray::WriteToStream).
class LinkCondition : public TavrixField {
public:
    LinkCondition() = default;
    explicit LinkCondition(uint16_t fieldNumber) : TavrixField(fieldNumber) {}

    uint16_t TypeCode() const override { return kLinkConditionType; }
    int IsInShortData() const override { return 1; }
    void Write(Stream& stream, DataBaseVolume* target) override;
    void Read(Stream& stream) override;

    // Filled by the caller before the condition goes into a card.
    DocArray& Targets() { return targets; }
    const DocArray& Targets() const { return targets; }

private:
    DocArray targets;
};

// Evaluates card over database and adds the documents found to result;
// answers nonzero when it found any.
using TemplateSearch = int (*)(TavrixFields& card, DocArray& result, DataBase* database, WhereCond* scope,
                               DataBaseYield* yield, void* extra);
// Registers the evaluation (null: cards find nothing); answers the one it
// replaced.
TemplateSearch SetTemplateSearch(TemplateSearch search);

// The hash of a key text (a field's key form without its zero): its CRC-16,
// with 0 replaced by 1 so that 0 can mean "any".
uint16_t FieldNameHash(const char* keyText);

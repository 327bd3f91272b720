// What the database engine and the document model ask of the search engine:
// search cards, the interface of search conditions, the link condition, and
// the evaluation of a card over a database.
//
// The classes live here so that the engine can build cards (deleting a
// document finds the documents it contains with one) without linking the
// search engine. What needs the search engine proper reaches it through
// registrations that the search engine fills at start-up
// (RegisterSearchEngine in search/SearchEngine.h): the evaluation of a card
// (SetTemplateSearch) and the evaluation of a condition over every volume
// (SetConditionEvaluation). Without them a card finds nothing and
// evaluating a condition raises 600.
//
// Condition codes (the registry's main list makes each from its code):
//   0x1001 date   0x1002 link   0x1003 string pattern   0x1005 empty
//   0x1007 document number      0x1010 context query
//
// Stored form of a card (ToStream, ReadFrom): the field set as
// TavrixFields::Write writes it (each condition as its own stored form),
// then u16 area.
//
// One thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/DocArray.h"
#include "database/fields/Fields.h"

class DataBase;
class DataBaseYield;
class Doc;
class VolumeResults;  // the search engine's per-volume records of one card

enum ConditionTypeCode : uint16_t {
    kDateConditionType = 0x1001,
    kLinkConditionType = 0x1002,
    kStringConditionType = 0x1003,
    kEmptyConditionType = 0x1005,
    kNumDocConditionType = 0x1007,
    kContextConditionType = 0x1010,
};
constexpr uint16_t kAnyArea = 0xFFFF;      // a card over every area
constexpr uint16_t kAnyAttribute = 0xFFFF;  // a condition on any attribute or the whole text

// How far a condition decided its result in one volume (EvaluateVolume's
// answer; all but kExact are ORed into the volume's record).
enum ConditionFlag : uint32_t {
    kInArea = 0x01,         // the documents added lie in the search area already
    kCheckEach = 0x02,      // survivors are checked one by one (MatchDocument)
    kNotApplied = 0x04,     // the candidates were not narrowed
    kCheckText = 0x08,      // survivors are checked one by one with their texts
    kExact = 0x10,          // the volume's result is complete and exact
    kHadCandidates = 0x20,  // set by the restriction step: candidates were not empty
};

// One volume's share of a card's evaluation.
struct VolumeRecord {
    DocArray candidates;                // documents of the volume still able to satisfy the card
    uint32_t flags = 0;                 // ConditionFlag bits
    DataBaseVolume* volume = nullptr;   // not owned
};

// A search condition: a field of a card that tests one attribute (its field
// number; kAnyAttribute where a class allows any). Value access raises 600
// (TavrixField's base); conditions are not short data.
class ConditionField : public TavrixField {
public:
    ConditionField() : TavrixField(kAnyAttribute) {}
    explicit ConditionField(uint16_t fieldNumber) : TavrixField(fieldNumber) {}

    int IsInShortData() const override { return 0; }

    virtual void SetMode(uint16_t /*mode*/) {}
    virtual uint16_t GetMode() const { return 0; }
    // Narrows the candidates of every record by this condition (the generic
    // evaluation: EvaluateVolume per record, then the restriction). progress
    // and monitor may be null. Errors: 600 without a registered evaluation;
    // those of the indexes; UserInterrupted from monitor.
    virtual void Evaluate(DataBase* database, uint16_t area, VolumeResults& records, DataBaseYield* progress,
                          DataBaseYield* monitor);
    // Adds the documents of the record's volume that satisfy the condition to
    // result; answers ConditionFlag bits. The base decides nothing: 0.
    virtual uint32_t EvaluateVolume(VolumeRecord& /*record*/, DocArray& /*result*/, uint16_t /*area*/,
                                    DataBaseYield* /*progress*/) {
        return 0;
    }
    // Nonzero when the document (read from volume) satisfies the condition.
    virtual int MatchDocument(DataBaseVolume* /*volume*/, Doc& /*document*/) { return 1; }
    virtual void Prepare(DataBase* /*database*/) {}
    // The serialized key of the result in the result cache; empty: none.
    virtual std::vector<uint8_t> GetCacheKey(uint16_t /*area*/) { return {}; }
    virtual void Compile(DataBase* /*database*/) {}
};

// A search card: a field set whose fields are search conditions (owned, as
// every field of a set), over one area or every area.
class Template : public TavrixFields {
public:
    explicit Template(uint16_t area = kAnyArea) : area(area) {}
    // An independent copy, written to a paged text and read back.
    // Errors: 615 for a condition type no registry node makes, 652.
    Template(const Template& other);
    Template& operator=(const Template&) = delete;

    // The stored form (above). Errors: 600 for a format other than 0; the
    // stream's.
    void ToStream(Stream& stream, int format);
    // Adds the stored conditions and attaches them, then reads the area.
    // Errors: 615, the stream's end of data, the conditions'.
    void ReadFrom(Stream& stream);

    // 1 when the card's area is kAnyArea or the document's, and every
    // condition matches the document; else 0.
    int MatchDocument(DataBaseVolume* volume, Doc& document);
    // Evaluates the card into E (known to satisfy), A (to check without
    // texts) and T (to check with texts). restriction, progress, monitor may
    // be null. Built by the search engine: a program that calls it links
    // the search library. A UserInterrupted of monitor does not pass on: the
    // candidates found so far go to E.
    void Evaluate(DocArray& e, DocArray& a, DocArray& t, DataBase* database, const DocArray* restriction,
                  DataBaseYield* progress, DataBaseYield* monitor);

    uint16_t Area() const { return area; }
    void SetArea(uint16_t value) { area = value; }

private:
    uint16_t area;  // kAnyArea: all areas
};

// The condition on a link, mark or link-list attribute: selects the
// documents that link to any (mode 0), all (1) or none (2) of the targets.
//
// Stored form: the targets as a document set (DocArray::WriteToStream:
// u32 count, the numbers ascending as u32), u16 mode, u16 field number.
class LinkCondition : public ConditionField {
public:
    enum Mode : uint16_t { kAny = 0, kAll = 1, kNone = 2 };

    LinkCondition() = default;
    explicit LinkCondition(uint16_t fieldNumber) : ConditionField(fieldNumber) {}

    uint16_t TypeCode() const override { return kLinkConditionType; }
    void Write(Stream& stream, DataBaseVolume* target) override;
    void Read(Stream& stream) override;
    void SetMode(uint16_t value) override { mode = value; }
    uint16_t GetMode() const override { return mode; }
    // Mode 0 on field 2, or on field 3 in area 2, runs the search engine's
    // shortcut with the result cache; any other the generic evaluation.
    void Evaluate(DataBase* database, uint16_t area, VolumeResults& records, DataBaseYield* progress,
                  DataBaseYield* monitor) override;
    // Without targets 4; without a link index of the field in the area 6;
    // else by targets when candidates x targets >= 100, by probing the
    // candidates otherwise: 1 for modes 0 and 1, 0 for mode 2.
    uint32_t EvaluateVolume(VolumeRecord& record, DocArray& result, uint16_t area, DataBaseYield* progress) override;
    // Yes without targets and for field 2; else the mode over the
    // document's link fields of the condition's number.
    int MatchDocument(DataBaseVolume* volume, Doc& document) override;

    // Filled by the caller before the condition goes into a card.
    DocArray& Targets() { return targets; }
    const DocArray& Targets() const { return targets; }

    // Adds to set the documents of the link index tree whose link is target
    // (LinkKey or CompressLinks). Requires: a read lock of the tree.
    static void AddSources(BTree* tree, uint32_t target, DocArray& set);
    // Whether the tree is a link index (LinkKey or CompressLinks).
    static bool IsLinkIndex(BTree* tree);

private:
    DocArray targets;
    uint16_t mode = kAny;
};

// Evaluates card over database into result (TavrixFields::SearchByTemplate).
using TemplateSearch = int (*)(TavrixFields& card, DocArray& result, DataBase* database,
                               const DocArray* restriction, DataBaseYield* progress, DataBaseYield* monitor);
// Registers the evaluation (null: cards find nothing); answers the one it
// replaced.
TemplateSearch SetTemplateSearch(TemplateSearch search);

// The evaluation of a condition over the records of a card.
using ConditionEvaluation = void (*)(ConditionField& condition, DataBase* database, uint16_t area,
                                     VolumeResults& records, DataBaseYield* progress, DataBaseYield* monitor);
// Registers the generic evaluation (ConditionField::Evaluate) and that of
// the link condition (LinkCondition::Evaluate).
void SetConditionEvaluation(ConditionEvaluation generic, ConditionEvaluation link);

// The hash of a key text (a field's key form without its zero): its CRC-16,
// with 0 replaced by 1 so that 0 can mean "any".
uint16_t FieldNameHash(const char* keyText);

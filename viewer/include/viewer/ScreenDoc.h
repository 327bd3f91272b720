// A document opened on screen: a `Doc` whose text fields are
// `SDocTextField`s, so that every object of their texts is made as a screen
// object, together with the query that found the document and the key of its
// highlighted terms in the context-hits table.
//
// Context hits are marks of the field's running text: kind 7 at the first
// byte of a hit, kind 8 just after its last byte; their value carries
// nothing. Marks of other kinds belong to others and are never touched here.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "database/documents/Doc.h"
#include "docmodel/DocTextField.h"
#include "viewer/ScreenObj.h"

class ContextCondition;
class SharedDoc;
class DataBaseYield;
class Viewer;
class VMapText;

constexpr uint16_t kMarkHitStart = 7;
constexpr uint16_t kMarkHitEnd = 8;
// Fields from this number on are never edited in a viewer; their lists and
// tables store their state into the document before it is saved.
constexpr uint16_t kLastEditableField = 0xEFFF;

class ScreenDoc : public Doc {
public:
    explicit ScreenDoc(DataBase* database = nullptr);
    ~ScreenDoc() override;

    // Through the screen field registry first (type 4 makes an
    // SDocTextField), then the database's. Errors: 615 for an unknown code.
    TavrixField* CreateField(uint16_t typeCode) override;
    // Fields above 0xEFFF let their screen objects store their state first.
    void Store(Locks* lockSet) override;
    // With create, a missing field is made an SDocTextField whatever the
    // structure says.
    TavrixField* GetTextField(uint16_t fieldNumber, int create) override;

    // Sets the key and marks the hits of every text field; nothing when the
    // key is unchanged and force is 0.
    void MarkContextHits(int32_t key, int force);
    // The first context condition of the query, null when none.
    ContextCondition* ContextQuery() const;
    int32_t ContextKey() const { return contextKey; }
    // Takes the query's field set (null: none).
    void SetQuery(TavrixFields* fields) { query.reset(fields); }
    TavrixFields* Query() const { return query.get(); }

    uint16_t windowState = 0;
    uint16_t newDocument = 0;
    SharedDoc* shared = nullptr;  // released with the document
    uint32_t historyButton = 0, historyId = 0, historyOffset = 0, historyLength = 0;
    // Its list or text changed after it was recorded in that history.
    uint16_t searchChanged = 0;
    uint16_t openerWord = 0;

private:
    int32_t contextKey = 0;  // 32 bits as the table keeps it
    std::unique_ptr<TavrixFields> query;
};

class SDocTextField : public DocTextField, public ScrObjCreator {
public:
    explicit SDocTextField(uint16_t fieldNumber = 0);
    ~SDocTextField() override;
    static SDocTextField* NewSDocTextField() { return new SDocTextField(0); }

    // A screen object of the type, shown by the viewer when there is one.
    // Errors: 615 for an unknown code.
    DocObject* CreateObject(uint16_t code) override;
    // Through the viewer when there is one, so that the view follows.
    void InsertObject(DocObject* object, int32_t index) override;
    void DeleteObjects(uint32_t start, uint32_t count) override;
    // Remembers the set when it is a screen document.
    void Attach(TavrixFields& set, int flag) override;

    // Removes the context marks and marks them again from the document's
    // query and key.
    void MarkContextHits(ScreenDoc* document);
    // Marks every hit of one condition.
    void MarkConditionHits(ContextCondition* condition);
    // Removes every context mark. Errors: 600, 652.
    // Answers how many went.
    int RemoveContextMarks();

    // The field's text length.
    uint32_t TextLength() { return Text().Size(); }

    ScreenDoc* document = nullptr;
    Viewer* viewer = nullptr;
    // Set while the viewer itself changes the list.
    bool passThrough = false;
};

// Links the screen field registration into the program (type 4 in the
// screen list); a program that opens documents on screen calls it once.
void RegisterScreenFieldTypes();

// Marks every hit of condition in text (of document) with the marks
// kMarkHitStart and kMarkHitEnd, an equal mark not doubled; progress (may be
// null) hears the place after each hit. Answers the number of hits marked.
// Errors: the search's and progress's.
uint32_t MarkTextHits(VMapText& text, Doc* document, ContextCondition& condition, DataBaseYield* progress = nullptr);

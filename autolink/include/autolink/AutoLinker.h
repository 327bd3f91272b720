// The automatic linking engine: one pass over documents with the methods
// switched on for it. It walks the paragraphs of a document's text fields
// from their ends to their starts, region by region between existing links,
// lets a method link each region, and records the documents cited. Every
// new engine starts the run log "autolink.log" in the working folder anew.
//
// Links the engine writes carry the marker kinds 0x3003 (to a document) and
// 0x3005 (to a place); links made otherwise carry plain 3 and 5.
//
// One thread (the script engine's).
#pragma once

#include <cstdint>

#include "core/DocArray.h"

class DataBase;
class Doc;
class DocObjText;
class Method;
class MapStringsUser;

constexpr uint16_t kEngineDocLink = 0x3003;
constexpr uint16_t kEnginePlaceLink = 0x3005;

// Result of a document or paragraph whose walk failed.
constexpr int kAutoLinkBroken = 111;

class AutoLinker {
public:
    static constexpr uint32_t kMethodSlots = 24;
    static constexpr int32_t kDefaultLinkField = 21;

    // Truncates the run log and writes its header.
    explicit AutoLinker(DataBase* database);
    AutoLinker(const AutoLinker&) = delete;
    AutoLinker& operator=(const AutoLinker&) = delete;
    // Writes the pass total to the log and deletes the methods.
    ~AutoLinker();

    // 0 for kind or key 0, an unknown kind or a full table; 1 when the pair
    // is there already; else the new method's readiness (it stays either
    // way).
    int AddMethod(int32_t kind, int32_t key);
    Method* FindMethod(int32_t kind, int32_t key) const;
    // 1 when the method was there and is gone.
    int RemoveMethod(int32_t kind, int32_t key);

    // Runs the method (kind, key) over the document's paragraphs; adds the
    // cited numbers to the link field. The document is not saved.
    int ProcessDocument(Doc& document, int32_t kind, int32_t key);
    // One paragraph, region by region from its end.
    int ProcessMarkers(DocObjText& paragraph, Method& method);

    // Removes the links of kinds 3 and 5, then the link field: 1 when any
    // link went, 0 none, 111 on a failure.
    int DeleteLinks(Doc& document);
    // Refines the engine's own document links again (no back anchors).
    int UpdatePositions(Doc& document, DataBase* database);

    // The context refinement of the document links in [from, from+length-1].
    int AutoLinkStr2(MapStringsUser& text, uint32_t from, uint32_t length, uint32_t documentNumber,
                     DocObjText& paragraph, int updateMode, DataBase* database);
    // Refines document link markerIndex: to places named before it, or to
    // where the cited document links back (not in update mode).
    int AutoLinkSpan(DocObjText& paragraph, uint32_t documentNumber, uint32_t markerIndex, int updateMode,
                     DataBase* database);

    // Appends text to the run log; dropped when the log cannot be opened.
    static void Log(const char* text);
    static void LogF(const char* format, ...) __attribute__((format(printf, 1, 2)));

    DataBase* Database() const { return database; }
    Doc* CurrentDocument() const { return current; }
    uint32_t CurrentNumber() const { return currentNumber; }
    DocArray& Cited() { return cited; }
    uint32_t MethodCount() const { return methodCount; }
    int32_t Total() const { return total; }

    int32_t linkField = kDefaultLinkField;  // 0: nothing recorded
    int32_t refine = 0;
    int32_t backAnchor = 1;

private:
    DataBase* database;             // not owned
    uint32_t currentNumber = 0;
    Doc* current = nullptr;         // not owned
    DocArray cited;                 // documents linked from the current one
    Method* methods[kMethodSlots] = {};
    uint32_t methodCount = 0;
    int32_t total = 0;
};

// Writes a document link over [start, end) of paragraph: none for start >=
// end; target 0 shows an error box and writes none; nor for a target that
// cannot be read or is the current act itself (equal numbers in field 6
// and dates in field 7). Font runs inside the range go. Adds the target to
// cited. Answers 1 when written.
int PlaceLink(uint32_t start, uint32_t end, uint32_t target, DocObjText& paragraph, DocArray& cited,
              Doc* current, DataBase* database);

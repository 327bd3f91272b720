// Document objects: the parts a document's text field is cut into
// (paragraphs, and later pictures, embedded lists, headings, contents and
// tables), the ordered owner list that the text field, paragraphs and tables
// share, the path of an object through nested owners, and the two start-up
// lists that create an object for a 16-bit type code (the document list,
// and the screen list that the viewer fills with its screen objects).
//
// Objects that own text own one string of their text field's running text
// through a cursor (core/StringsText.h); destroying such a cursor erases its
// bytes and moves the later strings back.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Arrays.h"
#include "core/Stream.h"
#include "docmodel/RtfHooks.h"

class DataBase;
class DataBaseYield;
class DocObjOwner;
class DocTextField;
class ElementHandler;
class StringsUser;
class TavrixFields;
class WordsPositions;

// Type codes of the document objects.
enum DocObjectType : uint16_t {
    kDocObjText = 1,
    kDocObjPict = 2,
    kDocObjList = 3,
    kDocObjHeader = 5,
    kDocObjContens = 6,
    kDocObjTable = 7,
};

// Errors of the document model.
enum DocModelErrorCode : int32_t {
    kErrTemporaryMark = 798,  // a temporary mark left in a paragraph being saved; argument 1
};

// The stored forms count objects in 16 bits: a save refuses more with 609
// "Document is too large" rather than store a count that reads back as
// another.
void CheckStoredCount(uint32_t count);

// What a word-index pass gives the objects: the word index of the document
// being collected (null: none) and the database of its stop words.
struct TextIndexContext {
    WordsPositions* words = nullptr;
    DataBase* database = nullptr;
};

// The colours of font runs, each once, as 0x00RRGGBB.
struct RtfColorTable {
    std::vector<uint32_t> colors;
    // Adds the colour when absent; answers its index.
    uint32_t Add(uint8_t red, uint8_t green, uint8_t blue);
};

// Something an item keeps for another part (the plain-text layout of tables
// keeps an object's rendering there); the item owns it.
class AttachedObject {
public:
    virtual ~AttachedObject() = default;
};

class TavrixParsingHelper {
public:
    TavrixParsingHelper() = default;
    TavrixParsingHelper(const TavrixParsingHelper&) = delete;
    TavrixParsingHelper& operator=(const TavrixParsingHelper&) = delete;
    virtual ~TavrixParsingHelper() = default;

    // Emits the item as element events; the base emits nothing and answers 4.
    virtual int WriteElements(ElementHandler* /*handler*/, void* /*argument*/) { return 4; }

    AttachedObject* Attached() const { return attached.get(); }
    void SetAttached(std::unique_ptr<AttachedObject> object) { attached = std::move(object); }
    void DropAttached() { attached.reset(); }

private:
    std::unique_ptr<AttachedObject> attached;  // owned; null when absent
};

class DocObject : public TavrixParsingHelper {
public:
    ~DocObject() override = default;
    virtual uint16_t TypeCode() const = 0;
    // Writes the object's data to objects and its text to text.
    virtual void Save(Stream& /*objects*/, Stream& /*text*/) {}
    // Reads the object's data; an object with text places its string right
    // after previous's and becomes previous.
    virtual void Load(Stream& /*objects*/, StringsUser*& /*previous*/) {}
    virtual int IsModified() const { return 0; }
    virtual void SetModified(int /*value*/) {}
    virtual void SetDocument(TavrixFields* /*document*/) {}
    virtual void IndexText(TextIndexContext& /*context*/, int /*a*/, int /*b*/) {}
    virtual void SaveAsText(Stream& /*output*/, uint32_t /*from*/, uint32_t /*to*/, uint32_t /*width*/,
                            DataBaseYield* /*progress*/) {}
    // The cursor of the object's text (with last, a table's last); null
    // when the object has no text.
    virtual StringsUser* GetText(int /*last*/) { return nullptr; }
    virtual uint32_t TextLength() { return 0; }
    // Whether a running-text offset lies inside the object's own string.
    virtual int ContainsPosition(uint32_t /*offset*/) { return 0; }
    // Writes the object as RTF through the writer registered for its type
    // code (docmodel/RtfHooks.h); nothing when none is. Errors: the
    // writer's and the output's.
    virtual void WriteRtf(RtfSink& output, uint32_t start, uint32_t end, const RtfWriteContext& context);
    // A paragraph drops one final line end or blank, else answers its last
    // byte; the base does nothing.
    virtual int TrimTrailingBreak() { return 0; }
    // An object announced in RTF reads the rest of its marker text (NUL
    // ended); answers the stream that takes its visible text, null when it
    // has none. The base answers a shared placeholder that is never written.
    virtual Stream* LoadFromText(const char* /*text*/) { return &NullStream(); }
    // A paragraph being read from RTF opens a mark from the marker text, or
    // with null closes the one opened last; the base does nothing.
    virtual void AddMarkFromText(const char* /*text*/) {}
    virtual int IsEmpty(DataBase* /*database*/) { return 1; }
    // Inserts a copy into owner at index (-1 appends); answers it, null
    // when the object is not copied.
    virtual DocObject* CopyTo(DocObjOwner& /*owner*/, int32_t /*index*/) { return nullptr; }
    virtual uint32_t ExportSize(int /*format*/) { return 0; }
    virtual uint32_t PositionCount() { return 2; }
    // Adds the colours of the object's font runs, at every depth.
    virtual void CollectColors(RtfColorTable& /*table*/) {}
    // Mode 1: a paragraph removes its temporary runs; other modes answer
    // mode - 1.
    virtual int DropMarks(int mode) { return mode - 1; }

    // A number no other object of this process had: tells the object from
    // one made later at the same address, after this one was deleted.
    uint64_t Serial() const { return serial; }

    // The object's text cache, kept while a table is written as text.
    // Makes the cache (emptied when there is one) and lets SaveAsText write
    // into it from a to b at width. Errors: those of SaveAsText.
    void RenderText(uint32_t width, uint32_t a, uint32_t b);
    // Deletes the cache.
    void DropText();
    // The length of the cache's longest line; 0 without a cache.
    uint32_t LongestLine();
    // The cache's line that begins at position, ending at its first CR or
    // LF: its bytes go to output (when given), the CR bytes after it and
    // one LF are passed over, and position moves to the next line (-1 after
    // the last). Answers the line's length.
    uint32_t NextLine(Stream* output, int32_t& position);

protected:
    DocObject();

private:
    uint64_t serial;
};

// The path of an object through at most three nested owners.
class ObjectPath {
public:
    static constexpr uint32_t kDepth = 3;
    // Errors: 604 on a fourth level / when empty.
    void Push(uint16_t index);
    void Pop();
    uint32_t Depth() const { return count; }
    uint16_t At(uint32_t level) const { return indexes[level]; }
    // Stream form: the u8 count, then the u16 indexes. Read errors: 604 for
    // a count above three; the stream's.
    void Write(Stream& stream) const;
    void Read(Stream& stream);

private:
    uint16_t indexes[kDepth] = {};
    uint8_t count = 0;
};

class DocObjOwner {
public:
    // field: the text field whose running text the children's strings live
    // in (null for now when the owner is the field itself).
    explicit DocObjOwner(DocTextField* field) : textField(field) {}
    DocObjOwner(const DocObjOwner&) = delete;
    DocObjOwner& operator=(const DocObjOwner&) = delete;

    // A new object of the code for this owner, not yet in the list, from
    // the document list. Errors: 615 for an unknown code.
    virtual DocObject* CreateObject(uint16_t code);
    virtual ~DocObjOwner();
    // Index -1 appends; the owner owns the object from then on.
    // Errors: 600 for a null object or an index above the count; 617, 652.
    virtual void InsertObject(DocObject* object, int32_t index);
    // Deletes count objects from start. A run of other than one object first
    // releases the cursors from its first to its last string, so that their
    // bytes stay in the running text, unowned. Errors: 600 (nothing deleted)
    // when the run passes the end.
    virtual void DeleteObjects(uint32_t start, uint32_t count);
    // The field number of a text field; 0 for a paragraph or a table.
    virtual uint16_t FieldNumber() const = 0;
    // Passes value to every child.
    virtual void SetModified(int value);
    // Before count objects from first are deleted together: releases the
    // cursors from the run's first string to its last, so that deleting the
    // objects erases nothing from the running text (the bytes stay there,
    // unowned, until the field is saved). Answers 0 when it released
    // cursors, else count (also for a single object or a run past the end).
    static uint32_t CutTextOfRange(DocObjOwner& owner, uint32_t first, uint32_t count);
    // Splits the paragraph at index before byte position - 1; the new one
    // follows it. A run open at the cut is cut in two (a note dissolves).
    // Answers 0 (nothing changes) when the object is not a paragraph or the
    // position is below 2 or above its length, 1 when split.
    virtual int SplitParagraph(uint32_t index, uint32_t position);

    // Null at or past the end.
    DocObject* ObjectAt(uint32_t index) const { return index < objects.Count() ? objects[index] : nullptr; }
    uint32_t Count() const { return objects.Count(); }
    void DeleteAll();
    // Index of a direct child, -1 when absent; the neighbourhood of the
    // index found last is tried first.
    int32_t IndexOf(const DocObject* object);
    // Finds object among the children and, through owners among them, their
    // children, pushing an index per level. Answers 1 when found; else 0
    // with path as it was. Errors: 604 past three levels.
    int PathTo(const DocObject* object, ObjectPath& path);
    // Saves every child in order with a discarded object stream, so that
    // text gets the children's texts.
    void SaveChildren(Stream& text);

    DocTextField* TextField() const { return textField; }

protected:
    // The children in text order, owned. A long document has more parts
    // than 64 KB of pointers hold; the stored count caps them at 65,535.
    UnsortCore<DocObject*, 10, 1> objects;
    DocTextField* textField;             // whose running text the children's strings are in
    int32_t lastFound = -1;              // index IndexOf found last; -1 unknown
    int32_t lastPath = -1;               // child PathTo went through last; -1 unknown
};

// The start-up lists of object creators.
class DocObjectRegistry {
public:
    using Creator = DocObject* (*)(DocObjOwner* owner);

    // A node that pushes itself at the head of list.
    DocObjectRegistry(uint16_t code, Creator creator, DocObjectRegistry*& list);
    DocObjectRegistry(const DocObjectRegistry&) = delete;
    DocObjectRegistry& operator=(const DocObjectRegistry&) = delete;
    // Unlinks the node.
    ~DocObjectRegistry();

    static void Register(DocObjectRegistry* node, uint16_t code, Creator creator, DocObjectRegistry*& list);
    // The creator's object for the first node of the code; null when none.
    static DocObject* Create(DocObjectRegistry* list, uint16_t code, DocObjOwner* owner);

    static DocObjectRegistry*& DocumentList();
    static DocObjectRegistry*& ScreenList();

private:
    DocObjectRegistry* next = nullptr;
    uint16_t code = 0;
    Creator creator = nullptr;
    DocObjectRegistry** list = nullptr;  // the head the node is in
};

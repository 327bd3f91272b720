// Pictures, embedded lists, headings and contents: the document objects
// that carry no text of their own.
//
// Stored forms (their part of the object stream, little-endian):
//
// Picture: u16 width, u16 height, u16 object flags (bit 12: a link
// follows; bit 4: bit 4 of the format word), u16 format word without bit 4,
// u32 N; with bit 12: u16 1, u16 link type, then for a link type whose low
// byte is 5 the u32 document number and the 32-byte anchor, else the u32
// link value, then u16 1, u16 1; then the N bytes of the picture.
//
// Embedded list: u16 flags (0x100 exactly when weights follow), u16 area;
// with flag 0x80 the u16 link field, else the document set
// (DocArray::WriteToStream); u16 parts (bit 1 scope, bit 0 template); with
// bit 1 u32 n and n 10-byte scope entries; with bit 0 the template
// (Template::ToStream); with 0x100 u32 n and n 8-byte weights.
//
// Heading: u16 length and that many bytes of the name.
// Contents: nothing.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/DocArray.h"
#include "database/fields/ShortArray.h"
#include "docmodel/DocObject.h"
#include "docmodel/PositionAnchor.h"

class PictureData;
struct RunContext;
class TextLine;
class Template;
class TermWeights;
class WhereCond;

// Link kinds of a picture (low byte of its link type).
enum PictureLinkKind : uint8_t {
    kPictLinkDocument = 3,
    kPictLinkPlace = 5,
};

class DocObjPict : public DocObject {
public:
    static constexpr uint16_t kLinkFollows = 0x1000;
    static constexpr uint16_t kFormatBit = 0x10;

    explicit DocObjPict(DocObjOwner* owner = nullptr);
    // A copy of other: flags, link and place; the contents shared, or with
    // deep duplicated. Errors: 652.
    DocObjPict(const DocObjPict& other, int deep);
    DocObjPict& operator=(const DocObjPict&) = delete;
    ~DocObjPict() override;

    uint16_t TypeCode() const override { return kDocObjPict; }
    // Errors: the streams'.
    void Save(Stream& objects, Stream& text) override;
    // Errors: 652; the stream's end of data.
    void Load(Stream& objects, StringsUser*& previous) override;
    int IsModified() const override { return int(modified); }
    void SetModified(int value) override { modified = uint32_t(value); }
    int IsEmpty(DataBase*) override { return 0; }
    uint32_t PositionCount() override { return 2; }
    // Format 1 (hexadecimal) twice the bits; else 0.
    uint32_t ExportSize(int format) override;
    DocObject* CopyTo(DocObjOwner& owner, int32_t index) override;
    int WriteElements(ElementHandler* handler, void* argument) override;

    // RTF marker text: width, height, placement flags, kind, then the
    // picture's bytes in hexadecimal. No text follows (null).
    Stream* LoadFromText(const char* markerText) override;
    // This picture's values become other's; the contents are shared.
    void CopyValues(const DocObjPict& other);
    // Placement from value's low 2 bits when 1 or 2, else 0; other bits cleared.
    void SetFlags(uint16_t value);
    // Shares picture (a reference is taken; null: none).
    void SetPicture(PictureData* picture);
    PictureData* Picture() const { return picture; }

    uint32_t modified = 0;
    uint16_t flags = 0;       // low 2 bits the placement
    uint16_t linkType = 0;    // 0 no link; low byte the PictureLinkKind
    uint32_t linkValue = 0;   // document number of a kind other than 5
    PositionAnchor place;     // target of a kind-5 link

private:
    PictureData* picture = nullptr;  // one reference held
};

class DocObjList : public DocObject {
public:
    static constexpr uint16_t kLinking = 0x80;      // documents linking to the link target
    static constexpr uint16_t kAnyTarget = 0x82;    // the whole value: no link condition
    static constexpr uint16_t kHasWeights = 0x100;  // set on saving

    explicit DocObjList(DocObjOwner* owner = nullptr);
    ~DocObjList() override;

    uint16_t TypeCode() const override { return kDocObjList; }
    void Save(Stream& objects, Stream& text) override;
    // Errors: 601 (detail 25 scope, 26 template) when this list has one
    // already; 615; 617, 652; the stream's end of data.
    void Load(Stream& objects, StringsUser*& previous) override;
    int IsModified() const override { return int(modified); }
    void SetModified(int value) override { modified = uint32_t(value); }
    // Build, then whether the set is empty (null database: the set as it is).
    int IsEmpty(DataBase* database) override;
    uint32_t PositionCount() override { return uint32_t(documents.Count()) + 1; }
    // The query, template, scope and weights; not the documents.
    DocObject* CopyTo(DocObjOwner& owner, int32_t index) override;
    int WriteElements(ElementHandler* handler, void* argument) override;
    // Remembers the database of a document (the application's database
    // serves a list that has none).
    void SetDocument(TavrixFields* document) override;
    // Writes lines from (counted from 1; 0 the first) to to (from 1; -1 the
    // last), one per document through its form, then CR LF; the lines stop
    // past the end of the list. A line that cannot be made is left out.
    // Errors: the output's.
    void SaveAsText(Stream& output, uint32_t from, uint32_t to, uint32_t width, DataBaseYield* progress) override;
    // With test, whether line (from 0) exists; else writes it through
    // maker and answers 1 (a line that fails is left out), 0 past the end.
    int WriteLineText(TextLine& maker, uint32_t line, int test);
    // The list line of item (from 0) through the form of its document, read
    // from source (the list's own database when null) with the form run in
    // context. Answers 0 (text empty) when the document cannot be read or
    // its line made.
    int ItemText(uint32_t item, std::string& text, DataBase* source, RunContext* context);
    // RTF marker text: flags, area, then the linked document (flag 0x80) or
    // a count and that many documents, then hexadecimal bytes: a u16, and
    // when it is not 0 the stored search card. Its visible lines are made
    // from the list itself (null). Errors: 652; the card's.
    Stream* LoadFromText(const char* markerText) override;
    // The linked document of a list of flag 0x80.
    uint32_t LinkTarget() const { return linkTarget; }

    void SetQuery(uint16_t area, uint16_t linkField, uint16_t flags);
    // Fills the document set. Errors: those of the search and the cache.
    void Build(DataBase& database);
    int SetSortFields(const ShortArray& fields);
    void AddFlags(uint16_t bits) { flags |= bits; }
    // The list options of the form's list command (edit, noweight, topoint,
    // fill); kept apart from the stored kind flags.
    void SetOptions(uint32_t bits) { options = bits; }
    uint32_t Options() const { return options; }
    void SetLinkTarget(uint32_t number) { linkTarget = number; }
    void SetSecondTarget(uint32_t number) { secondTarget = number; }
    // Takes ownership (null drops).
    void SetTemplate(Template* card);
    void SetScope(WhereCond* entries);
    void SetWeights(TermWeights* weights);

    uint16_t Area() const { return area; }
    uint16_t Flags() const { return flags; }
    uint16_t LinkField() const { return linkField; }
    Template* GetTemplate() const { return card.get(); }
    WhereCond* Scope() const { return scope.get(); }
    TermWeights* Weights() const { return weights.get(); }
    const ShortArray& SortFields() const { return sortFields; }
    DocArray& Documents() { return documents; }

private:
    uint32_t modified = 0;
    DataBase* database = nullptr;  // of the document the list is in; not owned
    uint16_t area = 0xFFFF;
    uint16_t flags = 0;
    uint16_t linkField = 0;
    uint32_t secondTarget = 0;  // run time only
    uint32_t linkTarget = 0;    // run time only
    uint32_t options = 0;       // run time only
    ShortArray sortFields;      // run time only
    std::unique_ptr<TermWeights> weights;
    std::unique_ptr<Template> card;
    std::unique_ptr<WhereCond> scope;
    DocArray documents;
};

class DocObjHeader : public DocObject {
public:
    static constexpr uint32_t kMaxName = 256;

    explicit DocObjHeader(DocObjOwner* owner = nullptr);

    uint16_t TypeCode() const override { return kDocObjHeader; }
    void Save(Stream& objects, Stream& text) override;
    // A stored length above 256 keeps the first 256 bytes; the rest is
    // skipped, so that the objects after it read right.
    void Load(Stream& objects, StringsUser*& previous) override;
    int IsModified() const override { return int(modified); }
    void SetModified(int value) override { modified = uint32_t(value); }
    int IsEmpty(DataBase*) override { return 1; }
    uint32_t PositionCount() override { return 2; }
    DocObject* CopyTo(DocObjOwner& owner, int32_t index) override;
    int WriteElements(ElementHandler* handler, void* argument) override;

    // A name of 256 characters or more keeps its first 255.
    void SetName(const char* text);
    const char* Name() const { return name; }

private:
    char name[kMaxName + 1] = {};
    uint32_t modified = 1;
};

class DocObjContens : public DocObject {
public:
    explicit DocObjContens(DocObjOwner* owner = nullptr);

    uint16_t TypeCode() const override { return kDocObjContens; }
    int IsModified() const override { return int(modified); }
    void SetModified(int value) override { modified = uint32_t(value); }
    void SetDocument(TavrixFields* fields) override { document = fields; }
    // 1 unless some text field of the document has a heading.
    int IsEmpty(DataBase*) override;
    DocObject* CopyTo(DocObjOwner&, int32_t) override { return nullptr; }
    int WriteElements(ElementHandler* handler, void* argument) override;

    TavrixFields* Document() const { return document; }

private:
    TavrixFields* document = nullptr;
    uint32_t modified = 1;
};

DocObject* CreateDocObjPict(DocObjOwner* owner);
DocObject* CreateDocObjList(DocObjOwner* owner);
DocObject* CreateDocObjHeader(DocObjOwner* owner);
DocObject* CreateDocObjContens(DocObjOwner* owner);

// The text field of a document (field type 4): a running text in which every
// paragraph owns a run of bytes, and the ordered objects that cut it into
// paragraphs and other parts. `FindDocTextField` is the reduced form search
// documents read: the running text, no objects.
//
// Stored form in a document record (little-endian):
//   size  field
//   2     field number (written by the field base)
//   ...   the running text: a compressed stream (core/CompressText.h) of a
//         u32 byte count N and the N bytes
//   4     L: the bytes of the object part
//   L     the object part: a compressed stream of a u16 object count, then
//         per object its u16 type code and its own data
// Writing rebuilds the running text from the objects in order, so text that
// no object owns is dropped. Fields numbered 0xF000 and above are made by
// forms and never stored.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/StringsText.h"
#include "database/fields/Fields.h"
#include "database/fields/WordAnchor.h"
#include "docmodel/DocObject.h"

// Fields from this number on are generated and never written.
constexpr uint16_t kFirstGeneratedField = 0xF000;

class DocTextField : public TavrixField, public DocObjOwner, public TavrixParsingHelper {
public:
    explicit DocTextField(uint16_t fieldNumber = 0);
    // Releases the cursors still in the text, deletes the objects, then the text.
    ~DocTextField() override;

    uint16_t TypeCode() const override;
    int IsInShortData() const override { return 0; }
    // The text's modified flag or any object's.
    int IsModified() const override;
    // 0 clears the text's flag; every object gets the value.
    void SetModified(int value) override;
    uint16_t FieldNumber() const override { return number; }
    // The stored form above; nothing for a generated field. Errors: 798 from
    // a paragraph; the streams'.
    void Write(Stream& stream, DataBaseVolume* target) override;
    // Errors: 615 for an unknown object type (the objects read before stay);
    // 601 for damaged blocks; the stream's end of data.
    void Read(Stream& stream) override;
    int IsStored() const override { return number < kFirstGeneratedField; }
    void AddWordsToVolumeIndex(DataBaseVolume* volume, int add, DataBase* database) override;
    void Attach(TavrixFields& set, int flag) override;

    // The field's contents as two plain streams: the text, and {u32 count;
    // per object u16 type code and its data}.
    void WriteObjectTable(Stream& objects, Stream& text);
    void ReadFromText(Stream& text, Stream& objects);

    void InsertObject(DocObject* object, int32_t index) override;
    void DeleteObjects(uint32_t start, uint32_t count) override;

    void SetDocument(TavrixFields* document);
    // After an RTF read: the embedded objects that stand on lines of their
    // own leave their paragraphs; pictures take the paragraph's alignment
    // and follow its first part (or come before it when they opened it),
    // other objects are dropped, and paragraphs left empty go.
    void LiftInlineObjects();
    // Element 1 over objects first..end-1 (docmodel/DocElements.h).
    void WriteElements(ElementHandler& context, uint32_t first, uint32_t end);
    using TavrixParsingHelper::WriteElements;
    // IndexText of every object; answers the object count.
    uint32_t IndexText(TextIndexContext& context, int a, int b);
    // Searches the running text from its start for the anchor's words (the
    // word rules of the application's database). Found: the text stands on
    // the first word, and the answer is 1 when that lies in an object's
    // string, else 0. Not found: 0. Errors: 600 without a database.
    int FindAnchor(const WordAnchor& anchor);

    StringsTextFromCompress& Text() { return text; }

    // The colours of the objects' font runs, at every depth, collected on
    // first use and kept until objects are inserted or deleted.
    const RtfColorTable& BuildColorCache();
    void ReleaseColorCache() { colorCache.reset(); }
    // A colour the user picked joins a cache already built.
    void AddColor(uint8_t red, uint8_t green, uint8_t blue);

private:
    // Objects of the object part (after its count), then the repair and the
    // cleared flag that end every read.
    void ReadObjects(Stream& objects, uint32_t count);
    void RepairLeadingBreaks();
    void DropObjects();

    StringsTextFromCompress text;  // running text with the cursors of the strings
    std::unique_ptr<RtfColorTable> colorCache;  // null until built
};

// The text field of search documents: the number and the running text.
class FindDocTextField : public TavrixField {
public:
    explicit FindDocTextField(uint16_t fieldNumber = 0) : TavrixField(fieldNumber) {}

    uint16_t TypeCode() const override;
    int IsInShortData() const override { return 0; }
    // Writing a search document's text is not possible: 600.
    void Write(Stream& stream, DataBaseVolume* target) override;
    // The number, the running text, then past the object part.
    void Read(Stream& stream) override;
    int IsStored() const override { return 0; }

    // The words of the whole text with the arguments and the callback
    // contract of SplitWords (database/SplitWords.h): the same words, word
    // numbers and byte offsets. Marker bytes (0) separate words. Errors: 600
    // for a null language; the sink's.
    void ForEachWord(WordSink sink, const LanguageSpecificInfo* language, int upcase, uint32_t* counter,
                     int wordsOnly, void* user);

    VirtualText& Text() { return text; }

private:
    VirtualText text;
};

// After a document is read and before it is saved: with mode 1 every
// object of every stored text field of document drops its temporary marks
// (DocObject::DropMarks(1)) and the answer is 0; other modes do nothing
// and answer mode - 1.
int RefreshTextObjects(TavrixFields& document, int mode);

// Makes sure the text field's registrations (type 4 in the main and the
// search list, the paragraph in the document list) are part of the program,
// and that databases made from then on keep a form cache
// (docmodel/FormHash.h); a program that reads documents calls it once at
// start-up.
void RegisterDocFieldTypes();

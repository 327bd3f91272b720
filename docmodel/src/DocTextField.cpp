// DocTextField, the text field of a document (field type 4): its running text and the ordered objects that own
// runs of it, read, written and registered with RegisterDocFieldTypes.
#include "docmodel/DocTextField.h"

#include <memory>
#include <string>

#include "core/ByteOrder.h"
#include "core/CompressText.h"
#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/fields/FieldRegistry.h"
#include "database/fields/FieldTypes.h"
#include "database/wordindex/SplitWords.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/FormHash.h"

namespace {

void PutFieldU32(Stream& stream, uint32_t value) {
    uint8_t bytes[4];
    byte_order::Put32(bytes, value);
    stream.Write(bytes, 4);
}

uint32_t GetFieldU32(Stream& stream) {
    uint8_t bytes[4];
    stream.Read(bytes, 4, MustFill::Yes);
    return byte_order::Get32(bytes);
}

// Copies n bytes of from into to, piece by piece, so that a damaged length
// ends at the end of the source instead of in one huge allocation.
void CopyBytes(Stream& from, Stream& to, uint32_t n) {
    uint8_t buffer[4096];
    while (n) {
        const uint32_t take = n < sizeof buffer ? n : uint32_t(sizeof buffer);
        from.Read(buffer, take, MustFill::Yes);
        to.Write(buffer, take);
        n -= take;
    }
}

TavrixField* MakeTextField() { return new (std::nothrow) DocTextField; }
TavrixField* MakeFindTextField() { return new (std::nothrow) FindDocTextField; }

}  // namespace

FieldTypeRegistry docTextFieldType(kTextFieldType, &MakeTextField, nullptr, 0, FieldTypeRegistry::kMain);
FieldTypeRegistry findDocTextFieldType(kTextFieldType, &MakeFindTextField, nullptr, 0, FieldTypeRegistry::kSearch);
extern DocObjectRegistry docObjTextType, docObjPictType, docObjListType, docObjHeaderType, docObjContensType,
    docObjTableType;
extern FieldTypeRegistry binFieldType, deltaFieldType;

void RegisterDocFieldTypes() {
    // Naming the nodes keeps their files in the program (see RegisterFieldTypes).
    [[maybe_unused]] static const void* volatile named;
    for (const void* node : {static_cast<const void*>(&docTextFieldType),
                             static_cast<const void*>(&findDocTextFieldType),
                             static_cast<const void*>(&docObjTextType), static_cast<const void*>(&docObjPictType),
                             static_cast<const void*>(&docObjListType), static_cast<const void*>(&docObjHeaderType),
                             static_cast<const void*>(&docObjContensType), static_cast<const void*>(&docObjTableType),
                             static_cast<const void*>(&binFieldType), static_cast<const void*>(&deltaFieldType)})
        named = node;
    RegisterFormCache();
}

int RefreshTextObjects(TavrixFields& document, int mode) {
    if (mode != 1) return mode - 1;
    for (TavrixField* f = document.FindFieldOfType(kTextFieldType); f && f->TypeCode() == kTextFieldType;
         f = document.NextField(f)) {
        auto* text = dynamic_cast<DocTextField*>(f);
        if (!text || !text->IsStored()) continue;
        for (uint32_t i = 0; i < text->Count(); ++i) text->ObjectAt(i)->DropMarks(1);
    }
    return 0;
}

// ---- DocTextField ----

DocTextField::DocTextField(uint16_t fieldNumber) : TavrixField(fieldNumber), DocObjOwner(this) {}

DocTextField::~DocTextField() { DropObjects(); }

uint16_t DocTextField::TypeCode() const { return kTextFieldType; }

int DocTextField::IsModified() const {
    if (text.modified) return 1;
    for (DocObject* o : objects)
        if (o->IsModified()) return 1;
    return 0;
}

void DocTextField::SetModified(int value) {
    if (!value) text.modified = 0;
    DocObjOwner::SetModified(value);
}

void DocTextField::InsertObject(DocObject* object, int32_t index) {
    DropAttached();
    ReleaseColorCache();
    DocObjOwner::InsertObject(object, index);
}

void DocTextField::DeleteObjects(uint32_t start, uint32_t count) {
    DropAttached();
    ReleaseColorCache();
    DocObjOwner::DeleteObjects(start, count);
}

void DocTextField::Write(Stream& stream, DataBaseVolume* target) {
    if (!IsStored()) return;
    TavrixField::Write(stream, target);
    // The running text is rebuilt from the objects' own texts, in order.
    VirtualText rebuilt, objectPart;
    {
        CheckStoredCount(objects.Count());
        CompressText packed(objectPart);
        uint8_t count[2];
        byte_order::Put16(count, uint16_t(objects.Count()));
        packed.Write(count, 2);
        for (DocObject* o : objects) {
            uint8_t code[2];
            byte_order::Put16(code, o->TypeCode());
            packed.Write(code, 2);
            o->Save(packed, rebuilt);
        }
        packed.Finish();
    }
    {
        CompressText packed(stream);
        PutFieldU32(packed, rebuilt.Size());
        rebuilt.Seek(0);
        rebuilt.CopyTo(packed, rebuilt.Size());
        packed.Finish();
    }
    PutFieldU32(stream, objectPart.Size());
    objectPart.Seek(0);
    objectPart.CopyTo(stream, objectPart.Size());
}

const RtfColorTable& DocTextField::BuildColorCache() {
    if (!colorCache) {
        auto made = std::make_unique<RtfColorTable>();
        for (uint32_t i = 0; i < Count(); ++i) ObjectAt(i)->CollectColors(*made);
        colorCache = std::move(made);
    }
    return *colorCache;
}

void DocTextField::AddColor(uint8_t red, uint8_t green, uint8_t blue) {
    if (colorCache) colorCache->Add(red, green, blue);
}

void DocTextField::DropObjects() {
    ReleaseColorCache();
    // Released first: the text is about to be replaced as a whole.
    DropAttached();
    while (StringsUser* c = text.First()) c->Release();
    DeleteAll();
}

void DocTextField::Read(Stream& stream) {
    DropObjects();
    TavrixField::Read(stream);
    text.Load(stream);
    // The object part is copied out first, so that reading it can never run
    // into the fields after it.
    VirtualText objectPart;
    CopyBytes(stream, objectPart, GetFieldU32(stream));
    // The writer frames no end; one here lets a short object list end
    // quietly instead of as a read past the part.
    const uint8_t endHeader[kTextBlockHeaderSize] = {};
    objectPart.Write(endHeader, sizeof endHeader);
    objectPart.Seek(0);
    UnCompressText objectStream(objectPart);
    uint8_t count[2];
    objectStream.Read(count, 2, MustFill::Yes);
    ReadObjects(objectStream, byte_order::Get16(count));
}

void DocTextField::ReadObjects(Stream& objectStream, uint32_t count) {
    StringsUser* previous = nullptr;
    for (uint32_t i = 0; i < count; i++) {
        uint8_t code[2];
        if (objectStream.Read(code, 2, MustFill::No) < 2) break;
        std::unique_ptr<DocObject> object(CreateObject(byte_order::Get16(code)));
        object->Load(objectStream, previous);
        object->SetModified(0);
        DocObjOwner::InsertObject(object.get(), -1);
        object.release();
    }
    RepairLeadingBreaks();
    text.modified = 0;
}

void DocTextField::RepairLeadingBreaks() {
    // Texts that keep a line break ahead of every paragraph: each string
    // stands one byte further on than its stored length says.
    const uint32_t size = text.Size();
    if (!size) return;
    text.Seek(0);
    if (text.ReadByte() != 13) return;
    for (StringsUser* c = text.First(); c; c = c->Next())
        if (c->Length() && c->Start() + c->Length() >= size) return;
    uint32_t k = 1;
    for (StringsUser* c = text.First(); c; c = c->Next()) {
        if (c->Start() < size - k) {
            c->SetStart(c->Start() + k);
            k++;
        }
    }
}

void DocTextField::WriteObjectTable(Stream& objectStream, Stream& textStream) {
    PutFieldU32(objectStream, objects.Count());
    for (DocObject* o : objects) {
        uint8_t code[2];
        byte_order::Put16(code, o->TypeCode());
        objectStream.Write(code, 2);
        o->Save(objectStream, textStream);
    }
}

void DocTextField::ReadFromText(Stream& textStream, Stream& objectStream) {
    DropObjects();
    textStream.Seek(0);
    objectStream.Seek(0);
    text.Clear();
    CopyBytes(textStream, text, textStream.Size());
    ReadObjects(objectStream, GetFieldU32(objectStream));
}

void DocTextField::AddWordsToVolumeIndex(DataBaseVolume* volume, int /*add*/, DataBase* database) {
    TextIndexContext context{WordsPositionsOf(volume), database};
    if (context.words) IndexText(context, 0, 0);
}

void DocTextField::Attach(TavrixFields& set, int /*flag*/) { SetDocument(&set); }

void DocTextField::SetDocument(TavrixFields* document) {
    for (DocObject* o : objects) o->SetDocument(document);
}

uint32_t DocTextField::IndexText(TextIndexContext& context, int a, int b) {
    for (DocObject* o : objects) o->IndexText(context, a, b);
    return objects.Count();
}

int DocTextField::FindAnchor(const WordAnchor& anchor) {
    text.Seek(0);
    if (!text.FindHashedWords(anchor.hashes, text.Size(), CurrentLanguageInfo())) return 0;
    // Only the first match counts, even when it lies in unowned text.
    const uint32_t at = text.Tell();
    for (DocObject* o : objects)
        if (o->ContainsPosition(at)) return 1;
    return 0;
}

// ---- FindDocTextField ----

uint16_t FindDocTextField::TypeCode() const { return kTextFieldType; }

void FindDocTextField::Write(Stream&, DataBaseVolume*) { ThrowError(kErrInternal); }

void FindDocTextField::Read(Stream& stream) {
    TavrixField::Read(stream);
    StringsTextFromCompress stored;
    stored.Load(stream);
    text.Clear();
    stored.Seek(0);
    stored.CopyTo(text, stored.Size());
    text.Seek(0);
    text.modified = 0;
    _NullStream& skip = NullStream();
    CopyBytes(stream, skip, GetFieldU32(stream));
}

namespace {

// Moves the positions of a piece's words to their place in the whole text.
struct PieceSink {
    WordSink sink;
    void* user;
    int32_t start;
};

void ShiftWord(char* word, int32_t position, int kind, uint32_t number, void* user) {
    const PieceSink& piece = *static_cast<PieceSink*>(user);
    piece.sink(word, piece.start + position, kind, number, piece.user);
}

}  // namespace

void FindDocTextField::ForEachWord(WordSink sink, const LanguageSpecificInfo* language, int upcase,
                                   uint32_t* counter, int wordsOnly, void* user) {
    // The string splitter itself, so that the words are exactly the ones the
    // search compares with; marker bytes (0) end its strings, so the text
    // goes to it piece by piece between them.
    std::string bytes(text.Size(), '\0');
    text.Seek(0);
    if (!bytes.empty()) text.Read(bytes.data(), text.Size(), MustFill::Yes);
    uint32_t ownCounter = 0;
    if (!counter) counter = &ownCounter;
    for (size_t from = 0; from <= bytes.size();) {
        size_t to = bytes.find('\0', from);
        if (to == std::string::npos) to = bytes.size();
        if (to > from || from == 0) {
            PieceSink piece{sink, user, int32_t(from)};
            SplitWords(bytes.c_str() + from, &ShiftWord, language, upcase, counter, wordsOnly, &piece);
        }
        from = to + 1;
    }
}

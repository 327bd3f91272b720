// The document objects without text of their own: DocObjPict (pictures), DocObjList (embedded lists),
// DocObjHeader (headings) and DocObjContens (contents), with their stored forms.
#include "docmodel/DocObjPict.h"

#include <cstring>

#include "core/Error.h"
#include "core/PictureData.h"
#include "core/StreamInts.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/app/SearchHooks.h"
#include "database/documents/DocCaches.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/TermWeights.h"
#include "database/fields/WhereCond.h"
#include "docmodel/DocElements.h"
#include "docmodel/DocTextField.h"
#include "MarkerText.h"

// Holds the parts of a document that stand among its paragraphs without adding running text.
// Static registry entries tie each type code to its creator function. Save and Load of a class
// walk one binary stream in the same order, so a field added to one must be added to the other at
// the same place. LoadFromText fills an object from the numbers of a marker string instead.
// Pictures share their contents by reference count, while a list with kLinking set finds its
// documents by search when Build runs.
DocObjectRegistry docObjPictType(kDocObjPict, &CreateDocObjPict, DocObjectRegistry::DocumentList());
DocObjectRegistry docObjListType(kDocObjList, &CreateDocObjList, DocObjectRegistry::DocumentList());
DocObjectRegistry docObjHeaderType(kDocObjHeader, &CreateDocObjHeader, DocObjectRegistry::DocumentList());
DocObjectRegistry docObjContensType(kDocObjContens, &CreateDocObjContens, DocObjectRegistry::DocumentList());

DocObject* CreateDocObjPict(DocObjOwner* owner) { return new DocObjPict(owner); }
DocObject* CreateDocObjList(DocObjOwner* owner) { return new DocObjList(owner); }
DocObject* CreateDocObjHeader(DocObjOwner* owner) { return new DocObjHeader(owner); }
DocObject* CreateDocObjContens(DocObjOwner* owner) { return new DocObjContens(owner); }

namespace {

// Creates the copy through the receiving owner, fills it and only then inserts it. Until
// InsertObject returns, the copy belongs to the unique_ptr, so an exception in fill or in the
// insertion deletes it; after that the owner holds it and the returned pointer is only borrowed.
DocObject* InsertCopy(DocObjOwner& owner, int32_t index, uint16_t code, void (*fill)(DocObject&, const void*),
                      const void* from) {
    std::unique_ptr<DocObject> copy(owner.CreateObject(code));
    fill(*copy, from);
    owner.InsertObject(copy.get(), index);
    return copy.release();
}

}  // namespace

// ---- DocObjPict ----

DocObjPict::DocObjPict(DocObjOwner*) {}

// With deep set the PictureData is copy-constructed and the new one belongs to this object alone.
// Otherwise both objects point to the same PictureData and SetPicture adds a reference for this
// one.
DocObjPict::DocObjPict(const DocObjPict& other, int deep)
    : DocObject(), flags(other.flags), linkType(other.linkType), linkValue(other.linkValue), place(other.place) {
    if (!other.picture) return;
    if (deep) {
        picture = new (std::nothrow) PictureData(*other.picture);
        if (!picture) ThrowError(kErrNoMemory);
    } else {
        SetPicture(other.picture);
    }
}

DocObjPict::~DocObjPict() { SetPicture(nullptr); }

// Takes its own reference to contents; null drops the present picture, which is how the destructor
// lets go.
void DocObjPict::SetPicture(PictureData* contents) {
    // The new reference comes before the old one is released. If contents is already the current
    // picture with a count of 1, the count goes 1, 2, 1; the other order would reach 0 and free
    // the picture still to be used.
    if (contents) contents->AddRef();
    if (picture) picture->Release();
    picture = contents;
}

void DocObjPict::CopyValues(const DocObjPict& other) {
    flags = other.flags;
    linkType = other.linkType;
    linkValue = other.linkValue;
    place = other.place;
    SetPicture(other.picture);
}

// Keeps only the placements 1 and 2 and clears every other bit: 5 gives 1, 6 gives 2, while 3 and
// 4 both give 0.
void DocObjPict::SetFlags(uint16_t value) {
    const uint16_t placement = value & 3;
    flags = placement == 1 || placement == 2 ? placement : 0;
}

void DocObjPict::Save(Stream& objects, Stream&) {
    if (picture) picture->SetState(0);
    const uint16_t format = picture ? picture->extra : 0;
    // kLinkFollows is worked out afresh from linkType, because Load reads a link block exactly
    // when this bit is set. A stale bit would make it take picture bytes for a link.
    uint16_t stored = uint16_t(flags & ~kLinkFollows);
    if (linkType) stored |= kLinkFollows;
    // The kFormatBit of the picture's format word travels in the flags word and is masked out of
    // the format word; Load puts it back.
    if (format & kFormatBit) stored |= kFormatBit;
    WriteU16(objects, picture ? picture->width : 0);
    WriteU16(objects, picture ? picture->height : 0);
    WriteU16(objects, stored);
    WriteU16(objects, uint16_t(format & ~kFormatBit));
    WriteU32(objects, picture ? picture->size : 0);
    if (linkType) {
        WriteU16(objects, 1);
        WriteU16(objects, linkType);
        if ((linkType & 0xFF) == kPictLinkPlace) {
            place.Write(objects);
        } else {
            WriteU32(objects, linkValue);
        }
        // Load reads these two words and drops them, but it counts on their being there before the
        // picture bytes.
        WriteU16(objects, 1);
        WriteU16(objects, 1);
    }
    if (picture) picture->Write(objects);
}

void DocObjPict::Load(Stream& objects, StringsUser*&) {
    SetPicture(nullptr);
    const uint16_t width = ReadU16(objects);
    const uint16_t height = ReadU16(objects);
    const uint16_t stored = ReadU16(objects);
    uint16_t format = ReadU16(objects);
    const uint32_t size = ReadU32(objects);
    if (stored & kFormatBit) format |= kFormatBit;
    flags = uint16_t(stored & ~(kLinkFollows | kFormatBit));
    linkType = 0;
    linkValue = 0;
    place = PositionAnchor{};
    if (stored & kLinkFollows) {
        ReadU16(objects);
        linkType = ReadU16(objects);
        if ((linkType & 0xFF) == kPictLinkPlace) {
            place.Read(objects);
        } else {
            linkValue = ReadU32(objects);
        }
        ReadU16(objects);
        ReadU16(objects);
    }
    // Contents are created even for a stored size of 0, so a picture saved without contents comes
    // back with an empty PictureData rather than null.
    auto* contents = new (std::nothrow) PictureData;
    if (!contents) ThrowError(kErrNoMemory);
    contents->width = width;
    contents->height = height;
    contents->extra = format;
    contents->size = size;
    contents->inMemory = size <= PictureData::kMemoryLimit;
    try {
        contents->Read(objects);
    } catch (...) {
        contents->Release();
        throw;
    }
    // No AddRef here: the reference that comes with the new object passes to this member.
    // SetPicture(nullptr) above has already released the old one.
    picture = contents;
    modified = 0;
}

uint32_t DocObjPict::ExportSize(int format) { return format == 1 && picture ? 2 * picture->size : 0; }

DocObject* DocObjPict::CopyTo(DocObjOwner& owner, int32_t index) {
    return InsertCopy(
        owner, index, kDocObjPict,
        [](DocObject& copy, const void* from) {
            static_cast<DocObjPict&>(copy).CopyValues(*static_cast<const DocObjPict*>(from));
        },
        this);
}

// ---- DocObjList ----

DocObjList::DocObjList(DocObjOwner*) {}

DocObjList::~DocObjList() = default;

// The list owns what it is given and deletes the value it had before; null just removes it. The
// same holds for scope and weights.
void DocObjList::SetTemplate(Template* value) { card.reset(value); }
void DocObjList::SetScope(WhereCond* value) { scope.reset(value); }
void DocObjList::SetWeights(TermWeights* value) { weights.reset(value); }

// Clearing the documents matters as much as the new values: Build searches for a linking list only
// while the set is empty.
void DocObjList::SetQuery(uint16_t newArea, uint16_t newLinkField, uint16_t newFlags) {
    documents.Clear();
    area = newArea;
    linkField = newLinkField;
    flags = newFlags;
    modified = 1;
}

int DocObjList::SetSortFields(const ShortArray& fields) {
    sortFields.Assign(fields);
    return 1;
}

void DocObjList::Save(Stream& objects, Stream&) {
    // Weights are announced in flags, scope and card in the parts word below, where both together
    // give 3. The bit is brought in line with the member first, since Load relies on it alone.
    if (weights) flags |= kHasWeights;
    else flags &= uint16_t(~kHasWeights);
    WriteU16(objects, flags);
    WriteU16(objects, area);
    if (flags & kLinking) {
        WriteU16(objects, linkField);
    } else {
        documents.WriteToStream(objects);
    }
    WriteU16(objects, uint16_t((scope ? 2 : 0) | (card ? 1 : 0)));
    if (scope) {
        WriteU32(objects, scope->Count());
        // The entries go out as they lie in memory, so a change to the layout of condSel changes
        // the stored form too.
        if (scope->Count()) objects.Write(scope->Data(), scope->Count() * sizeof(condSel));
    }
    if (card) card->ToStream(objects, 0);
    if (weights) {
        WriteU32(objects, weights->Count());
        if (weights->Count()) objects.Write(weights->Data(), weights->Count() * sizeof(TermWeight));
    }
}

void DocObjList::Load(Stream& objects, StringsUser*&) {
    flags = ReadU16(objects);
    area = ReadU16(objects);
    if (flags & kLinking) {
        linkField = ReadU16(objects);
    } else {
        documents.ReadFromStream(objects);
    }
    const uint16_t parts = ReadU16(objects);
    if (parts & 2) {
        if (scope) ThrowError(kErrCorrupted, 25);
        auto entries = std::make_unique<WhereCond>();
        // Entry by entry: a damaged count ends at the stream's end or the
        // array's limit, never in one huge allocation.
        for (uint32_t n = ReadU32(objects); n; n--) {
            condSel entry;
            objects.Read(&entry, sizeof entry, MustFill::Yes);
            entries->Append(entry);
        }
        scope = std::move(entries);
    }
    if (parts & 1) {
        if (card) ThrowError(kErrCorrupted, 26);
        auto read = std::make_unique<Template>();
        read->ReadFrom(objects);
        card = std::move(read);
    }
    if (flags & kHasWeights) {
        auto read = std::make_unique<TermWeights>();
        for (uint32_t n = ReadU32(objects); n; n--) {
            TermWeight pair;
            objects.Read(&pair, sizeof pair, MustFill::Yes);
            const uint32_t at = read->Count();
            read->Grow(1);
            (*read)[at] = pair;
        }
        weights = std::move(read);
    }
    modified = 0;
}

int DocObjList::IsEmpty(DataBase* database) {
    if (database) Build(*database);
    return documents.Count() == 0;
}

void DocObjList::Build(DataBase& database) {
    // A list with fixed documents, or one already searched, is only cut down to the documents that
    // still exist.
    if (!(flags & kLinking) || documents.Count() != 0) {
        DocArray existing;
        database.SelectExistingDocuments(existing, documents);
        documents.Assign(existing);
        return;
    }
    HashDocArray* cache = database.DocumentSets();
    // Holds the cache busy until Build returns, on the early return with a cached set as well as
    // through a search and its Store.
    std::unique_ptr<HashDocArray::BusyScope> busy;
    if (cache) busy = std::make_unique<HashDocArray::BusyScope>(*cache);
    if (linkTarget && cache) {
        if (const DocArray* cached = cache->Find(area, linkField, linkTarget, secondTarget, database)) {
            documents.Assign(*cached);
            return;
        }
    }
    Template search(area);
    if (flags != kAnyTarget && linkTarget) {
        auto condition = std::make_unique<LinkCondition>(linkField);
        condition->Targets().Insert(flags == kLinking ? 0xFFFFFFFF : linkTarget);
        // AddField takes over the condition. The unique_ptr lets go only after the call, so that
        // an exception inside it does not leak the condition.
        search.AddField(condition.get());
        condition.release();
    }
    if (secondTarget && database.Structure()) {
        DefFields* fields = database.Structure()->FindByNumber(area);
        // The second target is used only if field 2 of this area exists and is a link field;
        // otherwise the search runs without it.
        DefNumField* second = fields ? fields->FindByNumber(2) : nullptr;
        if (second && second->type == kLinkFieldType) {
            auto condition = std::make_unique<LinkCondition>(2);
            condition->Targets().Insert(secondTarget);
            search.AddField(condition.get());
            condition.release();
        }
    }
    search.SearchByTemplate(documents, &database, nullptr, nullptr, nullptr);
    if (linkTarget && cache) cache->Store(area, linkField, linkTarget, secondTarget, documents, database);
}

DocObject* DocObjList::CopyTo(DocObjOwner& owner, int32_t index) {
    std::unique_ptr<DocObject> object(owner.CreateObject(kDocObjList));
    auto& copy = static_cast<DocObjList&>(*object);
    copy.SetQuery(area, linkField, flags);
    if (card) copy.card = std::make_unique<Template>(*card);
    if (scope) copy.scope = std::make_unique<WhereCond>(*scope);
    if (weights) copy.weights = std::make_unique<TermWeights>(*weights);
    owner.InsertObject(object.get(), index);
    return object.release();
}

// ---- DocObjHeader ----

DocObjHeader::DocObjHeader(DocObjOwner*) {}

// Null gives an empty name, and a text of kMaxName characters or more is cut to kMaxName - 1 to
// leave room for the final zero.
void DocObjHeader::SetName(const char* text) {
    size_t n = text ? strlen(text) : 0;
    if (n >= kMaxName) n = kMaxName - 1;
    if (n) memcpy(name, text, n);
    name[n] = 0;
}

void DocObjHeader::Save(Stream& objects, Stream&) {
    const uint16_t n = uint16_t(strlen(name));
    WriteU16(objects, n);
    objects.Write(name, n);
}

void DocObjHeader::Load(Stream& objects, StringsUser*&) {
    const uint16_t stored = ReadU16(objects);
    const uint32_t n = stored > kMaxName ? kMaxName : stored;
    objects.Read(name, n, MustFill::Yes);
    name[n] = 0;
    // The rest of a longer name belongs to this object, not to the next.
    char skipped[256];
    for (uint32_t rest = stored - n; rest;) {
        const uint32_t take = rest < sizeof skipped ? rest : uint32_t(sizeof skipped);
        objects.Read(skipped, take, MustFill::Yes);
        rest -= take;
    }
    modified = 0;
}

DocObject* DocObjHeader::CopyTo(DocObjOwner& owner, int32_t index) {
    return InsertCopy(
        owner, index, kDocObjHeader,
        [](DocObject& copy, const void* from) {
            static_cast<DocObjHeader&>(copy).SetName(static_cast<const DocObjHeader*>(from)->Name());
        },
        this);
}

// ---- DocObjContens ----

DocObjContens::DocObjContens(DocObjOwner*) {}

// Empty means no heading among the direct objects of the document's text fields; headings inside
// tables are not looked for. Without a document the answer is 1 as well.
int DocObjContens::IsEmpty(DataBase*) {
    if (!document) return 1;
    for (TavrixField* f = document->FirstField(); f; f = document->NextField(f)) {
        auto* field = f->TypeCode() == kTextFieldType ? dynamic_cast<DocTextField*>(f) : nullptr;
        if (!field) continue;
        for (uint32_t i = 0; i < field->Count(); i++)
            if (field->ObjectAt(i)->TypeCode() == kDocObjHeader) return 0;
    }
    return 1;
}

// ---- RTF reading ----

Stream* DocObjPict::LoadFromText(const char* markerText) {
    const uint16_t width = uint16_t(marker_text::Number(markerText));
    const uint16_t height = uint16_t(marker_text::Number(markerText));
    SetFlags(uint16_t(marker_text::Number(markerText)));
    const uint16_t kind = uint16_t(marker_text::Number(markerText));
    const std::vector<uint8_t> bytes = marker_text::Bytes(markerText);
    auto* contents = new (std::nothrow) PictureData;
    if (!contents) ThrowError(kErrNoMemory);
    contents->width = width;
    contents->height = height;
    contents->extra = kind;
    try {
        contents->SetBits(bytes.data(), uint32_t(bytes.size()));
    } catch (...) {
        contents->Release();
        throw;
    }
    // SetPicture adds a reference of its own, so the one from new is given back right after.
    SetPicture(contents);
    contents->Release();
    return nullptr;
}

Stream* DocObjList::LoadFromText(const char* markerText) {
    flags = uint16_t(marker_text::Number(markerText) & ~kHasWeights);
    area = uint16_t(marker_text::Number(markerText));
    if (flags & kLinking) {
        linkTarget = marker_text::Number(markerText);
    } else {
        // A count larger than the numbers given ends with the text.
        for (uint32_t n = marker_text::Number(markerText); n && marker_text::More(markerText); --n)
            documents.Insert(marker_text::Number(markerText));
    }
    const std::vector<uint8_t> block = marker_text::Bytes(markerText);
    // The first two bytes are a switch: both zero means no card, otherwise the template starts at
    // byte 2.
    if (block.size() >= 2 && (block[0] | block[1])) {
        VirtualText stored;
        stored.Write(block.data() + 2, uint32_t(block.size() - 2));
        stored.Seek(0);
        auto read = std::make_unique<Template>();
        read->ReadFrom(stored);
        card = std::move(read);
    }
    modified = 1;
    return nullptr;
}

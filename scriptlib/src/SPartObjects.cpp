// The picture and embedded-list part objects for scripts: SPictObj and SListObj.
#include "SPartObjects.h"

#include <cstring>
#include <memory>

#include "PartValues.h"
#include "STextObj.h"
#include "ScriptValues.h"
#include "core/PictureData.h"
#include "database/documents/Doc.h"
#include "database/fields/TermWeights.h"
#include "docmodel/DocObjPict.h"
#include "script/ImageObj.h"
#include "scriptlib/DocList.h"
#include "scriptlib/DocVal.h"
#include "scriptlib/STextField.h"
#include "search/SearchObjects.h"

// Lets scripts read and change the pictures and embedded lists of a text. Picture and List look
// the part up at each access and give null once it is gone or has another type; SetMember then
// throws, while the method calls return undefined. Changes made by scripts end with SetModified(1)
// on the part. The list functions copy between an embedded list and a separate "List" object, in
// both directions.
ClassPtr PictureObjectClass("PictureObject", nullptr);
ClassPtr ListObjectClass("ListObject", nullptr);

namespace {

using namespace part_values;

// FindMember adds a name's position, counted from 1, to kIdFirstOwn - 1, so the first name gets
// kIdFirstOwn itself. The order here has to match the order of the ids, and the same holds for
// kListNames.
const char kPictureNames[] = "Format\0Link\0Image\0SetLink\0DeleteLink\0";
const char kListNames[] = "Add\0List\0Area\0Mode\0SetOrder\0";

constexpr uint16_t kPlainLink = 0x3003, kPlaceLink = 0x3005;

// The "Marker" of a picture's link.
void PictureLink(const DocObjPict& picture, Val& out) {
    auto* marker = new Vars(MarkerClass.GetClass());
    TakeObject(out, marker);
    SetIntVar(*marker, "Offs", 0);
    // The kind of link is in the low byte, so 0x3005 is compared as 5. The kind also decides which
    // member holds the target document.
    const bool place = uint8_t(picture.linkType) == kPictLinkPlace;
    SetIntVar(*marker, "Link", int32_t(place ? picture.place.document : picture.linkValue));
    SetIntVar(*marker, "length", 0);
    // A plain link has no anchor, so its marker goes without a Context.
    if (!place) return;
    Val codes;
    codes.SetString(AnchorCodes(picture.place.anchor).c_str());
    SetVar(*marker, "Context", codes);
}

}  // namespace

// ---- "PictureObject"

SPictObj::SPictObj(STextField& field, DocObject& part, DocObjOwner& owner)
    : SObj(field, part, owner, PictureObjectClass.GetClass()) {}

DocObjPict* SPictObj::Picture() const {
    DocObject* part = Part();
    // The type code is tested before the cast, because static_cast itself checks nothing.
    return part && part->TypeCode() == kDocObjPict ? static_cast<DocObjPict*>(part) : nullptr;
}

int32_t SPictObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kPictureNames, name)) return kIdFirstOwn - 1 + pos;
    return SObj::FindMember(name, create);
}

void SPictObj::GetMember(int32_t id, Val& out) {
    DocObjPict* picture = Picture();
    // The shared names go to SObj, as do this class's own names when the picture is gone.
    if (id < kIdFirstOwn || !picture) {
        SObj::GetMember(id, out);
        return;
    }
    out.Clear();
    switch (id) {
    case kIdFormat:
        out.SetInt(picture->flags & 3);
        return;
    case kIdLink:
        // A linkType of 0 means no link and leaves the value undefined, which is why DeleteLink
        // needs to clear nothing else.
        if (picture->linkType) PictureLink(*picture, out);
        return;
    case kIdImage:
        if (PictureData* data = picture->Picture()) TakeObject(out, new ImageObj(data));
        return;
    default:
        return;
    }
}

void SPictObj::SetMember(int32_t id, const Val& value, Executor&) {
    DocObjPict* picture = Picture();
    if (!picture || (id != kIdFormat && id != kIdImage)) ThrowError(kErrUnknownMethod);
    if (id == kIdFormat) {
        if (value.Tag() != kTagInt) ThrowError(kErrCannotCast);
        // Two bits are kept, so 6 is stored as 2.
        picture->SetFlags(uint16_t(value.Int() & 3));
    } else {
        picture->SetPicture(&ObjectOf<ImageObj>(value).Contents());
    }
    picture->SetModified(1);
}

void SPictObj::CallMethod(int32_t id, Executor& ex) {
    DocObjPict* picture = Picture();
    if (id != kIdSetLink && id != kIdDeleteLink) {
        SObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    // With the picture gone both calls do nothing and return undefined, where SetMember would
    // throw.
    if (picture && id == kIdSetLink) {
        const int32_t target = args.GetInt(0);
        // A context that is absent, undefined or 0 makes a plain link to the document; another
        // number makes a link to a place in it.
        const int32_t context = args.Count() > 1 && !args.Get(1).IsUndefined() ? args.GetInt(1) : 0;
        if (context == 0) {
            picture->linkType = kPlainLink;
            picture->linkValue = uint32_t(target);
        } else {
            picture->linkType = kPlaceLink;
            // Reset first, so that nothing of an earlier place remains. The context becomes the
            // first word of the anchor and the other words stay empty, so reading Context gives
            // back a single code.
            picture->place = PositionAnchor{};
            picture->place.document = uint32_t(target);
            picture->place.anchor.Clear();
            picture->place.anchor.hashes[0] = uint32_t(context);
        }
        picture->SetModified(1);
    } else if (picture) {
        picture->linkType = 0;
        picture->SetModified(1);
    }
    ReturnValue(ex, Val());
}

// ---- "ListObject"

SListObj::SListObj(STextField& field, DocObject& part, DocObjOwner& owner)
    : SObj(field, part, owner, ListObjectClass.GetClass()) {}

DocObjList* SListObj::List() const {
    DocObject* part = Part();
    return part && part->TypeCode() == kDocObjList ? static_cast<DocObjList*>(part) : nullptr;
}

int32_t SListObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kListNames, name)) return kIdFirstOwn - 1 + pos;
    return SObj::FindMember(name, create);
}

namespace {

// A new "List" of the embedded list's documents and order, over the
// document's database; undefined without a document.
void ListValue(DocObjList& list, STextField& field, Val& out) {
    out.Clear();
    Doc* document = field.Document() ? field.Document()->Document() : nullptr;
    DataBase* database = document ? document->Database() : nullptr;
    if (!database) return;
    // Built before anything is copied, because the area, documents and weights below are read from
    // the built list.
    list.Build(*database);
    // The new List gets weights of its own, so it shares none with the part.
    TermWeights* weights = list.Weights() ? new TermWeights(*list.Weights()) : nullptr;
    auto* result = new DocList(list.Area(), database, &list.Documents(), weights);
    TakeObject(out, result);
    result->Order().Assign(list.SortFields());
}

// The list takes a "List"'s query, documents, weights and order.
void TakeList(DocObjList& list, DocList& from) {
    // The query is set before the documents are assigned, since setting it can disturb them; the
    // Area branch of SetMember keeps a copy around the same call.
    list.SetQuery(from.Area(), 0, 0);
    list.Documents() = from.Docs();
    list.SetTemplate(from.BuildTemplate().release());
    // The source list keeps its weights and the part gets a copy, or null when there are none.
    list.SetWeights(from.Weights() ? new TermWeights(*from.Weights()) : nullptr);
    list.SetSortFields(from.Order());
}

}  // namespace

void SListObj::GetMember(int32_t id, Val& out) {
    DocObjList* list = List();
    if (id < kIdFirstOwn || !list) {
        SObj::GetMember(id, out);
        return;
    }
    out.Clear();
    switch (id) {
    case kIdList:
        ListValue(*list, TextField(), out);
        return;
    case kIdArea:
        out.SetInt(list->Area());
        return;
    case kIdMode:
        out.SetInt(list->Flags());
        return;
    default:
        return;
    }
}

void SListObj::SetMember(int32_t id, const Val& value, Executor&) {
    DocObjList* list = List();
    if (!list) ThrowError(kErrUnknownMethod);
    if (id == kIdList) {
        TakeList(*list, ObjectOf<DocList>(value));
    } else if (id == kIdArea) {
        if (value.Tag() != kTagInt) ThrowError(kErrCannotCast);
        // The area alone changes: the documents stay.
        DocArray kept(list->Documents());
        // The link field and flags are passed back as they were. The area is cut to 16 bits, so
        // 65537 would become 1.
        list->SetQuery(uint16_t(value.Int()), list->LinkField(), list->Flags());
        list->Documents() = kept;
    } else {
        // Other names, Mode among them, are ignored without an error, and the part is not marked
        // as modified.
        return;
    }
    list->SetModified(1);
}

void SListObj::CallMethod(int32_t id, Executor& ex) {
    DocObjList* list = List();
    if (id != kIdAdd && id != kIdList && id != kIdSetOrder) {
        SObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    if (!list) {
        ReturnValue(ex, Val());
        return;
    }
    // List works both as a member and as a call; either way ListValue makes a new object.
    if (id == kIdList) {
        Val result;
        ListValue(*list, TextField(), result);
        ReturnValue(ex, result);
        return;
    }
    if (id == kIdAdd) {
        bool added = true;
        const Val& x = args.Count() > 0 ? args.Get(0) : Val();
        // An object must be a List, and its documents are merged in; the result is then true even
        // if they were all present already. A number is inserted alone, and the result tells
        // whether Insert accepted it.
        if (x.Tag() == kTagObject) list->Documents().Union(ObjectOf<DocList>(x).Docs());
        else added = list->Documents().Insert(uint32_t(args.GetInt(0))) != 0;
        list->SetModified(1);
        ReturnBool(ex, added);
        return;
    }
    // Stays empty when the argument is absent or undefined, and the part is then given an empty
    // order. An array supplies one key per element, and a single number makes an order of one key.
    ShortArray order;
    const Val& given = args.Count() > 0 ? args.Get(0) : Val();
    if (given.Tag() == kTagObject) {
        auto& array = ObjectOf<ArrObj>(given);
        for (uint32_t i = 0; i < array.Count(); ++i) {
            int32_t key = 0;
            // Thrown before SetSortFields is reached, so a bad element leaves the part's order as
            // it was.
            if (!array.At(i).GetInt(key)) ThrowError(kErrCannotCast);
            // Keys are kept in 16 bits, so -1 is stored as 65535.
            order.Append(uint16_t(key));
        }
    } else if (!given.IsUndefined()) {
        order.Append(uint16_t(args.GetInt(0)));
    }
    list->SetSortFields(order);
    list->SetModified(1);
    ReturnValue(ex, Val());
}

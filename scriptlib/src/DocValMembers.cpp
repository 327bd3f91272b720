// The members of "Document" and "UserDoc".
#include <cstdio>
#include <cstring>
#include <memory>

#include "DocValParts.h"
#include "ScriptValues.h"
#include "core/Crc16.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/StringField.h"
#include "docmodel/DeltaField.h"
#include "docmodel/DocTextField.h"
#include "docmodel/FieldFonts.h"
#include "scriptlib/DataBaseObj.h"
#include "scriptlib/DocVal.h"
#include "scriptlib/SField.h"
#include "scriptlib/STextField.h"

namespace {

// The order must match the enum below, because a name's position becomes its member number: "Attr"
// is fourth, so it gets kAttr, 4, and the id kMemberBase + 4. A new name goes at the end of both.
const char kDocNames[] =
    "Name\0Area\0Execute\0Attr\0Next\0Lock\0Unlock\0Write\0Locked\0NewField\0DeleteField\0Delete\0Ver\0Volume\0"
    "NumDoc\0TestRead\0AddDeltaField\0RemoveDeltaField\0SaveTo\0inOperUpd\0TextLength\0AddDeltaFieldForRemove\0"
    "Compile\0UpdateFlag\0ThereIsFontAttrs\0CreateDeltaField\0";

enum : uint32_t {
    kName = 1,
    kArea,
    kExecute,
    kAttr,
    kNext,
    kLock,
    kUnlock,
    kWrite,
    kLocked,
    kNewField,
    kDeleteField,
    kDelete,
    kVer,
    kVolume,
    kNumDoc,
    kTestRead,
    kAddDeltaField,
    kRemoveDeltaField,
    kSaveTo,
    kInOperUpd,
    kTextLength,
    kAddDeltaFieldForRemove,
    kCompile,
    kUpdateFlag,
    kThereIsFontAttrs,
    kCreateDeltaField,
    // This must name the last entry, or MemberOf rejects the ids of those after it.
    kMemberCount = kCreateDeltaField,
};

constexpr uint16_t kDeltaFieldNumber = 1025;
// TextLength leaves out text fields numbered from here up.
constexpr uint16_t kOwnTextLimit = 0xF000;

// The member number of an id, 0 for ids outside the list.
uint32_t MemberOf(int32_t id) {
    // For ids below the base the subtraction wraps round to a large number, which is why the next
    // line also compares the id itself. With 26 members, kMemberBase + 26 gives 26, while
    // kMemberBase and kMemberBase + 27 both give 0.
    const uint32_t n = uint32_t(id) - DocVal::kMemberBase;
    return uint32_t(id) > DocVal::kMemberBase && n <= kMemberCount ? n : 0;
}

// The returned object, undefined for null.
void ReturnMaybe(Executor& ex, ValObj* obj) {
    if (obj)
        ReturnObject(ex, obj);
    else
        ReturnValue(ex, Val::Undefined());
}

// The type of attribute n in the structure of the document's area; 0 when
// the area or the attribute is unknown.
uint16_t AttributeType(const Doc& document, uint16_t n) {
    // Each step passes a null on, so a document without a database or structure ends as type 0
    // like an unknown attribute.
    DataBase* database = document.Database();
    DefAreasRef structure(database ? database->Structure() : nullptr);
    DefFields* area = structure.Get() ? structure->FindByNumber(document.Area()) : nullptr;
    DefNumField* attribute = area ? area->FindByNumber(n) : nullptr;
    return attribute ? attribute->type : 0;
}

// The field a field object stands for, null when the value is none or its
// field is gone.
TavrixField* FieldArgument(const Val& value) {
    // Text fields have an object class of their own that FieldObjectOf does not cover, so they are
    // tried separately. FieldAlive is asked first because the text object can outlast its field.
    if (SField* field = FieldObjectOf(value)) return field->Field();
    if (auto* text = value.Tag() == kTagObject ? dynamic_cast<STextField*>(value.Object()) : nullptr)
        return text->FieldAlive() ? &text->Field() : nullptr;
    ThrowError(kErrCannotCast);
}

// Fields with the same type and number form a run. The loops over NextField stop at the first
// field that differs, so they count on such fields standing next to each other in the document.
bool SameKey(const TavrixField* a, const TavrixField* b) {
    return a->TypeCode() == b->TypeCode() && a->FieldNumber() == b->FieldNumber();
}

// The document's delta field, made when it has none.
DeltaField& DeltaOf(Doc& document) {
    if (auto* delta = dynamic_cast<DeltaField*>(document.FindField(kDeltaFieldType, kDeltaFieldNumber))) return *delta;
    // The unique_ptr keeps the field until AddField has returned, so a throw there frees it; after
    // that the document has it and release gives it up.
    auto delta = std::make_unique<DeltaField>(document, 1);
    delta->SetFieldNumber(kDeltaFieldNumber);
    document.AddField(delta.get());
    return *delta.release();
}

}  // namespace

// The members, with access to the object's holder.
struct DocMembers {
    // Code 0 returns the first name. Any other code picks the name whose displayed text has that
    // CRC. An empty value means that no name matched or there is no document.
    static Val Name(DocVal& self, uint16_t code) {
        Val out;
        Doc* document = self.Document();
        if (!document) return out;
        for (TavrixField* f = document->FindField(kStringFieldType, kNameField); f && f->FieldNumber() == kNameField &&
                                                                                f->TypeCode() == kStringFieldType;
             f = document->NextField(f)) {
            auto* name = static_cast<StringField*>(f);
            if (code != 0) {
                char buffer[kFieldDisplaySize] = {};
                const char* shown = f->DisplayText(document->Database(), buffer, 0);
                uint16_t crc = shown ? Crc16(shown, uint32_t(strlen(shown))) : 0;
                // 0 is taken as "no code", so a name whose CRC comes out as 0, or that has no
                // displayed text, goes under 1 and can still be asked for.
                if (crc == 0) crc = 1;
                if (crc != code) continue;
            }
            // A name field without text gives an empty string, which keeps it apart from the empty
            // value for no match.
            out.SetString(name->Text() ? name->Text() : "");
            return out;
        }
        return out;
    }

    // Looks for the next field with from's type and number that yields an object. Attr starts with
    // the field itself, Next with the one after it. If three date fields numbered 7 hold 0, 0 and
    // a real date, Attr with skipEmpty returns the third.
    static ValObj* FirstObject(DocVal& self, TavrixField* from, bool skipEmpty, bool includeFrom) {
        Doc& document = self.Need();
        const TavrixField* key = from;
        for (TavrixField* f = includeFrom ? from : document.NextField(from); f && SameKey(f, key);
             f = document.NextField(f))
            if (ValObj* obj = self.MakeFieldObject(f, skipEmpty)) return obj;
        return nullptr;
    }

    // The arguments are the attribute number, whether to pass over empty fields (yes if left out)
    // and the field type. Without a type it is looked up in the structure of the document's area.
    static void Attr(DocVal& self, Executor& ex) {
        NativeArgs args(ex);
        const uint16_t n = args.Count() > 0 ? uint16_t(args.GetInt(0)) : 0;
        const bool skipEmpty = args.Count() > 1 ? args.GetBool(1) != 0 : true;
        uint16_t type = 0;
        if (args.Count() > 2 && !args.Get(2).IsUndefined())
            type = uint16_t(args.GetInt(2));
        else
            type = AttributeType(self.Need(), n);
        // A short read may not have brought in fields of these types, so the document is completed
        // first. This has to come before FindField, because EnsureComplete can put another Doc in
        // place and a field found earlier would belong to the old one.
        if (type == kTextFieldType || type == kArrayFieldType || type == kBinFieldType) self.EnsureComplete();
        // The form link is found even if the area's structure does not list it.
        if (type == 0 && n == kFormLinkField) type = kLinkFieldType;
        TavrixField* first = type ? self.Need().FindField(type, n) : nullptr;
        ReturnMaybe(ex, first ? FirstObject(self, first, skipEmpty, true) : nullptr);
    }

    static void Next(DocVal& self, Executor& ex) {
        NativeArgs args(ex);
        // A field object whose field is gone gives null, and the script gets undefined as it does
        // at the end of the run.
        TavrixField* field = FieldArgument(args.Get(0));
        int32_t skip = 1;
        if (args.Count() > 1) args.Get(1).GetBool(skip);
        ReturnMaybe(ex, field ? FirstObject(self, field, skip != 0, false) : nullptr);
    }

    static DataBaseVolume* VolumeArgument(const NativeArgs& args, uint32_t i) {
        if (i >= args.Count() || args.Get(i).IsUndefined()) return nullptr;
        return ObjectOf<VolumeObj>(args.Get(i)).Volume();
    }

    // Adds a field and returns its object, set to the second argument if there is one. The type
    // comes from the third argument, else from the form link's fixed type, else from the
    // structure.
    static void NewField(DocVal& self, Executor& ex) {
        NativeArgs args(ex);
        self.CheckModifiable();
        Doc& document = self.Need();
        const uint16_t n = uint16_t(args.GetInt(0));
        uint16_t type;
        if (args.Count() > 2 && !args.Get(2).IsUndefined())
            type = uint16_t(args.GetInt(2));
        else if (n == kFormLinkField)
            type = kLinkFieldType;
        else
            type = AttributeType(document, n);
        // This relies on the field type constants running without other uses from kDateFieldType
        // to kBinFieldType. Types outside that range are refused before anything is created.
        if (type < kDateFieldType || type > kBinFieldType) ThrowError(kErrCannotCast);
        std::unique_ptr<TavrixField> field(document.CreateField(type));
        field->SetFieldNumber(n);
        if (type == kStringFieldType || type == kNumberFieldType) field->SetText("");
        // Until the document has taken the field, the unique_ptr would free it on a throw.
        document.AddField(field.get());
        TavrixField* added = field.release();
        Val result;
        // Empty fields must not be skipped here: a new date of 0 would give null, and the next
        // line needs an object.
        TakeObject(result, self.MakeFieldObject(added, false));
        // The value goes through the field object's own member, so each kind of field object
        // converts it in its own way.
        if (args.Count() > 1) result.Object()->SetMember(SField::kIdValue, args.Get(1), ex);
        ReturnValue(ex, result);
    }

    // Adds up the text sizes of the document's own text fields. With 40 characters in field 100
    // and 10 in field 0xF001, the result is 40, since the second number is not below
    // kOwnTextLimit. The walk ends at the first field that is not text.
    static int32_t TextLength(Doc& document) {
        int32_t length = 0;
        for (TavrixField* f = document.FindFieldOfType(kTextFieldType); f && f->TypeCode() == kTextFieldType;
             f = document.NextField(f))
            if (auto* text = dynamic_cast<DocTextField*>(f); text && f->FieldNumber() < kOwnTextLimit)
                length += int32_t(text->Text().Size());
        return length;
    }

    // Runs one method. The cases that pass ex on to a Doc function do so before any NativeArgs is
    // made, so that function takes the arguments itself.
    static void Call(DocVal& self, uint32_t member, Executor& ex) {
        switch (member) {
        case kName: {
            NativeArgs args(ex);
            const uint16_t code = args.Count() > 0 && !args.Get(0).IsUndefined() ? uint16_t(args.GetInt(0)) : 0;
            ReturnValue(ex, Name(self, code));
            return;
        }
        case kExecute:
            DocExecute(self, ex);
            return;
        case kAttr:
            Attr(self, ex);
            return;
        case kNext:
            Next(self, ex);
            return;
        case kLock: {
            NativeArgs args(ex);
            DataBaseVolume* volume = VolumeArgument(args, 0);
            // A second Lock changes nothing and still returns true; its volume is then not used.
            if (!self.Need().SaveBegun()) {
                // The document must be completed before the save begins, because EnsureComplete
                // does nothing afterwards and a partly read document would go into the save.
                self.EnsureComplete();
                self.LockForWrite(volume);
            }
            ReturnBool(ex, true);
            return;
        }
        case kUnlock: {
            NativeArgs args(ex);
            // Unlock without a begun save does nothing and also returns true.
            if (self.Need().SaveBegun()) self.Need().EndSave();
            ReturnBool(ex, true);
            return;
        }
        case kWrite:
            DocWrite(self, ex);
            return;
        case kNewField:
            NewField(self, ex);
            return;
        case kDeleteField: {
            NativeArgs args(ex);
            // The argument is checked before the document's state, so a value that is no field
            // gives kErrCannotCast even on an unlocked document. A field already gone counts as
            // deleted.
            TavrixField* field = FieldArgument(args.Get(0));
            self.CheckModifiable();
            if (field) self.Need().RemoveField(field);
            ReturnBool(ex, true);
            return;
        }
        case kDelete:
            DocDelete(self, ex);
            return;
        case kTestRead:
            DocTestRead(self, ex);
            return;
        case kAddDeltaField: {
            NativeArgs args(ex);
            TavrixField* field = FieldArgument(args.Get(0));
            Doc& document = self.Need();
            // The delta field is made even if the given field is gone; only the source is then
            // left out.
            DeltaField& delta = DeltaOf(document);
            if (field) delta.AddSource(document, field);
            ReturnBool(ex, true);
            return;
        }
        case kRemoveDeltaField: {
            NativeArgs args(ex);
            TavrixField* delta = self.Need().FindField(kDeltaFieldType, kDeltaFieldNumber);
            if (delta) self.Need().RemoveField(delta);
            // The script learns whether there was a delta field to remove.
            ReturnBool(ex, delta != nullptr);
            return;
        }
        case kAddDeltaFieldForRemove: {
            NativeArgs args(ex);
            const uint16_t n = uint16_t(args.GetInt(0));
            Doc& document = self.Need();
            DeltaField& delta = DeltaOf(document);
            // An attribute missing from the structure can't be excluded and returns false, though
            // the delta field has been made by then.
            const uint16_t type = AttributeType(document, n);
            if (type) delta.AddExclusion(type, n);
            ReturnBool(ex, type != 0);
            return;
        }
        case kCreateDeltaField: {
            NativeArgs args(ex);
            DocVal* other = DocValOf(args.Get(0));
            if (!other) ThrowError(kErrCannotCast);
            // The delta field is built on the other document but added to this one, which takes it
            // over.
            auto delta = std::make_unique<DeltaField>(other->Need(), 3);
            delta->SetFieldNumber(kDeltaFieldNumber);
            self.Need().AddField(delta.get());
            delta.release();
            ReturnBool(ex, true);
            return;
        }
        case kSaveTo:
            DocSaveTo(self, ex);
            return;
        case kInOperUpd: {
            NativeArgs args(ex);
            ReturnBool(ex, DocInOperUpd(self.Need()));
            return;
        }
        case kTextLength: {
            NativeArgs args(ex);
            // This may replace the document, so Need is called after it and not before.
            self.EnsureComplete();
            ReturnInt(ex, TextLength(self.Need()));
            return;
        }
        case kThereIsFontAttrs: {
            NativeArgs args(ex);
            self.EnsureComplete();
            ReturnBool(ex, HasFontAttributes(self.Need()) != 0);
            return;
        }
        case kCompile:
            DocCompile(self, ex);
            return;
        default:  // a property that is no method
            ThrowError(kErrUnknownMethod);
        }
    }

    // Reading never fails for want of a document: out is cleared first and stays empty, as it does
    // for names that are methods only.
    static void Get(DocVal& self, uint32_t member, Val& out) {
        out.Clear();
        Doc* document = self.Document();
        if (!document) return;
        switch (member) {
        case kName:
            out = Name(self, 0);
            return;
        case kArea:
            out.SetInt(document->Area());
            return;
        case kLocked:
            out.SetBool(document->SaveBegun());
            return;
        case kVer:
            out.SetInt(document->RecordCrc());
            return;
        case kNumDoc:
            out.SetInt(int32_t(document->Number()));
            return;
        case kUpdateFlag:
            out.SetBool(document->IsModified());
            return;
        case kVolume: {
            DataBase* database = document->Database();
            // While a save is under way the volume is the one being written to; otherwise it is
            // looked up by the number the document was read with. If neither gives one, the value
            // stays empty.
            DataBaseVolume* volume = document->SaveBegun() ? document->TargetVolume() : nullptr;
            if (!volume && database && document->VolumeNumber() != Doc::kNoVolumeNumber)
                volume = database->FindVolumeByNumber(document->VolumeNumber());
            if (!volume) return;
            auto* owner = new DBobject(database, false);
            auto* object = new VolumeObj(volume, owner);
            // The volume object holds its own reference to the database object, so the one from
            // creation is dropped here and the two go together.
            owner->Release();
            TakeObject(out, object);
            return;
        }
        default:
            return;
        }
    }

    // Assigning to a member that can't be set, or without a document, is silently ignored. A value
    // of the wrong type for one that can be set is an error.
    static void Set(DocVal& self, uint32_t member, const Val& value) {
        Doc* document = self.Document();
        if (!document) return;
        int32_t number;
        switch (member) {
        case kArea:
            if (!value.GetInt(number)) ThrowError(kErrCannotCast);
            // Only the low 16 bits are kept, so 65537 becomes area 1.
            document->SetArea(uint16_t(number));
            return;
        case kNumDoc:
            if (!value.GetInt(number)) ThrowError(kErrCannotCast);
            // This writes the own-number field, whereas reading NumDoc gives the document's
            // Number().
            document->SetOwnNumberField(uint32_t(number));
            return;
        case kUpdateFlag:
            if (!value.GetBool(number)) ThrowError(kErrCannotCast);
            if (number)
                document->SetModified(1);
            else
                document->ResetModified();
            return;
        default:
            return;
        }
    }
};

// The list, then the names every object has ("toString" and the rest),
// which a script assignment must not turn into variables.
int32_t DocVal::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kDocNames, name)) return int32_t(kMemberBase + uint32_t(pos));
    const int32_t base = ValObj::FindMember(name, false);
    return base != kIdUnknown ? base : Vars::FindMember(name, create);
}

// This must resolve names in the same order as FindMember, so that a name has the same id
// whichever way it is looked up. The key and hint serve only the variables in Vars.
int32_t DocVal::FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint) {
    if (int32_t pos = FindMemberName(kDocNames, name)) return int32_t(kMemberBase + uint32_t(pos));
    const int32_t base = ValObj::FindMember(name, false);
    return base != kIdUnknown ? base : Vars::FindVarName(key, name, create, hint);
}

void DocVal::GetMember(int32_t id, Val& out) {
    // A result of 0 means that the id is not in the list, and it is left to Vars, which handles
    // the script's own variables.
    if (uint32_t member = MemberOf(id)) {
        DocMembers::Get(*this, member, out);
        return;
    }
    Vars::GetMember(id, out);
}

void DocVal::SetMember(int32_t id, const Val& value, Executor& ex) {
    if (uint32_t member = MemberOf(id)) {
        DocMembers::Set(*this, member, value);
        return;
    }
    Vars::SetMember(id, value, ex);
}

void DocVal::CallMethod(int32_t id, Executor& ex) {
    if (uint32_t member = MemberOf(id)) {
        DocMembers::Call(*this, member, ex);
        return;
    }
    // As text a document is its number, "0" if it has none. The buffer is large enough for a
    // 64-bit long, which needs 20 characters and the final zero.
    if (id == kIdToString) {
        NativeArgs args(ex);
        char text[24];
        snprintf(text, sizeof text, "%li", long(Number()));
        Val v;
        v.SetString(text);
        ReturnValue(ex, v);
        return;
    }
    Vars::CallMethod(id, ex);
}

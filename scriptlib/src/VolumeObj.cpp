// The "Volume" script class.
#include <cstring>
#include <string>

#include "ScriptValues.h"
#include "core/Arrays.h"
#include "database/volume/AllOpenVolums.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "script/ArrObj.h"
#include "script/ScriptYield.h"
#include "scriptlib/DataBaseObj.h"
#include "scriptlib/DocList.h"
#include "DefAreasObj.h"

// Gives scripts a view of one open database volume: its properties come from the volume's header,
// flags and place in the database, and its methods test or rebuild the indexes. FindMember turns a
// name into a number, over which GetMember, SetMember and CallMethod switch, passing on to ValObj
// what they don't know. The object holds a counted reference to the volume and, if there is one,
// to the owner whose set contains it. With ownsPlace it also takes the volume out of that set when
// it dies.
ClassPtr VolumeClass("Volume", nullptr);

namespace {

// FindMemberName answers a name's place in this table, so the enum must keep the same order:
// "name" is 1 and "DataBase" is 12.
const char kVolumeNames[] =
    "name\0maxdoc\0id\0Reindex\0Struct\0readOnly\0noWriteAccess\0needSize\0ReindexText\0ReindexAttr\0TestIndexes\0"
    "DataBase\0";
enum : int32_t {
    kIdVolName = 1,
    kIdVolMaxDoc,
    kIdVolId,
    kIdVolReindex,
    kIdVolStruct,
    kIdVolReadOnly,
    kIdVolNoWriteAccess,
    kIdVolNeedSize,
    kIdVolReindexText,
    kIdVolReindexAttr,
    kIdVolTestIndexes,
    kIdVolDataBase,
};

constexpr uint32_t kTitleOffset = 161;
constexpr uint32_t kTitleSize = 128;
constexpr uint32_t kMaxDocOffset = 7;
constexpr uint32_t kNoWriteAccess = 0x200;

// Lowest byte first, read singly because the number may sit at an odd offset: the hex bytes 10 27
// 00 00 give 10000.
uint32_t HeaderLong(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

VolumeObj::VolumeObj(DataBaseVolume* volume, DBobject* owner, bool ownsPlace)
    : ValObj(VolumeClass.GetClass()), volume(volume), owner(owner), ownsPlace(ownsPlace) {
    volume->AddRef();
    if (owner) owner->AddRef();
}

// The shutdown script runs while the volume is still in the set; then its place is given up, then
// the references. Script, removal and release each have their own try block, so an error in one
// doesn't keep the next from running.
VolumeObj::~VolumeObj() {
    if (ownsPlace && owner) {
        const int32_t position = owner->PositionOf(volume);
        if (position >= 0) {
            try {
                DBobject::RunVolumeScript(*owner, *volume, "shutdown");
            } catch (const Error&) {
                // A destructor must not throw: what it releases goes as far as it can.
            }
            try {
                owner->Database().RemoveVolume(uint16_t(position));
            } catch (const Error&) {
                // A destructor must not throw: what it releases goes as far as it can.
            }
        }
    }
    DropOwner();
    try {
        volume->Release();
    } catch (const Error&) {
        // A destructor must not throw: what it releases goes as far as it can.
    }
}

void VolumeObj::DropOwner() {
    if (!owner) return;
    // The pointer is cleared first, so a Release that leads back here finds no owner to release
    // twice.
    DBobject* old = owner;
    owner = nullptr;
    old->Release();
}

int32_t VolumeObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kVolumeNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

void VolumeObj::GetMember(int32_t id, Val& out) {
    switch (id) {
    case kIdVolName: {
        uint8_t header[volume_format::kHeaderSize];
        volume->ReadHeaderCheck(header);
        const char* title = reinterpret_cast<const char*>(header + kTitleOffset);
        // A title of the full 128 bytes has no terminator, so the search stops at the field's end.
        out.SetString(std::string(title, strnlen(title, kTitleSize)).c_str());
        return;
    }
    case kIdVolMaxDoc: {
        uint8_t header[volume_format::kHeaderSize];
        volume->ReadHeaderCheck(header);
        const uint32_t value = HeaderLong(header + kMaxDocOffset);
        // A value above 2147483647 would turn negative as an int, so 3000000000 goes out as a
        // double.
        if (value > 0x7FFFFFFF)
            out.SetDouble(value);
        else
            out.SetInt(int32_t(value));
        return;
    }
    case kIdVolId:
        if (owner)
            out.SetInt(owner->Database().VolumeNumber(volume));
        else
            out.Clear();
        return;
    case kIdVolStruct:
        TakeObject(out, new SDefAreas(*volume));
        return;
    case kIdVolReadOnly:
        out.SetBool((volume->Flags() & kVolumeReadOnly) != 0);
        return;
    case kIdVolNoWriteAccess:
        out.SetBool((volume->Flags() & kNoWriteAccess) != 0);
        return;
    case kIdVolNeedSize: {
        const uint32_t end = volume->UsedDataEnd();
        if (end > 0x7FFFFFFF)
            out.SetDouble(end);
        else
            out.SetInt(int32_t(end));
        return;
    }
    case kIdVolDataBase:
        out.SetObject(owner);
        return;
    default:
        ValObj::GetMember(id, out);
    }
}

void VolumeObj::SetMember(int32_t id, const Val& value, Executor& ex) {
    if (id == kIdVolName) {
        OwnedString text(value.ToString(&ex));
        if (!text) ThrowError(kErrCannotCast);
        // At most the field: a longer text fills it without a terminator.
        char title[kTitleSize] = {};
        // The buffer starts as zeros and is written whole: "Max" gives 3 letters and 125 zeros,
        // leaving nothing of a longer old title.
        memcpy(title, text.get(), strnlen(text.get(), kTitleSize));
        WriteHeader(kTitleOffset, title, kTitleSize);
        return;
    }
    if (id == kIdVolMaxDoc) {
        int32_t number;
        if (!value.GetInt(number)) ThrowError(kErrCannotCast);
        const uint8_t bytes[4] = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16), uint8_t(number >> 24)};
        WriteHeader(kMaxDocOffset, bytes, sizeof bytes);
        return;
    }
    ValObj::SetMember(id, value, ex);
}

// Patches n bytes at offset in a freshly read header and writes it back whole, so the other fields
// keep their values. The caller keeps offset + n within kHeaderSize.
void VolumeObj::WriteHeader(uint32_t offset, const void* bytes, uint32_t n) {
    // The header is the volume's own: a volume the user opened for reading
    // only, or one this user may not write, keeps it as it is.
    if (volume->Flags() & kVolumeReadOnly) ThrowError(kErrNotModifiable, 0, volume->Name());
    if (volume->Flags() & kNoWriteAccess) ThrowError(kErrVolumeDenied, 0, volume->Name());
    uint8_t header[volume_format::kHeaderSize];
    volume->ReadHeaderCheck(header);
    memcpy(header + offset, bytes, n);
    DataBaseVolumeIO io(volume, 0u, uint32_t(sizeof header));
    io.Write(header, sizeof header);
}

void VolumeObj::CallMethod(int32_t id, Executor& ex) {
    switch (id) {
    case kIdVolReindex:
    case kIdVolReindexText:
    case kIdVolReindexAttr:
        Rebuild(id, ex);
        return;
    case kIdVolTestIndexes: {
        NativeArgs args(ex);
        UnsortCore<uint32_t> findings;
        if (volume->CheckIndexes(findings)) {
            ReturnValue(ex, Val::Undefined());
            return;
        }
        Val held;
        ArrObj& array = NewArray(held);
        // A finding adds two entries: its low 16 bits unsigned, then its high 16 bits signed.
        // 0xFFFF0005 becomes 5, -1.
        for (uint32_t i = 0; i < findings.Count(); ++i) {
            Val v;
            v.SetInt(int32_t(findings[i] & 0xFFFF));
            array.Append(v);
            v.SetInt(int16_t(findings[i] >> 16));
            array.Append(v);
        }
        ReturnValue(ex, held);
        return;
    }
    case kIdToString: {
        NativeArgs args(ex);
        Val text;
        // This is the name Rebuild opens the file by, not the title that "name" reads from the
        // header.
        text.SetString(volume->Name());
        ReturnValue(ex, text);
        return;
    }
    default:
        ValObj::CallMethod(id, ex);
    }
}

// Argument 0 is the callback; after it Reindex takes an optional list of documents, and
// ReindexAttr an area and an attribute. Arguments and rights are checked before RemoveVolume, so a
// refusal there leaves the set as it was.
void VolumeObj::Rebuild(int32_t id, Executor& ex) {
    NativeArgs args(ex);
    ScriptYield yield(&ex);
    yield.SetCallback(args.Get(0));
    // The documents to leave out, found before the volume leaves the set.
    std::unique_ptr<DocArray> drop;
    if (id == kIdVolReindex && !args.Get(1).IsUndefined()) {
        DocList* list = ListOf(args.Get(1));
        if (!list) ThrowError(kErrCannotCast);
        drop = std::make_unique<DocArray>(list->Docs());
    }
    uint16_t area = 0, attribute = 0;
    if (id == kIdVolReindexAttr) {
        area = uint16_t(args.GetInt(1));
        attribute = uint16_t(args.GetInt(2));
    }
    // Without a place in a set there is no path to open the file again by.
    const int32_t position = owner ? owner->PositionOf(volume) : -1;
    if (position < 0) ThrowError(kErrInternal);
    if (volume->Flags() & kNoWriteAccess) ThrowError(kErrVolumeDenied, 0, volume->Name());

    DataBase& database = owner->Database();
    // Flags, number and path are saved now because putBack needs them after the volume has left
    // its place.
    const uint32_t flags = volume->Flags();
    const uint32_t number = database.VolumeNumberAt(uint32_t(position));
    const std::string path = volume->Name();
    database.RemoveVolume(uint16_t(position));
    // Put back at its place with its flags, whether the rebuild worked or not.
    auto putBack = [&] {
        database.AddVolume(path.c_str(), uint16_t(position), uint16_t(number), OpenAccess::kReadWrite, 0);
        database.GetVolume(uint32_t(position))->SetFlags(flags);
    };
    try {
        if (id == kIdVolReindex) {
            VolumeHandle handle(path.c_str(), OpenAccess::kReadWrite, 0);
            // Packing has to write, so the read-only flag is off for this handle; putBack restores
            // the saved flags.
            handle.Get()->SetFlags(flags & ~uint32_t(kVolumeReadOnly));
            handle.Get()->Pack(&database, &yield, drop.get());
        } else {
            // A set with this volume alone serves the index rebuild. Like the handle above, it is
            // destroyed at the end of its block, also when an error is thrown, and so is gone
            // before putBack opens the file again.
            DataBase scratch;
            scratch.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
            if (id == kIdVolReindexText)
                volume->RebuildWordIndex(&scratch, &yield);
            else
                volume->RebuildIndex(&scratch, &yield, area, attribute);
        }
    } catch (const Error&) {
        try {
            putBack();
        } catch (const Error&) {
            // Cleanup on a path already failing: the first error goes on.
        }
        throw;
    }
    // Stands outside the try block, so an error here reaches the script without a second putBack.
    putBack();
    ReturnValue(ex, Val::Undefined());
}

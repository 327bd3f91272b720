// The "DataBase" script class: its members and the volume-script runner.
#include <cstring>
#include <memory>

#include "DefAreasObj.h"
#include "ScriptValues.h"
#include "core/File.h"
#include "core/VirtualText.h"
#include "database/app/Update.h"
#include "database/fields/DefAreas.h"
#include "database/volume/AllOpenVolums.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/LanguageBlock.h"
#include "database/wordindex/WordsFromDict.h"
#include "script/ArrObj.h"
#include "script/FileObj.h"
#include "script/GlobalVars.h"
#include "script/ScriptLibrary.h"
#include "script/Vars.h"
#include "scriptlib/DataBaseObj.h"
#include "scriptlib/DocumentLibrary.h"
#include "search/WordExists.h"
#include "search/WordLookups.h"

namespace {

// Gives scripts an object over a set of volumes, where an id below the base is a volume's position
// and ids above it are the named members. Opening and creating both append a volume, prepare it
// inside a try block that takes it out of the set again on an Error, and then return a script
// object for it. Removal runs the volume's shutdown script while the volume is still in the set.
// The prefix searches collect matches first and then build script values from them. A lock set,
// attached to the executor, holds document updates back for as long as it exists.
constexpr uint32_t kDataBaseBase = DBobject::kMemberBase;
// The order must match the enum below, because a name's 1-based position is added to the base to
// form its id. "Struct" is seventh, so it gets base + 7, which is kIdDbStruct.
const char kDataBaseNames[] =
    "Open\0Create\0Remove\0Lock\0Unlock\0IsWordExist\0Struct\0isVolumsLocked\0FindWordsByPrefix\0FindAttrByPrefix\0";
enum : int32_t {
    kIdDbOpen = int32_t(kDataBaseBase + 1),
    kIdDbCreate,
    kIdDbRemove,
    kIdDbLock,
    kIdDbUnlock,
    kIdDbIsWordExist,
    kIdDbStruct,
    kIdDbIsVolumsLocked,
    kIdDbFindWords,
    kIdDbFindAttrs,
};

constexpr uint32_t kErrorNameTooLong = 206;  // the system's "file name too long"
constexpr uint32_t kMaxWord = 31;
// The ranges cover header bytes 7 to 10 and 161 to 288. They must lie inside kHeaderSize, since
// the copy loop in CreateVolumeFile does not check them.
constexpr uint32_t kHeaderCopied[][2] = {{7, 4}, {161, 128}};  // offset, length: the maximum and the title
// The documents "Create" copies from its template: area, link attribute.
constexpr uint16_t kCopiedAreas[][2] = {{1002, 0}, {1003, 3}, {8, 0}, {1010, 0}};

void ConstructDataBase(Executor& ex) {
    NativeArgs args(ex);
    // Passing true makes the script object the owner of the new ScriptDataBase, which its
    // destructor then deletes.
    args.SetInstance(new DBobject(new ScriptDataBase, true));
}

ValObj* MakeDataBaseClass(const char* name) { return new ClassObj(ConstructDataBase, name); }

// The program-folder form of path, refused with code when it would not fit.
void Resolve(const char* path, char* out, int32_t code) {
    if (!ResolveProgramPath(path, out)) ThrowError(code, int32_t(kErrorNameTooLong), path);
}

// Keeps one reference to a volume until it goes or is handed on.
struct VolumeRef {
    // Null means there is nothing to release, which is how CreateVolumeFile hands its reference
    // on.
    DataBaseVolume* volume;
    ~VolumeRef() {
        if (!volume) return;
        try {
            volume->Release();
        } catch (const Error&) {
            // A destructor must not throw: what it releases goes as far as it can.
        }
    }
};

}  // namespace

ClassGlobal DataBaseClass("DataBase", MakeDataBaseClass);

DBobject::DBobject(DataBase* database, bool owns)
    : ValObj(DataBaseClass.GetClass()), database(database), owns(owns) {}

DBobject::~DBobject() {
    if (owns) delete database;
}

GlobalVars* kDBobject::Scope() const { return GetGlobalScope(); }

// Compares by pointer, so the result is the position of this very volume object; -1 tells Remove
// that the volume is not in the set.
int32_t DBobject::PositionOf(const DataBaseVolume* volume) const {
    for (uint32_t i = 0; i < database->VolumeCount(); ++i)
        if (database->GetVolume(i) == volume) return int32_t(i);
    return -1;
}

int32_t DBobject::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kDataBaseNames, name)) return int32_t(kDataBaseBase + uint32_t(pos));
    return ValObj::FindMember(name, create);
}

void DBobject::GetMember(int32_t id, Val& out) {
    if (id >= 0 && uint32_t(id) < database->VolumeCount()) {
        // Each read makes a new script object, so reading position 0 twice gives two objects for
        // the same volume.
        TakeObject(out, new VolumeObj(database->GetVolume(uint32_t(id)), this));
        return;
    }
    // Positions past the last volume read as cleared instead of reaching the base class: with two
    // volumes, id 2 ends here.
    if (id >= 0 && uint32_t(id) < kDataBaseBase) {
        out.Clear();
        return;
    }
    switch (id) {
    case kIdDbStruct:
        TakeObject(out, new SDefAreas(*database));
        return;
    case kIdDbIsVolumsLocked:
        out.SetBool(database->DocumentLocks() > 0);
        return;
    default:
        ValObj::GetMember(id, out);
    }
}

// The cursor is the next position, and the value handed out is an id that GetMember accepts for
// that volume.
bool DBobject::Enumerate(uint32_t& cursor, Val& out) {
    if (cursor >= database->VolumeCount()) return false;
    out.SetInt(int32_t(cursor++));
    return true;
}

void DBobject::CallMethod(int32_t id, Executor& ex) {
    switch (id) {
    case kIdDbOpen:
        Open(ex);
        return;
    case kIdDbCreate:
        Create(ex);
        return;
    case kIdDbRemove:
        Remove(ex);
        return;
    case kIdDbLock:
    case kIdDbUnlock: {
        NativeArgs args(ex);
        // A second "Lock" keeps the set that is already attached, with the locks it has gathered;
        // a new one is made just when the executor has none.
        if (id == kIdDbUnlock)
            ex.DropLocks();
        else if (!ex.Locks())
            ex.SetLocks(new ScriptLocks);
        ReturnValue(ex, Val::Undefined());
        return;
    }
    case kIdDbIsWordExist: {
        NativeArgs args(ex);
        OwnedString word = TextArg(args, 0);
        ex.PushBool(WordExists(*database, word.get()));
        ex.ReturnFromCall();
        return;
    }
    case kIdDbStruct: {
        NativeArgs args(ex);
        ReturnObject(ex, new SDefAreas(*database));
        return;
    }
    case kIdDbFindWords:
        FindWordsByPrefix(ex);
        return;
    case kIdDbFindAttrs:
        FindAttrByPrefix(ex);
        return;
    default:
        ValObj::CallMethod(id, ex);
    }
}

void DBobject::Open(Executor& ex) {
    NativeArgs args(ex);
    OwnedString path = TextArg(args, 0);
    const bool writable = OptionalBool(args, 1, false);
    const bool update = OptionalBool(args, 2, false);
    // Startup is the one option that defaults to true: Open with a path alone gives a read-only
    // volume whose startup script runs.
    const bool startup = OptionalBool(args, 3, true);
    const bool noSharedRead = OptionalBool(args, 4, false);
    char resolved[256];
    Resolve(path.get(), resolved, kErrOpen);

    // The volume is added with read-write access whatever the script asked for; the flags below
    // then set the access it gets. Appending makes it the last one, so its position is the count
    // minus one.
    database->AddVolume(resolved, kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    const uint16_t position = uint16_t(database->VolumeCount() - 1);
    DataBaseVolume* volume = database->GetVolume(position);
    VolumeObj* result = nullptr;
    try {
        uint32_t flags = volume->Flags();
        if (writable) {
            if (volume->ReadOnly()) {
                // Before the read-only flag is cleared, the file itself is opened for writing. An
                // Error from that goes to the catch below, and the volume leaves the set again.
                File probe;
                probe.OpenReadWrite(volume->Name());
            }
            flags &= ~uint32_t(kVolumeReadOnly);
        } else {
            flags |= kVolumeReadOnly;
        }
        if (update) flags |= kVolumeUpdate;
        if (noSharedRead) flags |= kVolumeNoSharedRead;
        // The flags are stored before the startup script runs, so the script already meets the
        // volume in its final access mode.
        volume->SetFlags(flags | kVolumePermanent);
        if (startup) RunVolumeScript(*this, *volume, "startup");
        // Made as the last step of the try block, so no later failure there can leave this object
        // behind for a volume that was removed.
        result = new VolumeObj(volume, this, true);
    } catch (const Error&) {
        database->RemoveVolume(position);
        throw;
    }
    ReturnObject(ex, result);
}

namespace {

// Makes the volume file at path with the template's header fields and
// structure; answers it open, with one reference for the caller.
DataBaseVolume* CreateVolumeFile(const char* path, DataBaseVolume& model) {
    // The guard holds the reference from here on, so an exception in a later step still releases
    // the volume.
    VolumeRef made{AllOpenVolums::OpenOrCreate(path, AllOpenVolums::FileMode::kCreate, OpenSharing::kShared,
                                               OpenAccess::kReadWrite, OpenTolerance::kStrict)};
    DataBaseVolume& volume = *made.volume;
    LoadLanguageTables(volume);
    volume.SetFlags((volume.Flags() & ~uint32_t(kVolumeUser)) | kVolumePermanent);

    uint8_t header[volume_format::kHeaderSize];
    uint8_t modelHeader[volume_format::kHeaderSize];
    volume.ReadHeaderCheck(header);
    model.ReadHeaderCheck(modelHeader);
    // Only the listed ranges come from the template; the rest of the header stays as read from the
    // new volume.
    for (const auto& [offset, length] : kHeaderCopied) memcpy(header + offset, modelHeader + offset, length);

    VirtualText text;
    if (model.Structure()) {
        model.Structure()->Write(text);
    } else {
        DefAreasRef empty;
        empty.Assign(new DefAreas);
        empty->Release();
        empty->Write(text);
    }
    // Writing left the position at the end of the text, and the parse below has to start at its
    // beginning. The same rewind is needed again before WriteStructure, since the parse moves the
    // position too.
    text.Seek(0);
    DefAreasRef structure;
    {
        // Parsing the text back gives the new volume a structure object of its own instead of
        // sharing the template's.
        auto* copy = new DefAreas(text, path);
        structure.Assign(copy);
        copy->Release();
    }
    volume.SetStructure(structure.Get());
    text.Seek(0);
    const std::vector<IndexedAttribute> indexed = IndexedAttributes(*structure.Get());
    volume.WriteStructure(header, 0, text, indexed.data(), uint32_t(indexed.size()));
    volume.CreateIndexes();
    DataBaseVolume* result = made.volume;
    // Clearing the guard passes its reference to the caller; otherwise the destructor would
    // release it on return.
    made.volume = nullptr;
    return result;
}

}  // namespace

void DBobject::Create(Executor& ex) {
    NativeArgs args(ex);
    OwnedString path = TextArg(args, 0);
    VolumeObj& model = ObjectOf<VolumeObj>(args.Get(1));
    char resolved[256];
    Resolve(path.get(), resolved, kErrCreate);
    // Creating empties the file: never one that is open as the template or
    // a volume of the set.
    bool open = SameVolumePath(resolved, model.Volume()->Name()) != 0;
    for (uint32_t i = 0; !open && i < database->VolumeCount(); ++i)
        open = SameVolumePath(resolved, database->GetVolume(i)->Name()) != 0;
    if (open) ThrowError(kErrCreate, 0, resolved);

    // The guard keeps its reference until the method ends, so the volume pointer stays valid even
    // after the catch block has removed the volume from the set.
    VolumeRef made{CreateVolumeFile(resolved, *model.Volume())};
    database->InsertVolume(made.volume, kAppend, kNextNumber);
    const uint16_t position = uint16_t(database->VolumeCount() - 1);
    DataBaseVolume* volume = made.volume;
    VolumeObj* result = nullptr;
    try {
        // Must come before the copying, which stores documents into this volume.
        volume->SetFlags(volume->Flags() & ~uint32_t(kVolumeReadOnly));
        // A link of 0 takes just the documents in the area's name index, while {1003, 3} makes the
        // default copy also take those that attribute 3 links to. That copy skips a document that
        // raises an Error, so Create can succeed with fewer documents than the template has.
        for (const auto& [area, link] : kCopiedAreas)
            CopyVolumeDocsByKey(*volume, *model.Volume(), area, link, *database);
        result = new VolumeObj(volume, this, true);
    } catch (const Error&) {
        database->RemoveVolume(position);
        throw;
    }
    ReturnObject(ex, result);
}

void DBobject::Remove(Executor& ex) {
    NativeArgs args(ex);
    VolumeObj& target = ObjectOf<VolumeObj>(args.Get(0));
    const int32_t position = PositionOf(target.Volume());
    // A volume that is not in the set is passed over without a script or an error, so removing it
    // twice does no more than return undefined.
    if (position >= 0) {
        RunVolumeScript(*this, *target.Volume(), "shutdown");
        database->RemoveVolume(uint16_t(position));
        target.DropOwner();
    }
    ReturnValue(ex, Val::Undefined());
}

void DBobject::FindWordsByPrefix(Executor& ex) {
    NativeArgs args(ex);
    OwnedString prefix = TextArg(args, 0);
    auto* result = new Vars(nullptr);
    Val held;
    TakeObject(held, result);

    // The zeroed 32-byte buffer takes at most 31 characters and so stays terminated; a prefix of
    // 40 characters is searched by its first 31.
    char word[kMaxWord + 1] = {};
    strncpy(word, prefix.get(), kMaxWord);
    database->GetLanguageInfo()->ToUpper(word, uint32_t(strlen(word)));
    int32_t type = 2;
    // The stop word test comes first and wins over the wildcard test. Type 0 is a stop word, 1 a
    // pattern with a wildcard and 2 a plain prefix; only type 2 is searched, and "array" is set
    // just when words were found.
    if (database->Dictionaries().IsStopWord(word)) {
        type = 0;
    } else if (strpbrk(word, "*?.")) {
        type = 1;
    } else {
        WordsFromDict words;
        ScanVocYield yield(*database);
        CollectWordsByPrefix(*database, &yield, word, words);
        if (words.Count()) {
            Val list;
            ArrObj& array = NewArray(list);
            for (uint32_t i = 0; i < words.Count(); ++i) AppendString(array, words.Entry(i).word);
            result->SetMember(result->FindMember("array", true), list, ex);
        }
    }
    Val typeValue;
    typeValue.SetInt(type);
    result->SetMember(result->FindMember("type", true), typeValue, ex);
    ReturnValue(ex, held);
}

void DBobject::FindAttrByPrefix(Executor& ex) {
    NativeArgs args(ex);
    OwnedString prefix = TextArg(args, 0);
    const int32_t area = args.GetInt(1);
    const int32_t attribute = args.GetInt(2);
    NameTable found;
    ScanVocYield yield(*database);
    CollectAttrsByPrefix(*database, &yield, prefix.get(), uint16_t(area), uint16_t(attribute), found);
    // No match gives undefined, not an empty array, so scripts must test the result before
    // indexing it.
    if (!found.Count()) {
        ReturnValue(ex, Val::Undefined());
        return;
    }
    Val held;
    ArrObj& array = NewArray(held);
    for (uint32_t i = 0; i < found.Count(); ++i) AppendString(array, found.Name(i));
    ReturnValue(ex, held);
}

// ---- Volume scripts

namespace {
ValObj* PlainVolume(DataBaseVolume& volume) { return new VolumeObj(&volume, nullptr); }
}  // namespace

void DBobject::RunVolumeScript(DBobject& object, DataBaseVolume& volume, const char* name) {
    // Without a scope the script is skipped silently, and the opening or removal carries on.
    GlobalVars* scope = object.Scope();
    if (!scope) return;
    RunVolumeStartupScript(*object.database, volume, name, scope, PlainVolume);
}

// ---- The lock set of "Lock"

ScriptLocks::ScriptLocks() { SuspendDocUpdates(); }

ScriptLocks::~ScriptLocks() {
    // The locks go before updates resume, so no update restarts while this set still holds a
    // document.
    locks.UnlockAll();
    ResumeDocUpdates();
}

Locks* RunLockSet(Executor& ex) {
    // Null covers both an executor without locks and one whose lock set is of another kind. The
    // pointer leads into the set and is valid only as long as the set lives.
    auto* set = dynamic_cast<ScriptLocks*>(ex.Locks());
    return set ? &set->locks : nullptr;
}

// "Config": ConfigVars, the settings scripts keep across runs, stored by ConfigSaved in the configuration file,
// and the scripts' view of the saved volume list.
#include "script/ConfigVars.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBaseHooks.h"
#include "database/app/Update.h"
#include "script/Executor.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "script/StringObj.h"

// Keeps script settings between runs and gives scripts a live view of the volume list. configSaved
// owns one ConfigVars scope: Load decodes the stored record into it and Save encodes it again, but
// only after Load or SetDefaults has set configLoaded. Reading the scope's DataBase member makes a
// ConfigDB, which holds no list of its own: its numeric members, its methods and its enumeration
// all work on the shared dbaseStyles.
ClassPtr ConfigClass("Config", nullptr);
ClassPtr ConfigDatabaseClass("ConfigDatabase", nullptr);
ClassPtr ConfigVolumeClass("ConfigVolume", nullptr);

ConfigSaved configSaved;

namespace {

// These tags are part of the stored format. A record is tag, value, name length, name, so an
// integer named "ab" takes 2 + 4 + 2 + 2 = 10 bytes; a text value has its own 16-bit length in
// front.
constexpr uint16_t kTypeEnd = 0, kTypeInt = 3, kTypeBool = 4, kTypeText = 5;
constexpr uint16_t kAllChanged = 0xFFFF;

const char kConfigNames[] = "DataBase\0";
// The order must match the ids from kIdAdd on, because ConfigDB::FindMember computes the id from
// the position in this list.
const char kConfigDBNames[] = "Add\0Remove\0Flags\0";

void Return(Executor& ex, const Val& v) {
    ex.Push(v);
    ex.ReturnFromCall();
}

// The text of an element of a file list: it must be an object with a text.
std::unique_ptr<char, FreeDeleter> FileName(const Val& v, Executor& ex) {
    // Only object values pass, so a plain number is refused here and is not turned into a file
    // name.
    if (v.Tag() != kTagObject) ThrowError(kErrCannotCast);
    std::unique_ptr<char, FreeDeleter> text(v.ToString(&ex));
    if (!text) ThrowError(kErrCannotCast);
    return text;
}

// An "Array" (not a scope), or null.
ArrObj* ArrayOf(const Val& v) {
    auto* array = dynamic_cast<ArrObj*>(v.Object());
    // A scope is an ArrObj too, and AsVars tells the two apart. On null, Add goes on to treat the
    // value as a single name, while Remove refuses it.
    return array && !array->AsVars() && v.Tag() == kTagObject ? array : nullptr;
}

// The broadcast switch for one call of the volume list, put back however
// the call ends.
class BroadcastSwitch {
public:
    // The initializer saves the old setting before the body overwrites it.
    explicit BroadcastSwitch(bool on) : old(dbaseStyles.broadcastChange) { dbaseStyles.broadcastChange = on; }
    ~BroadcastSwitch() { dbaseStyles.broadcastChange = old; }
    // A copy would put the old setting back a second time, possibly in the middle of another call.
    BroadcastSwitch(const BroadcastSwitch&) = delete;
    BroadcastSwitch& operator=(const BroadcastSwitch&) = delete;

private:
    int32_t old;
};

void Add(NativeArgs& args, Executor& ex) {
    // A missing position and an explicit -1 both end up as kNoEntry.
    uint16_t position = kNoEntry;
    if (args.Count() > 1) {
        const int32_t p = args.GetInt(1);
        position = p == -1 ? kNoEntry : uint16_t(p);
    }
    // A true third argument clears the lowest bit, which turns 3 into 2.
    uint32_t flags = 3;
    if (args.Count() > 2 && args.GetBool(2)) flags = 2;
    const Val& files = args.Get(0);
    if (files.Tag() != kTagObject) ThrowError(kErrCannotCast);
    if (ArrObj* array = ArrayOf(files)) {
        for (uint32_t i = 0; i < array->Count(); ++i) {
            // The element may go while the list works: keep a copy.
            const Val element = array->At(i);
            auto name = FileName(element, ex);
            // Only the move of the last element broadcasts: three files give off, off, on.
            BroadcastSwitch broadcast(i + 1 == array->Count());
            dbaseStyles.MoveEntry(name.get(), position, flags);
        }
    } else {
        auto name = FileName(files, ex);
        BroadcastSwitch broadcast(true);
        dbaseStyles.MoveEntry(name.get(), position, flags);
    }
    // Queued once after all moves, and also when the array was empty.
    QueueDocUpdate(0, kAllChanged);
}

// Takes either an index or an array of names. Unlike Add it refuses a single name outside an
// array, since ArrayOf gives null for it.
void Remove(NativeArgs& args, Executor& ex) {
    const Val& files = args.Get(0);
    if (files.Tag() != kTagObject) {
        int32_t index = args.GetInt(0);
        BroadcastSwitch broadcast(true);
        // A negative index is ignored without an error.
        if (index >= 0) dbaseStyles.DetachVolume(uint32_t(index));
        return;
    }
    ArrObj* array = ArrayOf(files);
    if (!array) ThrowError(kErrCannotCast);
    // All names are collected before the first volume goes, so an element that is no name raises
    // its error while the list is still untouched.
    std::vector<std::string> names;
    for (uint32_t i = 0; i < array->Count(); ++i) names.push_back(FileName(array->At(i), ex).get());
    for (size_t i = 0; i < names.size(); ++i) {
        // The last effective removal tells the windows: no later name is listed.
        bool last = true;
        // The list is asked again on each pass, after the earlier removals. With a and b listed
        // and x not, the names a, b, x give off for a, because b is still to come, and on for b,
        // because x is not found.
        for (size_t j = i + 1; j < names.size() && last; ++j)
            if (dbaseStyles.FindEntry(names[j].c_str()) != kNoEntry) last = false;
        BroadcastSwitch broadcast(last);
        dbaseStyles.DetachVolumeByPath(names[i].c_str());
    }
}

}  // namespace

// ---- ConfigVars ----

ConfigVars::ConfigVars() : Vars(ConfigClass.GetClass()) {}

int32_t ConfigVars::FindMember(const char* name, bool create) {
    // The built-in name is tested first, so no script variable can take it.
    if (FindMemberName(kConfigNames, name)) return kIdDataBase;
    return Vars::FindMember(name, create);
}

void ConfigVars::GetMember(int32_t id, Val& out) {
    if (id != kIdDataBase) return Vars::GetMember(id, out);
    out.Clear();
    if (ValObj* db = NewConfigDB()) {
        out.SetObject(db);
        // The value holds its own count by now, so the creator's count is given up and the object
        // lives as long as the value does.
        db->Release();
    }
}

void ConfigVars::SetMember(int32_t id, const Val& value, Executor& ex) {
    // The member can only be read; an assignment or a call raises the same error.
    if (id == kIdDataBase) ThrowError(kErrUnknownMethod);
    Vars::SetMember(id, value, ex);
}

void ConfigVars::CallMethod(int32_t id, Executor& ex) {
    if (id == kIdDataBase) ThrowError(kErrUnknownMethod);
    Vars::CallMethod(id, ex);
}

// ---- ConfigSaved ----

ConfigSaved::ConfigSaved() : Saved(kId) {}

ConfigSaved::~ConfigSaved() {
    // Gives up only this holder's count; a script object obtained through GetConfigVarsObject has
    // a count of its own.
    if (vars) vars->Release();
}

ConfigVars& ConfigSaved::Vars() {
    if (!vars) vars = new ConfigVars();
    return *vars;
}

int ConfigSaved::SetDefaults() {
    // Adds no variables, but from now on Load leaves the scope alone and Save writes it.
    configLoaded = 1;
    return 1;
}

int ConfigSaved::Load(const SavedHeader& header, Stream& stream) {
    // A second load would overwrite what scripts have set since the first one.
    if (configLoaded) return 1;
    configLoaded = 1;
    // The stored length includes the header. A length too short for it counts as empty, where a
    // plain subtraction would wrap to a huge size.
    const uint32_t size = header.length > sizeof(SavedHeader) ? header.length - sizeof(SavedHeader) : 0;
    std::vector<uint8_t> data(size);
    // The buffer shrinks to the bytes really read, so a short file becomes a cut record, which
    // ReadVariables can handle.
    if (size) data.resize(stream.Read(data.data(), size, MustFill::No));
    ReadVariables(data.data(), data.size());
    return 1;
}

// Decodes records until the end tag, an unknown tag or a record that is cut short. The variables
// set before that point stay.
void ConfigSaved::ReadVariables(const uint8_t* data, size_t size) {
    ConfigVars& scope = Vars();
    size_t at = 0;
    // The subtraction cannot wrap, because the position only moves over bytes this test has
    // confirmed. With size 10 and position 8, a request for 4 bytes fails.
    auto has = [&](size_t n) { return size - at >= n; };
    for (;;) {
        if (!has(2)) return;
        const uint16_t type = byte_order::Get16(data + at);
        at += 2;
        Val value;
        if (type == kTypeInt || type == kTypeBool) {
            if (!has(4)) return;
            const int32_t word = int32_t(byte_order::Get32(data + at));
            at += 4;
            if (type == kTypeInt) {
                value.SetInt(word);
            } else {
                value.SetBool(word);
            }
        } else if (type == kTypeText) {
            if (!has(2)) return;
            const uint16_t n = byte_order::Get16(data + at);
            at += 2;
            if (!has(n)) return;
            // The stored text has no terminator, so one more byte is allocated for it.
            auto* text = new StringObj(n + 1u);
            memcpy(text->Buffer(), data + at, n);
            text->Buffer()[n] = 0;
            at += n;
            value.SetObject(text);
            text->Release();
        } else {
            return;  // 0 is the regular end; anything else ends it too
        }
        if (!has(2)) return;
        const uint16_t length = byte_order::Get16(data + at);
        at += 2;
        // A name this long could never be a variable: the record is damaged
        // from here on.
        if (length >= kNameLimit || !has(length)) return;
        // Filled with zeros, and the length is below kNameLimit, so the copied name is always
        // terminated.
        char name[kNameLimit] = {};
        memcpy(name, data + at, length);
        at += length;
        const int32_t id = scope.FindMember(name, true);
        // Neither id is an element to store into. The position is already past this record, so
        // reading goes on with the next one.
        if (id < 0 || id == ConfigVars::kIdDataBase) continue;
        scope.SetElement(uint32_t(id), value);
    }
}

int ConfigSaved::Save(SavedHeader&, Stream& stream) {
    // Until then the scope says nothing about the stored settings, so there is nothing to write.
    if (!configLoaded) return 0;
    WriteVariables(stream);
    return 1;
}

void ConfigSaved::WriteVariables(Stream& stream) {
    std::vector<uint8_t> out;
    auto put16 = [&](uint16_t v) {
        uint8_t b[2];
        byte_order::Put16(b, v);
        out.insert(out.end(), b, b + 2);
    };
    auto put32 = [&](uint32_t v) {
        uint8_t b[4];
        byte_order::Put32(b, v);
        out.insert(out.end(), b, b + 4);
    };
    if (vars) {
        for (uint32_t i = 0; i < vars->NameCount(); ++i) {
            const VarEntry& entry = vars->NameAt(i);
            // A name can be known without having an element yet; such a name has no value to
            // store.
            if (uint32_t(entry.index) >= vars->Count()) continue;
            const Val& value = vars->At(uint32_t(entry.index));
            if (value.Tag() == kTagInt || value.Tag() == kTagBool) {
                put16(value.Tag() == kTagInt ? kTypeInt : kTypeBool);
                put32(uint32_t(value.Int()));
            } else if (auto* text = value.Tag() == kTagObject ? dynamic_cast<StringObj*>(value.Object()) : nullptr) {
                const size_t n = strlen(text->Text());
                // This test must come before the first put16, or half a record would remain in the
                // output.
                if (n > 0xFFFF) continue;  // cannot be stored in its u16 length
                put16(kTypeText);
                put16(uint16_t(n));
                out.insert(out.end(), text->Text(), text->Text() + n);
            } else {
                continue;
            }
            const size_t length = strnlen(entry.name.text, VarName::kMaxLength + 1);
            put16(uint16_t(length));
            out.insert(out.end(), entry.name.text, entry.name.text + length);
        }
    }
    // Written even without any variables, so the shortest record is these two bytes.
    put16(kTypeEnd);
    stream.Write(out.data(), uint32_t(out.size()));
}

// The caller gets a count of its own and must release it.
ValObj* GetConfigVarsObject() {
    ConfigVars& vars = configSaved.Vars();
    vars.AddRef();
    return &vars;
}

ValObj* NewConfigDB() { return AppDataBase() ? new ConfigDB() : nullptr; }

void RegisterConfigHooks() {
    GetDataBaseHooks().scriptConfigLoaded = [] { return configSaved.configLoaded != 0; };
}

// ---- ConfigDB ----

ConfigDB::ConfigDB() : ValObj(ConfigDatabaseClass.GetClass()) {}

int32_t ConfigDB::FindMember(const char* name, bool create) {
    // Positions start at 1, so Add gets kIdAdd itself. The ids below kIdAdd stay free for volume
    // indexes.
    if (int32_t pos = FindMemberName(kConfigDBNames, name)) return kIdAdd - 1 + pos;
    return ValObj::FindMember(name, create);
}

void ConfigDB::GetMember(int32_t id, Val& out) {
    if (id < 0 || id >= kIdAdd) return ValObj::GetMember(id, out);
    out.Clear();
    // An index past the end reads as an empty value, whereas Flags raises kErrBounds for it.
    if (uint32_t(id) >= dbaseStyles.entries.Count()) return;
    const DBvolRec& entry = dbaseStyles.entries[uint32_t(id)];
    auto* volume = new VarsObj(ConfigVolumeClass.GetClass());
    // The value becomes the only owner at once, so the object is freed if a later step throws.
    Val held;
    held.SetObject(volume);
    volume->Release();
    Val text;
    text.SetString(entry.name);
    volume->SetElement(uint32_t(volume->FindMember("Name", true)), text);
    // The Error member exists only for an entry with an error text, so its presence alone marks
    // such a volume.
    if (entry.errorText) {
        text.SetString(entry.errorText);
        volume->SetElement(uint32_t(volume->FindMember("Error", true)), text);
    }
    out = std::move(held);
}

void ConfigDB::CallMethod(int32_t id, Executor& ex) {
    if (id < kIdAdd || id > kIdFlags) return ValObj::CallMethod(id, ex);
    // Holds a count on this object, so it survives the call even if the script's last reference
    // goes meanwhile.
    Val self;
    self.SetObject(this);
    NativeArgs args(ex);
    Val result;
    switch (id) {
    case kIdAdd: Add(args, ex); break;
    case kIdRemove: Remove(args, ex); break;
    default: {
        const int32_t index = args.GetInt(0);
        if (index < 0 || uint32_t(index) >= dbaseStyles.entries.Count()) ThrowError(kErrBounds);
        result.SetInt(int32_t(dbaseStyles.entries[uint32_t(index)].flags));
        break;
    }
    }
    Return(ex, result);
}

// Yields indexes, not volumes; GetMember turns an index into a volume. The count is read anew at
// each step, so a list that shrinks during the loop ends it early.
bool ConfigDB::Enumerate(uint32_t& cursor, Val& out) {
    if (cursor >= dbaseStyles.entries.Count()) return false;
    out.SetInt(int32_t(cursor++));
    return true;
}

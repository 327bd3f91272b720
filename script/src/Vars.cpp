// Vars, a scope of named variables kept in a sorted name table, and the argument list of a call.
#include "script/Vars.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "core/Error.h"
#include "script/Executor.h"
#include "script/ScriptErrors.h"
#include "script/StringObj.h"

constinit ClassPtr VarSetClass("VarSet", nullptr);
constinit ClassPtr ObjectClass("Object", nullptr);
constinit ClassPtr ArgumentsClass("Arguments", nullptr);

VarName::VarName(const char* name) {
    size_t n = strlen(name);
    if (n > kMaxLength) ThrowError(kErrNameTooLong);
    for (size_t i = 0; i < n; ++i) text[i] = name[i] == '-' ? '_' : name[i];
}

bool VarName::Less(const VarName& a, const VarName& b) { return memcmp(a.text, b.text, 32) < 0; }

bool VarName::Greater(const VarName& a, const VarName& b) { return memcmp(a.text, b.text, 32) > 0; }

int Vars::NameTable::Compare(const void* key, const VarEntry& element) const {
    return memcmp(static_cast<const VarName*>(key)->text, element.name.text, 32);
}

namespace {

std::atomic<uint64_t> lastStamp{0};

// Every call makes scopes: each thread takes its stamps in runs, so that
// only one in a run costs an atomic step.
constexpr uint64_t kStampRun = 1024;
thread_local uint64_t nextStamp = 0, stampsLeft = 0;

uint64_t NewStamp() {
    if (stampsLeft == 0) {
        nextStamp = lastStamp.fetch_add(kStampRun, std::memory_order_relaxed) + 1;
        stampsLeft = kStampRun;
    }
    --stampsLeft;
    return nextStamp++;
}

}  // namespace

Vars::Vars() : ArrObj(VarSetClass.GetClass()), stamp(NewStamp()) {}

Vars::Vars(ValObj* classObj) : ArrObj(classObj), stamp(NewStamp()) {}

namespace {

uint64_t BigEndianWord(const char* p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// memcmp of two 32-byte keys, a word at a time.
int CompareKeys(const char* a, const char* b) {
    for (int i = 0; i < 32; i += 8) {
        uint64_t x = BigEndianWord(a + i), y = BigEndianWord(b + i);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace

uint64_t Vars::NewSharedStamp() { return NewStamp(); }

int32_t Vars::FindMember(const char* name, bool create) { return FindKey(VarName(name), name, create); }

int32_t Vars::FindKey(const VarName& key, const char* name, bool create, uint32_t* hint) {
    uint32_t lo = 0, hi = names.Count();
    // Every call of a function builds its locals alike: the name is most
    // likely where it was last time.
    if (hint && *hint < hi && CompareKeys(key.text, names[*hint].name.text) == 0) return names[*hint].index;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        const VarEntry& entry = names[mid];
        int c = CompareKeys(key.text, entry.name.text);
        if (c == 0) {
            if (hint) *hint = mid;
            return entry.index;
        }
        if (c < 0) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    if (!create) return ValObj::FindMember(name, create);
    // A new name leaves the shared table: ids found here under the shared
    // stamp would be taken as right in the scopes without it.
    if (stampShared) {
        stamp = NewStamp();
        stampShared = false;
    }
    VarEntry entry;
    entry.name = key;
    entry.index = int32_t(elements.Count());
    elements.Grow(1);
    try {
        // The search above ended at the key's sorted place.
        names.InsertAt(lo, 1);
        names[lo] = entry;
        if (hint) *hint = lo;
    } catch (...) {
        // Without its name the new element is unreachable: take it back.
        elements.Remove(elements.Count() - 1, 1);
        throw;
    }
    return entry.index;
}

void Vars::Adopt(const VarEntry* table, uint32_t n, uint32_t elementCount, uint64_t sharedStamp) {
    elements.Grow(elementCount);
    try {
        names.Fill(table, n);
    } catch (...) {
        elements.Remove(0, elements.Count());
        throw;
    }
    if (sharedStamp) {
        stamp = sharedStamp;
        stampShared = true;
    }
}

void Vars::Recycle(Val* first) {
    if (first && elements.Count()) {
        while (elements.Count() > 1) elements.DropTop();
        elements.PopInto(*first);
    }
    elements.Empty();
    names.Empty();
    stamp = NewStamp();
    stampShared = false;
}

bool Vars::RemoveName(const char* name) {
    VarName key(name);
    int32_t at = names.IndexOf(&key);
    if (at < 0) return false;
    int32_t index = names[uint32_t(at)].index;
    names.Remove(uint32_t(at), 1);
    stamp = NewStamp();
    stampShared = false;
    elements[uint32_t(index)].Clear();
    return true;
}

bool Vars::Enumerate(uint32_t& cursor, Val& out) {
    while (cursor < names.Count()) {
        VarEntry entry = names[cursor++];
        const Val& value = elements[uint32_t(entry.index)];
        CodePos pos;
        NativeFunc fn;
        if (value.GetCode(pos) || value.GetNative(fn)) continue;
        out.SetString(entry.name.text);
        return true;
    }
    return false;
}

VarsObj::VarsObj() : Vars(ObjectClass.GetClass()) {}

VarsObj::VarsObj(ValObj* classObj) : Vars(classObj) {}

void VarsObj::CallMethod(int32_t id, Executor& ex) {
    if (uint32_t(id) < elements.Count()) {
        const Val& element = elements[uint32_t(id)];
        CodePos pos;
        NativeFunc fn;
        // A method of a script-made object runs with the object as this;
        // the caller's this-object is kept in the call frame.
        if (element.GetCode(pos) || element.GetNative(fn)) ex.SetThis(this);
    }
    Vars::CallMethod(id, ex);
}

Args::Args(uint32_t n) : Vars(ArgumentsClass.GetClass()) { elements.Grow(n); }

Val Args::List(const Val* arguments, uint32_t count) {
    Args* args = new Args(0);
    Val list;
    list.SetObject(args);
    args->Release();
    for (uint32_t i = 0; i < count; ++i) args->Set(i, arguments[i]);
    return list;
}

int32_t Args::FindMember(const char* name, bool) { return strcmp(name, "length") == 0 ? kIdLength : kIdUnknown; }

void Args::GetMember(int32_t id, Val& out) {
    if (id == kIdLength) {
        out.SetInt(int32_t(elements.Count()));
    } else if (uint32_t(id) < elements.Count()) {
        out.Assign(elements[uint32_t(id)]);
    } else {
        out.Clear();
    }
}

bool Args::Enumerate(uint32_t& cursor, Val& out) {
    if (cursor >= elements.Count()) return false;
    out.SetInt(int32_t(cursor++));
    return true;
}

const Val& Args::At(uint32_t i) const { return i < elements.Count() ? elements[i] : Val::Undefined(); }

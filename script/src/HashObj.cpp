// HashObj, the script "Hash": integer pairs {key, value} searched in order, with a counter for the next value.
#include "HashObj.h"

#include <cstdlib>

#include "core/Error.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"

namespace {

// The order must match the enum below, since FindMember adds a name's place to kMemberBase.
const char kHashNames[] = "Index\0GetIndex\0Add\0Size\0";

// Method ids start above kMemberBase because small ids serve as entry positions in GetMember.
enum : int32_t {
    kIdIndex = int32_t(HashObj::kMemberBase + 1),
    kIdGetIndex,
    kIdAdd,
    kIdSize,
};

// new Hash(...): the arguments are ignored.
void ConstructHash(Executor& ex) {
    NativeArgs args(ex);
    args.SetInstance(new HashObj());
}

}  // namespace

ClassGlobal HashClass("Hash", MakeClassObj<ConstructHash>);

HashObj::HashObj() : ValObj(HashClass.GetClass()) {}

HashObj::~HashObj() {
    for (Entry* page : pages) free(page);
}

int32_t HashObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kHashNames, name)) return int32_t(kMemberBase + uint32_t(pos));
    return ValObj::FindMember(name, create);
}

void HashObj::GetMember(int32_t id, Val& out) {
    // An id below count is a position and yields that entry's value. The cast turns negative ids
    // into huge numbers, which go on to ValObj.
    if (uint32_t(id) < count) {
        out.SetInt(At(uint32_t(id)).value);
        return;
    }
    ValObj::GetMember(id, out);
}

// Hands out the positions 0 to count - 1, not the keys; GetIndex turns a position into its key.
bool HashObj::Enumerate(uint32_t& cursor, Val& out) {
    if (cursor >= count) return false;
    out.SetInt(int32_t(cursor++));
    return true;
}

void HashObj::Append(int32_t key, int32_t value) {
    // A page is added only when the existing ones are full: with two full pages, count /
    // kPageEntries is 2 and equals pages.Count(). Entries already stored never move.
    if (count % kPageEntries == 0 && count / kPageEntries == pages.Count()) {
        pages.Grow(1);
        auto* page = static_cast<Entry*>(calloc(kPageEntries, sizeof(Entry)));
        if (!page) {
            // Takes the empty slot out again before throwing, so pages keeps matching count and
            // the destructor meets only real pages.
            pages.Remove(pages.Count() - 1, 1);
            ThrowError(kErrNoMemory);
        }
        pages[pages.Count() - 1] = page;
    }
    pages[count / kPageEntries][count % kPageEntries] = Entry{key, value};
    ++count;
}

// Searches from the front, so of several entries with the same key the first one added wins.
bool HashObj::Index(int32_t key, bool create, int32_t& value) {
    for (uint32_t i = 0; i < count; ++i) {
        if (At(i).key == key) {
            value = At(i).value;
            return true;
        }
    }
    if (!create) return false;
    // The counter wraps as a 32-bit word would.
    int32_t next = int32_t(uint32_t(counter) + 1);
    // Append may throw, so the counter moves on only after the entry is stored.
    Append(key, next);
    counter = next;
    value = next;
    return true;
}

void HashObj::Add(int32_t key, int32_t value) {
    Append(key, value);
    // The counter only rises: after Add(7, 40) and Add(8, 12) it is 40 if it began lower, and a
    // new key given to Index gets 41.
    if (value > counter) counter = value;
}

void HashObj::CallMethod(int32_t id, Executor& ex) {
    if (id < kIdIndex || id > kIdSize) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    Val result;
    switch (id) {
    case kIdIndex: {
        int32_t key = args.GetInt(0);
        // Create defaults to true, so Index with a key alone adds the key when it is unknown.
        int32_t create = args.Count() > 1 ? args.GetBool(1) : 1;
        int32_t value;
        if (Index(key, create != 0, value)) result.SetInt(value);
        break;
    }
    case kIdGetIndex: {
        // A negative position becomes a huge unsigned number and fails the range test, like one
        // past the end.
        uint32_t position = uint32_t(args.GetInt(0));
        if (position < count) result.SetInt(At(position).key);
        break;
    }
    case kIdAdd:
        Add(args.GetInt(0), args.GetInt(1));
        break;
    case kIdSize:
        result.SetInt(int32_t(count));
        break;
    }
    ex.Push(result);
    ex.ReturnFromCall();
}

// Scopes of named variables and the argument list of a call.
//
// A `Vars` is an array whose elements are variable values, plus a table of
// names kept in byte order that maps each name to its element index. The
// index is the order of creation, so a value's id stays fixed while names
// come and go. `VarsObj` is the object `new` makes for a script constructor;
// `Args` holds a call's arguments in order.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/Arrays.h"
#include "script/ArrObj.h"

// Class records of the scope classes; none can be made with `new`.
extern ClassPtr VarSetClass;     // "VarSet": every scope and call's locals
extern ClassPtr ObjectClass;     // "Object": what `new` makes for a script function
extern ClassPtr ArgumentsClass;  // "Arguments"

// The key of a variable: at most 31 bytes, zero-padded to 32, plus a
// terminating byte. "-" is stored as "_", so "a-b" and "a_b" are one name.
struct VarName {
    static constexpr uint32_t kMaxLength = 31;

    VarName() = default;
    // Errors: 7000 for a name of 32 bytes or more.
    explicit VarName(const char* text);

    // Unsigned comparison of the 32 bytes.
    static bool Less(const VarName& a, const VarName& b);
    static bool Greater(const VarName& a, const VarName& b);

    char text[33] = {};  // zero-padded name and terminator
};

#pragma pack(push, 1)
// One name of a scope and the element index it names. Packed so that the
// 64 KB limit of the name table allows as many names as the stored width.
struct VarEntry {
    VarName name;
    int32_t index;
};
#pragma pack(pop)
static_assert(sizeof(VarEntry) == 37, "name, terminator and index");

class Vars : public ArrObj {
public:
    // An empty scope of class "VarSet".
    Vars();
    // An empty scope of the given class (counted; may be null).
    explicit Vars(ValObj* classObj);

    // The element index of name. A missing name: with create, a new
    // undefined element and an entry for it; without, the base names
    // ("valueOf" -13 ...) or -1. Errors: 7000, 617, 652.
    int32_t FindMember(const char* name, bool create) override;
    Vars* AsVars() override { return this; }
    // FindMember by the name's key when there is one.
    int32_t FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint = nullptr) override {
        return key ? FindKey(*key, name, create, hint) : FindMember(name, create);
    }
    // The variable names in byte order from cursor, as new Strings, leaving
    // out variables that hold functions (values convertible to a code
    // position or a native routine).
    bool Enumerate(uint32_t& cursor, Val& out) override;

    // Removes name from the name table; its element stays, cleared. False
    // when the name is absent. Errors: 7000.
    bool RemoveName(const char* name);
    // Identifies this scope and its set of names: unique in the process,
    // changed when a name goes, so an id found for a name under one stamp
    // stays right while the stamp lasts.
    uint64_t Stamp() const { return stamp; }
    // The stamp while it is a name table's (see Adopt), else 0.
    uint64_t SharedStamp() const { return stampShared ? stamp : 0; }
    // Number of names and the entry at position i in byte order.
    // Requires: i < NameCount().
    uint32_t NameCount() const { return names.Count(); }
    const VarEntry& NameAt(uint32_t i) const { return names[i]; }
    // No names and no elements: a call's locals before its first variable.
    bool IsEmpty() const { return names.Count() == 0 && elements.Count() == 0; }
    // Fills an empty scope at once with n names (in byte order, each naming
    // an element below elementCount) and elementCount undefined elements,
    // as creating them one by one would. Requires: IsEmpty(). Errors: 617, 652.
    // A non-zero sharedStamp (from NewSharedStamp) becomes the scope's stamp
    // while its names are those of the table: scopes filled from one table
    // then share it, as every id found in one is right in the others.
    void Adopt(const VarEntry* table, uint32_t n, uint32_t elementCount, uint64_t sharedStamp = 0);
    // A stamp unique in the process for scopes of one name table.
    static uint64_t NewSharedStamp();
    // Makes the scope new and empty again, as a new Vars would be, keeping
    // its blocks: the locals of a call that nothing else holds serve the
    // next call. The elements are released last first, as on destruction,
    // except that first (when not null) takes element 0 instead.
    void Recycle(Val* first = nullptr);

private:
    // FindMember with the name's key made already.
    int32_t FindKey(const VarName& key, const char* name, bool create, uint32_t* hint = nullptr);

    class NameTable : public Core<VarEntry, 10, 0> {
    public:
        int Compare(const void* key, const VarEntry& element) const override;
        // No entries, the block kept for Fill (its spare slots zero, as
        // growing expects).
        void Empty() {
            if (count) memset(static_cast<void*>(data), 0, size_t(count) * sizeof(VarEntry));
            if (count > keptSlots) keptSlots = Capacity(count);
            count = 0;
        }
        // Inserting and removing may move or shrink the block to the
        // count's capacity: the kept slots are forgotten first.
        void InsertAt(uint32_t index, uint32_t n) {
            keptSlots = 0;
            Core::InsertAt(index, n);
        }
        void Remove(uint32_t index, uint32_t n) {
            keptSlots = 0;
            Core::Remove(index, n);
        }
        // Copies n entries into an empty table. Errors: 617, 652.
        void Fill(const VarEntry* table, uint32_t n) {
            if (!data || n > keptSlots) {
                Grow(n);
                keptSlots = 0;  // the block may have moved: its size is the count's again
            } else {
                count = n;
            }
            memcpy(static_cast<void*>(data), table, size_t(n) * sizeof(VarEntry));
        }

    private:
        uint32_t keptSlots = 0;  // slots of the block that Empty kept
    };

    NameTable names;           // sorted by name
    uint64_t stamp;            // see Stamp
    bool stampShared = false;  // stamp is a name table's (see Adopt)
};

// The object of `new` on a script constructor function.
class VarsObj : public Vars {
public:
    VarsObj();  // class "Object"
    // Of another class (counted; may be null), for host classes with free
    // properties.
    explicit VarsObj(ValObj* classObj);
    // A member holding a function runs with this object as the this-object.
    void CallMethod(int32_t id, Executor& ex) override;
};

// The argument list of one call: elements are the arguments in order.
class Args : public Vars {
public:
    static constexpr int32_t kIdLength = 2001;

    // n undefined arguments. Errors: 617, 652.
    explicit Args(uint32_t n = 0);
    // A held list of copies of count arguments, for a call.
    static Val List(const Val* arguments, uint32_t count);

    // Knows only "length"; every other name is -1, the base names included.
    int32_t FindMember(const char* name, bool create) override;
    int32_t FindVarName(const VarName*, const char* name, bool create, uint32_t* = nullptr) override {
        return Args::FindMember(name, create);
    }
    // "length" gives the count; an index below it the argument; anything
    // else undefined.
    void GetMember(int32_t id, Val& out) override;
    // The indices 0 to count-1 as integers.
    bool Enumerate(uint32_t& cursor, Val& out) override;

    // Stores a copy of value as argument i, growing the list. Errors: 617, 652.
    void Set(uint32_t i, const Val& value) { SetElement(i, value); }
    // Argument i, or the shared undefined value past the end.
    const Val& At(uint32_t i) const;
    // Recycle for a call's next arguments, made inline. The stamp stays: a
    // list knows only "length" whatever it holds, so an id found under its
    // stamp stays right.
    [[gnu::always_inline]] void RecycleArgs() {
        if (NameCount() || SharedStamp()) {
            Recycle();
            return;
        }
        while (elements.Count()) elements.DropTop();  // last first, as Recycle
    }
};

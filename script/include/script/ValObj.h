// The base of every script object.
//
// A `ValObj` is reference counted (a new object starts at 1, owned by its
// creator) and knows its script class object. Scripts reach its properties
// and methods through member ids: FindMember turns a name into an id, then
// GetMember, SetMember and CallMethod work on the id. The nine virtual
// operations keep this order in every script class.
//
// Member ids: a class's own members are 1-based positions in its member-name
// list plus a class base; "valueOf", "constructor" and "toString" are -15,
// -14 and -13 everywhere; -2 asks a class object or function to construct;
// -1 is unknown; other ids from 0 up are element indices.
//
// A method called through CallMethod pops its `Args` (NativeArgs), pushes
// exactly one result and calls Executor::ReturnFromCall. Failures are Error
// values thrown at any step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "script/Val.h"

constexpr int32_t kIdValueOf = -15;
constexpr int32_t kIdConstructor = -14;
constexpr int32_t kIdToString = -13;
constexpr int32_t kIdConstruct = -2;
constexpr int32_t kIdUnknown = -1;

struct VarName;
class Vars;

class ValObj {
public:
    // Takes a reference to classObj (may be null).
    explicit ValObj(ValObj* classObj);
    ValObj(const ValObj&) = delete;
    ValObj& operator=(const ValObj&) = delete;
    // Releases the class object.
    virtual ~ValObj();

    // Converts the object to the wanted tag; the base has no conversions.
    virtual bool GetAs(uint16_t wanted, ValPayload& out);
    // The member id of name, -1 when unknown. Only scopes create members.
    virtual int32_t FindMember(const char* name, bool create);
    // FindMember for a name the code holds, with its scope key (null when
    // the name is too long for one). Scopes look the key up directly,
    // trying first the table position in hint (then updated); every other
    // class answers FindMember(name, create). A scope class that overrides
    // FindMember overrides this too.
    virtual int32_t FindVarName(const VarName* /*key*/, const char* name, bool create, uint32_t* /*hint*/ = nullptr) {
        return FindMember(name, create);
    }
    // Writes a member; the base raises 7010.
    virtual void SetMember(int32_t id, const Val& value, Executor& ex);
    // Reads a member into out (cleared first): "valueOf" gives the object,
    // "constructor" its class object; anything else leaves undefined.
    virtual void GetMember(int32_t id, Val& out);
    // Calls a member; the base answers "toString" with undefined and raises
    // 7010 for any other id.
    virtual void CallMethod(int32_t id, Executor& ex);
    // Produces the next key for for-in from cursor (starts at 0) and moves
    // the cursor on; false when there is none. The base has none.
    virtual bool Enumerate(uint32_t& cursor, Val& out);

    // The object as a scope, or null: a cheaper dynamic_cast<Vars*>.
    virtual Vars* AsVars() { return nullptr; }

    // Small objects come from per-thread lists of freed blocks: calls make
    // and drop several (locals, arguments, function objects) each time.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;
    // Elements made in place (arrays of values) still need placement new.
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    void AddRef() { ++refCount; }
    // Drops one reference; the object is deleted when none is left.
    void Release() {
        if (--refCount == 0) delete this;
    }

    int32_t RefCount() const { return refCount; }
    ValObj* ClassObject() const { return classObj; }
    // Replaces the class object (new one counted, old one released); script
    // constructor functions make themselves the class of what they build.
    void SetClassObject(ValObj* obj);

private:
    int32_t refCount = 1;  // plain integer: script objects live on one thread
    ValObj* classObj;      // counted, may be null
};

// Val's inline parts that need the reference count.

inline void Val::ReleaseHeld() {
    ValObj* obj = w.obj;
    tag = kTagUndefined;
    Zero();
    obj->Release();
}

inline Val::Val(const Val& other) : w(other.w), aux(other.aux), tag(other.tag) {
    if (Counted()) w.obj->AddRef();
}

inline Val& Val::operator=(Val&& other) noexcept {
    if (this == &other) return *this;
    // Detach the source first: releasing our old object may destroy the
    // array the source lives in.
    ValWord nw = other.w;
    int32_t na = other.aux;
    uint16_t nt = other.tag;
    other.tag = kTagUndefined;
    other.Zero();
    Clear();
    w = nw;
    aux = na;
    tag = nt;
    return *this;
}

inline void Val::Assign(const Val& source) {
    // Take the copy and its reference before the old value goes: the source
    // may be this value or live inside the object being released.
    ValWord nw = source.w;
    int32_t na = source.aux;
    uint16_t nt = source.tag;
    if (nt == kTagObject || nt == kTagMember) nw.obj->AddRef();
    Clear();
    w = nw;
    aux = na;
    tag = nt;
}

inline void Val::SetObject(ValObj* obj) {
    if (!obj) {
        Clear();
        return;
    }
    obj->AddRef();
    Clear();
    w.obj = obj;
    tag = kTagObject;
}

inline void Val::SetMember(ValObj* obj, int32_t id) {
    obj->AddRef();
    Clear();
    w.obj = obj;
    aux = id;
    tag = kTagMember;
}

// Member-name lists are runs of NUL-terminated names ended by an empty name.
// The 1-based position of name (exact bytes), or 0 when it is absent.
int32_t FindMemberName(const char* list, const char* name);

// True when obj is exactly a T, told by the type record's address alone: a
// type seen through two records answers false, so this only guards fast
// paths whose general path serves every type.
template <class T>
inline bool IsExactly(const ValObj& obj) {
    return &typeid(obj) == &typeid(T);
}

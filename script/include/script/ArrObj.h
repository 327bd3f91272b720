// The script "Array" and the element store of every scope.
//
// An `ArrObj` holds a growable array of values. Member ids from 0 up that lie
// below the element count are elements; writing past the end grows the array
// with undefined elements; ids from 0xFFFF0000 up are the class's own members
// and never elements. Calling an element that holds a script function jumps
// to it; one that holds a native routine runs it and returns from the call.
//
// The "Array" members ("length", "Delete", "search", "join", "sort",
// "reverse") are found by ArrObj's own FindMember; scopes, which derive from
// it, look names up among their variables instead and never see them.
#pragma once

#include <cstdint>

#include "script/ClassObj.h"
#include "script/ValArray.h"
#include "script/ValObj.h"

class ClassGlobal;

// Class record of "Array", usable with `new`.
extern ClassGlobal ArrayClass;

class ArrObj : public ValObj {
public:
    // An empty array of class "Array".
    ArrObj();
    // An empty array of the given class (counted; may be null).
    explicit ArrObj(ValObj* classObj);

    // First id of the class's own members: never an element index.
    static constexpr uint32_t kMemberBase = 0xFFFF0000u;
    static constexpr int32_t kIdLength = int32_t(kMemberBase + 1);

    // The "Array" member names, then the base names.
    int32_t FindMember(const char* name, bool create) override;
    // An element, "length", else the base.
    void GetMember(int32_t id, Val& out) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    // An element holding a function, the "Array" methods, else the base.
    void CallMethod(int32_t id, Executor& ex) override;
    // The indices 0 to count-1 as integers.
    bool Enumerate(uint32_t& cursor, Val& out) override;

    uint32_t Count() const { return elements.Count(); }
    // Requires: i < Count().
    Val& At(uint32_t i) { return elements[i]; }
    // Stores a copy at index, first growing to index + 1 elements. Indexes
    // from kMemberBase up are ignored. Errors: 617, 652.
    void SetElement(uint32_t index, const Val& value);
    // Appends a copy. Errors: 617, 652.
    void Append(const Val& value) { elements.Push(value); }
    // Appends n undefined elements. Errors: 617, 652.
    void Grow(uint32_t n) { elements.Grow(n); }

protected:
    ValArray elements{10};  // the values, cleared last first on destruction

private:
    // The "Array" methods; false for an id that is none of them.
    bool CallArrayMethod(int32_t id, Executor& ex);
    // Merge sort of every element with compare (a script function) or, when
    // it is undefined, by integer value.
    void Sort(const Val& compare, Executor& ex);
};

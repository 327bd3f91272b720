// The script "Array" and the element store of every scope.
//
// An `ArrObj` holds a growable array of values. Member ids from 0 up that lie
// below the element count are elements; writing past the end grows the array
// with undefined elements; ids from 0xFFFF0000 up are the class's own members
// and never elements. Calling an element that holds a script function jumps
// to it; one that holds a native routine runs it and returns from the call.
#pragma once

#include <cstdint>

#include "script/ClassObj.h"
#include "script/ValArray.h"
#include "script/ValObj.h"

// Class record of "Array".
extern ClassPtr ArrayClass;

class ArrObj : public ValObj {
public:
    // An empty array of class "Array".
    ArrObj();
    // An empty array of the given class (counted; may be null).
    explicit ArrObj(ValObj* classObj);

    // First id of the class's own members: never an element index.
    static constexpr uint32_t kMemberBase = 0xFFFF0000u;

    void GetMember(int32_t id, Val& out) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;

    uint32_t Count() const { return elements.Count(); }
    // Requires: i < Count().
    Val& At(uint32_t i) { return elements[i]; }
    // Stores a copy at index, first growing to index + 1 elements. Indexes
    // from kMemberBase up are ignored. Errors: 617, 652.
    void SetElement(uint32_t index, const Val& value);
    // Appends a copy. Errors: 617, 652.
    void Append(const Val& value) { elements.Push(value); }

protected:
    ValArray elements{10};  // the values, cleared last first on destruction
};

// ArrObj, the script "Array" and the element store of every scope: elements by index, enumeration, the array
// methods and Sort with a script compare function.
#include "script/ArrObj.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "NativeText.h"
#include "core/Error.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "script/StringObj.h"
#include "script/Vars.h"

namespace {

const char kArrayNames[] = "length\0Delete\0search\0join\0sort\0reverse\0";

enum : int32_t {
    kIdDelete = int32_t(ArrObj::kMemberBase + 2),
    kIdSearch,
    kIdJoin,
    kIdSort,
    kIdReverse,
};

// new Array(), new Array(n) with n undefined elements, new Array(a, b, ...).
void ConstructArray(Executor& ex) {
    NativeArgs args(ex);
    auto* array = new ArrObj();
    Val hold;
    hold.SetObject(array);
    array->Release();
    if (args.Count() == 1) {
        array->Grow(uint32_t(args.GetInt(0)));
    } else if (args.Count() > 1) {
        for (uint32_t i = 0; i < args.Count(); ++i) array->Append(args.Get(i));
    }
    array->AddRef();
    args.SetInstance(array);
}

}  // namespace

ClassGlobal ArrayClass("Array", MakeClassObj<ConstructArray>);

ArrObj::ArrObj() : ValObj(ArrayClass.GetClass()) {}

ArrObj::ArrObj(ValObj* classObj) : ValObj(classObj) {}

int32_t ArrObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kArrayNames, name)) return int32_t(kMemberBase + uint32_t(pos));
    return ValObj::FindMember(name, create);
}

void ArrObj::GetMember(int32_t id, Val& out) {
    if (uint32_t(id) < elements.Count()) {
        out.Assign(elements[uint32_t(id)]);
        return;
    }
    if (id == kIdLength) {
        out.SetInt(int32_t(elements.Count()));
        return;
    }
    ValObj::GetMember(id, out);
}

void ArrObj::SetMember(int32_t id, const Val& value, Executor&) { SetElement(uint32_t(id), value); }

void ArrObj::SetElement(uint32_t index, const Val& value) {
    if (index >= kMemberBase) return;
    if (index >= elements.Count()) {
        // Copy first: value may be an element that growing moves.
        Val copy(value);
        elements.Grow(index + 1 - elements.Count());
        elements[index] = std::move(copy);
        return;
    }
    elements[index].Assign(value);
}

bool ArrObj::Enumerate(uint32_t& cursor, Val& out) {
    if (cursor >= elements.Count()) return false;
    out.SetInt(int32_t(cursor++));
    return true;
}

void ArrObj::CallMethod(int32_t id, Executor& ex) {
    if (uint32_t(id) < elements.Count()) {
        const Val& element = elements[uint32_t(id)];
        CodePos pos;
        NativeFunc fn;
        if (element.GetCode(pos)) {
            // The call frame is already on the stack; the run goes on in the body.
            ex.JumpTo(pos);
            return;
        }
        if (element.GetNative(fn)) {
            fn(ex);
            ex.ReturnFromCall();
            return;
        }
    }
    if (CallArrayMethod(id, ex)) return;
    ValObj::CallMethod(id, ex);
}

bool ArrObj::CallArrayMethod(int32_t id, Executor& ex) {
    if (id < kIdDelete || id > kIdReverse) return false;
    // The array stays alive while its method runs, whatever a compare
    // function does with the variable that held it.
    Val self;
    self.SetObject(this);
    NativeArgs args(ex);
    Val result;
    switch (id) {
    case kIdDelete: {
        uint32_t index = uint32_t(args.GetInt(0));
        if (index < elements.Count()) {
            result = std::move(elements[index]);
            elements.Remove(index, 1);
        }
        break;
    }
    case kIdSearch: {
        if (args.Count() < 1) ThrowError(kErrUnknownMethod);
        int32_t wanted;
        if (args.Get(0).GetInt(wanted)) {
            for (uint32_t i = 0; i < elements.Count(); ++i) {
                int32_t v;
                if (elements[i].GetInt(v) && v == wanted) {
                    result.SetInt(int32_t(i));
                    break;
                }
            }
            break;
        }
        OwnedText text(args.GetString(0));
        for (uint32_t i = 0; i < elements.Count(); ++i) {
            // A toString of script code may change the array: copy first.
            Val element(elements[i]);
            OwnedText other(element.ToString(&ex));
            if (other && strcmp(other.get(), text.get()) == 0) {
                result.SetInt(int32_t(i));
                break;
            }
        }
        break;
    }
    case kIdJoin: {
        OwnedText separator(args.GetString(0));
        std::string joined;
        bool first = true;
        for (uint32_t i = 0; i < elements.Count(); ++i) {
            Val element(elements[i]);
            OwnedText t(element.ToString(&ex));
            if (!t) continue;  // no text form: left out with its separator
            if (!first) joined += separator.get();
            joined += t.get();
            first = false;
        }
        result.SetString(joined.c_str());
        break;
    }
    case kIdSort: {
        const Val& compare = args.Get(0);
        CodePos pos;
        if (args.Count() > 0 && !compare.GetCode(pos)) ThrowError(kErrCannotCast);
        CodePos saved = ex.GetPosition();
        try {
            Sort(args.Count() > 0 ? compare : Val::Undefined(), ex);
        } catch (...) {
            try {
                ex.JumpTo(saved);
            } catch (const Error&) {
                // No code ran before the sort; nothing to go back to.
            }
            throw;
        }
        ex.JumpTo(saved);
        break;
    }
    case kIdReverse:
        for (uint32_t i = 0, n = elements.Count(); i < n / 2; ++i) std::swap(elements[i], elements[n - 1 - i]);
        break;
    }
    ex.Push(result);
    ex.ReturnFromCall();
    return true;
}

namespace {

// The merge sort of "sort". Each merge copies the left run aside and merges
// it with the right run into place: the same comparisons, in the same order,
// as merging in place by rotation, without moving the elements between. One
// argument list serves every call of the compare function while nothing else
// holds it.
class ArraySorter {
public:
    ArraySorter(ValArray& elements, const Val& compare, Executor& ex)
        : elements(elements), compare(compare), ex(ex) {
        compare.GetCode(pos);
        aside.reserve(elements.Count() / 2 + 1);
    }

    void Sort(uint32_t lo, uint32_t hi) {
        if (hi - lo < 2) return;
        uint32_t mid = lo + (hi - lo) / 2;
        Sort(lo, mid);
        Sort(mid, hi);
        Merge(lo, mid, hi);
    }

private:
    // Merges [lo, mid) and [mid, hi). The slots [out, right) are the ones
    // whose values wait aside; whatever leaves the loop puts those back, so a
    // failing compare function leaves every element in the array.
    void Merge(uint32_t lo, uint32_t mid, uint32_t hi) {
        aside.clear();
        for (uint32_t i = lo; i < mid; ++i) aside.push_back(elements[i]);
        uint32_t left = 0, out = lo, right = mid;
        struct PutBack {
            ArraySorter& s;
            uint32_t& left;
            uint32_t& out;
            ~PutBack() {
                for (; left < s.aside.size() && out < s.elements.Count(); ++left, ++out)
                    s.elements[out] = std::move(s.aside[left]);
            }
        } putBack{*this, left, out};
        while (left < aside.size() && right < hi) {
            bool first = ComesFirst(aside[left], elements[right]);
            // A compare function may shrink the array; stop rather than run past it.
            if (hi > elements.Count()) return;
            if (first) {
                elements[out++] = std::move(aside[left++]);
            } else {
                elements[out++] = elements[right++];
            }
        }
    }

    bool ComesFirst(const Val& a, const Val& b) {
        if (compare.IsUndefined()) {
            int32_t x, y;
            if (!a.GetInt(x) || !b.GetInt(y)) ThrowError(kErrCannotCast);
            return x < y;
        }
        if (!pair || pair->RefCount() > 1 || pair->Count() != 2) {
            // Kept or grown by the called code: the next call gets a list of
            // its own.
            pair = new Args(2);
            arg.SetObject(pair);
            pair->Release();
        }
        ArrObj& list = *pair;
        list.At(0).Assign(a);
        list.At(1).Assign(b);
        Val result;
        ex.CallFunction(arg, pos, nullptr, result, NewLocals::kYes);
        int32_t order;
        if (!result.GetInt(order)) ThrowError(kErrCannotCast);
        return order < 0;
    }

    ValArray& elements;
    const Val& compare;
    Executor& ex;
    CodePos pos;
    std::vector<Val> aside;  // the left run of the merge under way
    Args* pair = nullptr;    // held by arg
    Val arg;
};

}  // namespace

void ArrObj::Sort(const Val& compare, Executor& ex) {
    // The compare function's values are copies: it may change the array.
    Val keep(compare);
    ArraySorter(elements, keep, ex).Sort(0, elements.Count());
}

// The tagged value of the script engine.
//
// Every value a script handles is a `Val`: a 16-bit tag and a payload whose
// meaning the tag gives. Values that hold an object (tag 5) or a member
// reference (tag 2) own one reference to that object; copying adds one,
// clearing releases it. The tags, conversions and ownership rules are those
// of the stored code and every script class; only the in-memory size (16
// bytes here) is free.
#pragma once

#include <cstdint>

class ValObj;
class Executor;

// Kinds of value; the numbers are part of the compiled-code contract.
enum ValTag : uint16_t {
    kTagUndefined = 0,  // also the script's "null"
    kTagName = 1,       // name operand in code: offset and unit, resolved through the scopes
    kTagMember = 2,     // object (counted) and member id
    kTagInt = 3,        // signed 32 bits
    kTagBool = 4,       // 32-bit word, non-zero is true
    kTagObject = 5,     // ValObj pointer (counted), never null in a value
    kTagCode = 6,       // script function entry: offset and unit
    kTagNative = 7,     // native routine taking the Executor
    kTagMarker = 8,     // interpreter stack only: code offset and count
    kTagDouble = 9,     // IEEE 64-bit
    kTagPosInf = 10,
    kTagNegInf = 11,
    kTagNaN = 12,
};

// A native routine: a global function or a class's constructor.
using NativeFunc = void (*)(Executor& ex);

// A place in compiled code. Units from 0x8000 up are library units of the
// global scope.
struct CodePos {
    uint32_t offset = 0;
    uint16_t unit = 0;
};

// The payload word of a value; which member is live the tag says.
union ValWord {
    int32_t i;         // integer, boolean word
    double d;          // double
    ValObj* obj;       // object, member reference's object
    NativeFunc fn;     // native routine
    uint32_t offset;   // name, code position, marker
};

// The payload of a value, also the output of a conversion (GetAs).
struct ValPayload {
    ValWord w;
    int32_t aux;       // member id; unit of a name or code position; marker count
};

class Val {
public:
    Val() : tag(kTagUndefined) { Zero(); }
    inline Val(const Val& other);
    Val(Val&& other) noexcept : w(other.w), aux(other.aux), tag(other.tag) {
        other.tag = kTagUndefined;
        other.Zero();
    }
    Val& operator=(const Val& other) {
        Assign(other);
        return *this;
    }
    inline Val& operator=(Val&& other) noexcept;
    ~Val() { Clear(); }

    // The one shared, read-only undefined value of the process.
    static const Val& Undefined();

    // Releases an object or member reference; the value becomes undefined.
    void Clear() {
        if (Counted()) {
            ReleaseHeld();
            return;
        }
        tag = kTagUndefined;
        Zero();
    }
    // Copy with reference counting; the new reference is taken before the
    // old one goes, so self-assignment and assigning an element of the old
    // object are safe.
    inline void Assign(const Val& source);

    // The value holds a new "String" with a copy of text (null reads as "").
    // Errors: 652.
    void SetString(const char* text);
    // The value holds obj with a reference added; null makes it undefined.
    [[gnu::always_inline]] inline void SetObject(ValObj* obj);
    // SetObject taking over the caller's reference of obj (not null).
    [[gnu::always_inline]] void AdoptObject(ValObj* obj) {
        Clear();
        w.obj = obj;
        tag = kTagObject;
    }
    // The object of an object value with its reference, handed to the
    // caller: the value is undefined after. Requires: Tag() == kTagObject.
    [[gnu::always_inline]] ValObj* TakeObject() {
        ValObj* obj = w.obj;
        tag = kTagUndefined;
        Zero();
        return obj;
    }
    // The value holds a member reference {obj, id} with a reference added.
    inline void SetMember(ValObj* obj, int32_t id);
    [[gnu::always_inline]] void SetInt(int32_t v) {
        Clear();
        w = Word32(uint32_t(v));
        tag = kTagInt;
    }
    [[gnu::always_inline]] void SetBool(int32_t v) {  // stored as 0 or 1
        Clear();
        w = Word32(v ? 1 : 0);
        tag = kTagBool;
    }
    void SetDouble(double v) {
        Clear();
        w.d = v;
        tag = kTagDouble;
    }
    void SetCode(const CodePos& pos) {
        Clear();
        w = Word32(pos.offset);
        aux = pos.unit;
        tag = kTagCode;
    }
    void SetName(const CodePos& pos) {
        Clear();
        w = Word32(pos.offset);
        aux = pos.unit;
        tag = kTagName;
    }
    void SetNative(NativeFunc fn) {
        Clear();
        w.fn = fn;
        tag = kTagNative;
    }
    void SetMarker(uint32_t offset, uint16_t count) {
        Clear();
        w = Word32(offset);
        aux = count;
        tag = kTagMarker;
    }
    void SetSpecial(ValTag t) {  // kTagPosInf, kTagNegInf or kTagNaN
        Clear();
        tag = t;
    }

    uint16_t Tag() const { return tag; }
    bool IsUndefined() const { return tag == kTagUndefined; }
    int32_t Int() const { return w.i; }
    double Double() const { return w.d; }
    // The object of tag 5 or the member reference's object of tag 2, else null.
    ValObj* Object() const { return tag == kTagObject || tag == kTagMember ? w.obj : nullptr; }
    int32_t MemberId() const { return aux; }
    CodePos Code() const { return CodePos{w.offset, uint16_t(aux)}; }

    // The value as text: a new heap text (free it) or null when the value has
    // no text form. Objects other than "String" need an Executor to run their
    // "toString" member. Errors: 652, 7002 (toString gave a value that is
    // neither undefined nor an object), and whatever toString raises.
    char* ToString(Executor* ex) const;

    // Converts to the wanted tag; false when there is no such conversion.
    // Integers widen to doubles; nothing converts between integers and
    // booleans, from doubles to integers, or from NaN and the infinities.
    // An object payload in out carries no reference.
    bool GetAs(uint16_t wanted, ValPayload& out) const;
    bool GetInt(int32_t& out) const {
        if (tag == kTagInt) {
            out = w.i;
            return true;
        }
        return tag == kTagObject && GetIntSlow(out);
    }
    bool GetDouble(double& out) const {
        if (tag == kTagDouble) {
            out = w.d;
            return true;
        }
        if (tag == kTagInt) {
            out = double(w.i);
            return true;
        }
        return tag == kTagObject && GetDoubleSlow(out);
    }
    bool GetBool(int32_t& out) const {
        if (tag == kTagBool) {
            out = w.i;
            return true;
        }
        return tag == kTagObject && GetBoolSlow(out);
    }
    bool GetCode(CodePos& out) const;
    bool GetNative(NativeFunc& out) const;

private:
    // A payload word holding a 32-bit field, the rest zero. Made whole so it
    // is stored in one piece: a zeroed word patched in halves cannot be
    // forwarded to the whole-word load that copies the value next.
    static ValWord Word32(uint32_t v) {
        ValWord x;
        x.obj = nullptr;
        x.offset = v;
        return x;
    }
    void Zero() {
        w.obj = nullptr;
        aux = 0;
    }
    bool Counted() const { return tag == kTagObject || tag == kTagMember; }
    // Clear for a counted value: detaches, then releases the object.
    inline void ReleaseHeld();
    // The conversions of an object value.
    bool GetIntSlow(int32_t& out) const;
    bool GetDoubleSlow(double& out) const;
    bool GetBoolSlow(int32_t& out) const;

    ValWord w;     // payload word
    int32_t aux;   // member id, unit or marker count
    uint16_t tag;  // ValTag
};

static_assert(sizeof(Val) == 16, "a value is a payload word, an aux word and the tag");

// A new heap text (free it) of the integer written with "%li". Errors: 652.
char* FormatInteger(int32_t value);

// The inline parts that need the object's reference count live with it.
#include "script/ValObj.h"

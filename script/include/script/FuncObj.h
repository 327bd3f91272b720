// Script function values: the "Function" objects the interpreter makes.
//
// `EntryFunc` is what a function definition stores under the function's
// name: the name and the body's code position. `FuncObj` is made at the
// start of every call of a function and stored under the function's own
// name in the call's locals: it leads back to the body (so the function can
// call itself) and carries the call's argument list as "arguments".
#pragma once

#include <cstdint>

#include "script/ClassObj.h"
#include "script/Val.h"
#include "script/ValObj.h"

// Class record of "Function"; scripts cannot create one with `new`.
extern ClassPtr FunctionClass;

class EntryFunc : public ValObj {
public:
    // name: copied. Errors: 652.
    EntryFunc(const char* name, const CodePos& body);
    ~EntryFunc() override;

    // Converts to the body's code position.
    bool GetAs(uint16_t wanted, ValPayload& out) override;
    // "toString" gives the name. The construct id makes the placeholder of
    // `new` (six values below the top: under the call frame and its Args)
    // an instance of this function and continues at the body. Errors: 604
    // with fewer values, 7004 when the placeholder is not an object, 7010.
    void CallMethod(int32_t id, Executor& ex) override;

    const char* Name() const { return name; }
    CodePos Body() const { return body; }
    // Moves the body (its code went to another unit).
    void SetBody(const CodePos& pos) { body = pos; }

private:
    char* name;    // owned
    CodePos body;  // first instruction of the body
};

class FuncObj : public ValObj {
public:
    static constexpr int32_t kIdArguments = 1;

    // Takes a reference to bound (the call's Args).
    FuncObj(ValObj* bound, const CodePos& start);
    ~FuncObj() override;

    // Converts to the code position of the body's start.
    bool GetAs(uint16_t wanted, ValPayload& out) override;
    // Knows "arguments", then the base names.
    int32_t FindMember(const char* name, bool create) override;
    // "arguments" gives the bound argument list.
    void GetMember(int32_t id, Val& out) override;

    CodePos Start() const { return start; }
    // The argument list (null once taken).
    ValObj* Bound() const { return bound; }
    // Hands the argument list's reference to the caller; the object is then
    // only fit for Rebind or deletion.
    ValObj* TakeBound() {
        ValObj* b = bound;
        bound = nullptr;
        return b;
    }
    // Makes a taken object new again, as the constructor would.
    void Rebind(ValObj* bound_, const CodePos& start_) {
        bound_->AddRef();
        bound = bound_;
        start = start_;
    }
    // Moves the start (its code went to another unit).
    void SetStart(const CodePos& pos) { start = pos; }

private:
    ValObj* bound;   // counted; null only once taken
    CodePos start;   // the binding instruction at the body's start
};

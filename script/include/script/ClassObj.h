// Script class objects.
//
// Every script object points at a class object: a `ClassObj` carrying the
// class name and, for classes scripts may create with `new`, the class's
// constructor native. Each class has one `ClassPtr` record that makes its
// class object on first use and keeps it to the end of the process. The
// class objects themselves share one class, the single `ClassClass`.
#pragma once

#include <cstdint>

#include "script/ValObj.h"

// Makes a new class object for the class called name; null installs nothing.
using ClassFactory = ValObj* (*)(const char* name);

// The registration record of one script class.
class ClassPtr {
public:
    // name must be a static text; factory may be null (a class only the host
    // hands out). Constant-initialised, so usable from any static constructor.
    constexpr ClassPtr(const char* name, ClassFactory factory) : name(name), factory(factory) {}
    ClassPtr(const ClassPtr&) = delete;
    ClassPtr& operator=(const ClassPtr&) = delete;
    // Releases the cached class object.
    ~ClassPtr();

    // The cached class object, made on first use by the factory or, without
    // one, as a ClassObj with no constructor. The pointer is borrowed: it
    // stays valid while this record lives. Errors: 652.
    ValObj* GetClass() { return cached ? cached : MakeClass(); }
    const char* Name() const { return name; }
    ClassFactory Factory() const { return factory; }

private:
    ValObj* MakeClass();

    const char* name;              // script name of the class
    ClassFactory factory;          // or null
    ValObj* cached = nullptr;      // counted, made on first use
};

// A class object: what the class's name stands for in scripts.
class ClassObj : public ValObj {
public:
    // name must outlive the object (a static text); ctor may be null.
    ClassObj(NativeFunc ctor, const char* name);

    // Has no readable members: out is left as it was.
    void GetMember(int32_t id, Val& out) override;
    // -2 runs the constructor native, then returns from the call; a class
    // without one raises 7026. "toString" gives the class name. Anything
    // else: 7010.
    void CallMethod(int32_t id, Executor& ex) override;

    NativeFunc Constructor() const { return ctor; }
    const char* Name() const { return name; }

private:
    NativeFunc ctor;   // constructor native, or null
    const char* name;  // class name (static text)
};

// The class of every class object; one instance for the process.
class ClassClass : public ValObj {
public:
    // The single instance (borrowed), made on first use, released at exit.
    static ClassClass* Instance();
    // "toString" gives "Class"; anything else as the base.
    void CallMethod(int32_t id, Executor& ex) override;

private:
    ClassClass() : ValObj(nullptr) {}
};

// Factory of a ClassObj with constructor native ctor, for ClassGlobal.
template <NativeFunc ctor>
ValObj* MakeClassObj(const char* name) {
    return new ClassObj(ctor, name);
}

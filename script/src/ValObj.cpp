// ValObj, the reference-counted base of every script object, with the block pool its objects are allocated from
// and the default member handling.
#include "script/ValObj.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/Error.h"
#include "script/Executor.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "ScriptBlocks.h"

namespace {

// Names every object answers; FindMember gives position - 16 (-15 .. -13).
const char kBaseNames[] = "valueOf\0constructor\0toString\0";

#if defined(__SANITIZE_ADDRESS__)
#define SCRIPT_POOL_BLOCKS 0  // the sanitizer sees every block come and go
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCRIPT_POOL_BLOCKS 0
#endif
#endif
#ifndef SCRIPT_POOL_BLOCKS
#define SCRIPT_POOL_BLOCKS 1
#endif

// Freed object blocks by size in steps of 16 bytes, a few of each kept.
// Plain data without a destructor, so that objects released while the
// thread ends (static destructors included) still find it usable.
struct BlockPool {
    static constexpr size_t kGrain = 16;
    static constexpr size_t kClasses = 16;  // blocks up to 256 bytes
    static constexpr uint32_t kKept = 64;

    struct List {
        void* blocks[kKept];
        uint32_t count;
    };
    List lists[kClasses];
    bool armed;   // the closer of this thread is registered
    bool closed;  // the thread is ending: nothing more is kept

    void* Take(size_t size) {
        size_t c = (size + kGrain - 1) / kGrain;
        if (c < kClasses && lists[c].count) return lists[c].blocks[--lists[c].count];
        return nullptr;
    }
    bool Keep(void* p, size_t size);
    void FreeAll() {
        for (List& list : lists) {
            while (list.count) free(list.blocks[--list.count]);
        }
    }
};

#if SCRIPT_POOL_BLOCKS
thread_local BlockPool pool;  // zero-initialised

// Frees the kept blocks when the thread ends and stops keeping more.
struct PoolCloser {
    PoolCloser() = default;
    PoolCloser(const PoolCloser&) = delete;
    PoolCloser& operator=(const PoolCloser&) = delete;
    ~PoolCloser() {
        pool.closed = true;
        pool.FreeAll();
    }
    void Arm() { pool.armed = true; }
};
thread_local PoolCloser closer;

bool BlockPool::Keep(void* p, size_t size) {
    size_t c = (size + kGrain - 1) / kGrain;
    if (closed || c >= kClasses || lists[c].count == kKept) return false;
    if (!armed) closer.Arm();  // first use in this thread registers the closer
    lists[c].blocks[lists[c].count++] = p;
    return true;
}
#endif

}  // namespace

void* TakeScriptBlock(size_t size) {
#if SCRIPT_POOL_BLOCKS
    return pool.Take(size);
#else
    (void)size;
    return nullptr;
#endif
}

bool KeepScriptBlock(void* p, size_t size) {
#if SCRIPT_POOL_BLOCKS
    return pool.Keep(p, size);
#else
    (void)p;
    (void)size;
    return false;
#endif
}

void* ValObj::operator new(size_t size) {
#if SCRIPT_POOL_BLOCKS
    if (void* p = pool.Take(size)) return p;
#endif
    // Rounded up so that any block of a size class serves any size in it.
    size_t rounded = (size + BlockPool::kGrain - 1) / BlockPool::kGrain * BlockPool::kGrain;
    void* p = malloc(rounded ? rounded : BlockPool::kGrain);
    if (!p) throw std::bad_alloc();
    return p;
}

void ValObj::operator delete(void* p, size_t size) noexcept {
    if (!p) return;
#if SCRIPT_POOL_BLOCKS
    if (pool.Keep(p, size)) return;
#endif
    (void)size;
    free(p);
}

ValObj::ValObj(ValObj* classObj_) : classObj(classObj_) {
    if (classObj) classObj->AddRef();
}

ValObj::~ValObj() {
    if (classObj) classObj->Release();
}

void ValObj::SetClassObject(ValObj* obj) {
    if (obj) obj->AddRef();
    ValObj* old = classObj;
    classObj = obj;
    if (old) old->Release();
}

bool ValObj::GetAs(uint16_t, ValPayload&) { return false; }

int32_t ValObj::FindMember(const char* name, bool) {
    int32_t pos = FindMemberName(kBaseNames, name);
    return pos ? pos - 16 : kIdUnknown;
}

void ValObj::SetMember(int32_t, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

void ValObj::GetMember(int32_t id, Val& out) {
    out.Clear();
    if (id == kIdValueOf) {
        out.SetObject(this);
    } else if (id == kIdConstructor) {
        out.SetObject(classObj);
    }
}

void ValObj::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdToString) ThrowError(kErrUnknownMethod);
    NativeArgs args(ex);
    ex.Push(Val::Undefined());
    ex.ReturnFromCall();
}

bool ValObj::Enumerate(uint32_t&, Val&) { return false; }

int32_t FindMemberName(const char* list, const char* name) {
    int32_t pos = 1;
    for (const char* p = list; *p; p += strlen(p) + 1, ++pos) {
        if (*p == *name && strcmp(p, name) == 0) return pos;
    }
    return 0;
}


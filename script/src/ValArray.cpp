// ValArray: the growable array of values under arrays, scopes and the interpreter's value stack.
#include "script/ValArray.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/Arrays.h"
#include "core/Error.h"
#include "ScriptBlocks.h"

void ValArray::Reserve(uint32_t total) {
    if (total <= capacity) return;
    uint32_t cap = uint32_t((uint64_t(total) + step - 1) / step * step);
    // The limit of a 64 KB table of stored-width values, in elements.
    CheckArraySize(cap, kStoredValBytes);
    // Values hold no pointers into their own array, so moving them bytewise
    // with the block is sound.
    void* block = data ? nullptr : TakeScriptBlock(size_t(cap) * sizeof(Val));
    if (!block) block = realloc(static_cast<void*>(data), size_t(cap) * sizeof(Val));
    if (!block) ThrowError(kErrNoMemory);
    data = static_cast<Val*>(block);
    capacity = cap;
}

void ValArray::PushGrowing(const Val& value) {
    // Copy first: value may be one of our own elements, which Reserve moves.
    Val copy(value);
    Reserve(count + 1);
    new (data + count) Val(std::move(copy));
    ++count;
}

void ValArray::Remove(uint32_t index, uint32_t n) {
    for (uint32_t i = index + n; i-- > index;) data[i].Clear();
    for (uint32_t i = index; i + n < count; ++i) data[i] = std::move(data[i + n]);
    for (uint32_t i = count - n; i < count; ++i) data[i].~Val();
    count -= n;
}

void ValArray::EmptySome() {
    while (count) {
        // Take the element out before it is released: its object's
        // destructor may look at this array again.
        Val last(std::move(data[count - 1]));
        data[count - 1].~Val();
        --count;
    }
}

void ValArray::Clear() {
    Empty();
    if (data && !KeepScriptBlock(data, size_t(capacity) * sizeof(Val))) free(data);
    data = nullptr;
    capacity = 0;
}

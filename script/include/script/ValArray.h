// Growable array of values: the element store of arrays and scopes and the
// interpreter's value stack.
//
// The capacity grows in steps (10 for elements, 30 for the stack). The limit
// is the one of a 64 KB table of 10-byte values, counted in elements whatever
// the in-memory size of a value: a capacity over 0xFFF7 / 10 elements is
// error 617 (6550 elements in steps of 10, 6540 in steps of 30). Values are
// relocated bytewise; none points into its own array.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "script/Val.h"

class ValArray {
public:
    explicit ValArray(uint32_t step = 10) : step(step) {}
    ValArray(const ValArray&) = delete;
    ValArray& operator=(const ValArray&) = delete;
    // Clears every element, last first.
    ~ValArray() { Clear(); }

    // Size a stored value had; the element limit is counted with it.
    static constexpr uint32_t kStoredValBytes = 10;

    uint32_t Count() const { return count; }
    // Values that fit before the block must grow.
    uint32_t Spare() const { return capacity - count; }
    Val& operator[](uint32_t i) { return data[i]; }
    const Val& operator[](uint32_t i) const { return data[i]; }

    // Appends n undefined elements. Errors: 617, 652.
    void Grow(uint32_t n) {
        if (capacity - count < n) Reserve(count + n);
        for (uint32_t i = 0; i < n; ++i) new (data + count + i) Val();
        count += n;
    }
    // Appends a copy of value. Errors: 617, 652.
    void Push(const Val& value) {
        if (count < capacity) {
            new (data + count) Val(value);
            ++count;
            return;
        }
        PushGrowing(value);
    }
    // Appends an undefined value and answers it, to be set in place.
    // Errors: 617, 652.
    [[gnu::always_inline]] Val& PushNew() {
        if (count == capacity) Reserve(count + 1);
        Val* v = new (data + count) Val();
        ++count;
        return *v;
    }
    // Removes the last element, released once it is off the array.
    // Requires: Count() > 0.
    [[gnu::always_inline]] void DropTop() {
        --count;
        Val last(std::move(data[count]));
        data[count].~Val();
    }
    // Moves the last element into out. Requires: Count() > 0.
    [[gnu::always_inline]] void PopInto(Val& out) {
        Val top(std::move(data[count - 1]));
        data[count - 1].~Val();
        --count;
        out = std::move(top);
    }
    // Clears and removes n elements at index; later ones move down.
    // Requires: index + n <= Count().
    void Remove(uint32_t index, uint32_t n);
    // Clears every element, last first, and frees the block.
    void Clear();
    // Clears every element, last first, keeping the block for reuse.
    void Empty() {
        if (count) EmptySome();
    }

private:
    void Reserve(uint32_t total);
    // Empty when there is something to clear.
    void EmptySome();
    void PushGrowing(const Val& value);

    Val* data = nullptr;   // constructed up to count, raw up to the capacity
    uint32_t count = 0;    // elements in use
    uint32_t capacity = 0; // allocated slots, a multiple of step
    uint32_t step;         // growth step
};

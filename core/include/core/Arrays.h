// Growable arrays and strings.
//
// `UnsortCore` keeps plain records (copied bytewise, never constructed or
// destroyed) in one block reallocated as the count changes. The capacity is
// not stored: it is always the count rounded up to a multiple of `step`, and
// slots beyond the count are always zero. With flag 0 the block may not pass
// 0xFFF7 bytes (error 617); flag 1 lifts that limit. `Core` keeps its
// elements sorted with unique keys; `Stack` is last-in first-out; `KString`
// is the growable NUL-terminated string.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/Error.h"

constexpr uint32_t kMaxArrayBytes = 0xFFF7;

// Raises 617 when count * itemSize exceeds 0xFFF7, else returns 0.
int CheckArraySize(uint32_t count, uint32_t itemSize);
// Heap copy (malloc) of a NUL-terminated string; null gives null; 652 without memory.
char* StrDup(const char* text);
// Pointer just past the last backslash of a path, or the path itself.
const char* FileNamePart(const char* path);

template <class T, uint32_t step = 10, int flag = 0>
class UnsortCore {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved bytewise");

public:
    UnsortCore() = default;
    UnsortCore(const UnsortCore&) = delete;
    UnsortCore& operator=(const UnsortCore&) = delete;
    virtual ~UnsortCore() { free(data); }

    static uint32_t Capacity(uint32_t n) { return n ? ((n + step - 1) / step) * step : 0; }

    // Appends n zeroed elements; returns the new count. Errors: 617, 652.
    uint32_t Grow(uint32_t n) {
        Reserve(count + n);
        count += n;
        return count;
    }

    // Opens n zeroed elements at index (0..count). Errors: 600, 617, 652.
    void InsertAt(uint32_t index, uint32_t n) {
        if (index > count) ThrowError(kErrInternal, index);
        Reserve(count + n);
        memmove(data + index + n, data + index, (count - index) * sizeof(T));
        memset(static_cast<void*>(data + index), 0, n * sizeof(T));
        count += n;
    }

    // Removes n elements at index; the block shrinks to the new capacity and
    // is freed at count 0. Errors: 600, 652.
    void Remove(uint32_t index, uint32_t n) {
        if (index > count || n > count - index) ThrowError(kErrInternal, index);
        if (n == 0) return;
        memmove(static_cast<void*>(data + index), data + index + n, (count - index - n) * sizeof(T));
        memset(static_cast<void*>(data + count - n), 0, n * sizeof(T));
        uint32_t oldCap = Capacity(count);
        count -= n;  // the elements are gone whatever the shrinking does
        uint32_t cap = Capacity(count);
        if (cap == 0) {
            free(data);
            data = nullptr;
        } else if (cap != oldCap) {
            // A failed shrink leaves the larger block, which stays valid:
            // growth reallocates from the true block size anyway.
            T* p = static_cast<T*>(realloc(static_cast<void*>(data), cap * sizeof(T)));
            if (!p) ThrowError(kErrNoMemory);
            data = p;
        }
    }

    void Free() {
        free(data);
        data = nullptr;
        count = 0;
    }

    T& operator[](uint32_t i) { return data[i]; }
    const T& operator[](uint32_t i) const { return data[i]; }
    // Bounds-checked access: 600 outside the array.
    T& At(uint32_t i) {
        if (i >= count) ThrowError(kErrInternal, i);
        return data[i];
    }
    uint32_t Count() const { return count; }
    T* Data() { return data; }
    const T* Data() const { return data; }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }

protected:
    // Makes room for total elements, zero-filling the new slots.
    void Reserve(uint32_t total) {
        // A count past 32 bits, or a capacity rounded past them.
        if (total < count || total > UINT32_MAX - step) ThrowError(flag == 0 ? kErrArray64K : kErrNoMemory);
        uint32_t oldCap = Capacity(count);
        if (oldCap >= total) return;
        uint32_t cap = ((total - 1) / step) * step + step;
        if constexpr (flag == 0) CheckArraySize(cap, sizeof(T));
        T* p = static_cast<T*>(realloc(static_cast<void*>(data), size_t(cap) * sizeof(T)));
        if (!p) ThrowError(kErrNoMemory);
        data = p;
        memset(static_cast<void*>(data + count), 0, size_t(cap - count) * sizeof(T));
    }

    uint32_t count = 0;  // elements in use
    T* data = nullptr;   // element block, null when nothing is allocated
};

// Sorted array with unique keys. Each element type supplies Compare (key
// against element: <0, 0, >0).
template <class T, uint32_t step = 10, int flag = 0>
class Core : public UnsortCore<T, step, flag> {
    using Base = UnsortCore<T, step, flag>;

public:
    virtual int Compare(const void* key, const T& element) const = 0;

    // Binary search over [lo, hi): the index of an equal element, else an
    // index next to where the key belongs (0 below all, count above all).
    virtual uint32_t Find(const void* key, uint32_t lo, uint32_t hi) const {
        uint32_t mid = (lo + hi) / 2;
        while (lo < hi) {
            int c = Compare(key, this->data[mid]);
            if (c < 0) {
                hi = mid ? mid - 1 : 0;
            } else if (c == 0) {
                return mid;
            } else {
                lo = mid + 1;
            }
            mid = (lo + hi) / 2;
        }
        if (mid != 0 && mid < this->count && Compare(key, this->data[mid]) < 0) return mid - 1;
        return mid;
    }

    // The sorted insertion every user performs: returns the index of the key,
    // inserting value there when absent (inserted set to true). Errors: 600, 617, 652.
    uint32_t InsertSorted(const void* key, const T& value, bool* inserted = nullptr) {
        if (inserted) *inserted = false;
        uint32_t at = 0;
        if (this->count) {
            uint32_t i = Find(key, 0, this->count);
            if (i == this->count) i = this->count - 1;
            int c = Compare(key, this->data[i]);
            if (c == 0) return i;
            at = c > 0 ? i + 1 : i;
        }
        if (at > this->count) ThrowError(kErrInternal, at);
        this->InsertAt(at, 1);
        this->data[at] = value;
        if (inserted) *inserted = true;
        return at;
    }

    // Index of an element equal to key, or -1.
    int32_t IndexOf(const void* key) const {
        if (!this->count) return -1;
        uint32_t i = Find(key, 0, this->count);
        if (i < this->count && Compare(key, this->data[i]) == 0) return int32_t(i);
        return -1;
    }
};

template <class T>
class Stack : public UnsortCore<T, 30, 0> {
public:
    ~Stack() override { this->Free(); }
    virtual void Push(const T& value) {
        this->Grow(1);
        this->data[this->count - 1] = value;
    }
    virtual void Pop() {
        if (this->count) this->Remove(this->count - 1, 1);
    }
    T& Top() { return this->At(this->count - 1); }
};

// Growable NUL-terminated string. The count includes the NUL and is 0 for an
// empty string, which has no block at all.
class KString : public UnsortCore<char, 10, 0> {
public:
    KString() = default;
    explicit KString(const char* text) { Assign(text); }
    // Keeps the block for a text that fits it. Requires: text does not
    // point into this string's own block.
    void Assign(const char* text);
    // As above, the first length bytes of text, which hold no zero: a text
    // whose length is known is not measured again.
    void Assign(const char* text, uint32_t length);
    void Append(const char* text);
    void SetUnsigned(uint32_t value);
    void SetDouble(double value);
    uint32_t Length() const { return count ? count - 1 : 0; }
    const char* CStr() const { return count ? data : ""; }
    // Reserves n more characters (zero bytes).
    void Grow(uint32_t n);
    void Clear() { Free(); }
};

// Unsorted list of 256-byte NUL-terminated names.
struct NameEntry {
    char name[256];
};
class NameList : public UnsortCore<NameEntry, 10, 0> {
public:
    // Appends a copy (at most 255 characters) unless an equal name is present;
    // 1 when added, 0 when present.
    int AddUnique(const char* name);
    int Contains(const char* name) const;
};

// Text typed ahead for incremental search: a heap string and a mark.
class TypeAheadText {
public:
    TypeAheadText() = default;
    TypeAheadText(const TypeAheadText&) = delete;
    TypeAheadText& operator=(const TypeAheadText&) = delete;
    ~TypeAheadText() { free(text); }
    void Set(const char* t);
    uint32_t UpdateLength();
    void AppendChar(char ch);
    int RemoveLastChar();
    int RemoveLastCharAfterMark();
    const char* Text() const { return text; }
    uint32_t Mark() const { return mark; }

private:
    char* text = nullptr;  // owned, null when empty
    uint32_t mark = 0;     // a character count
};

// DocWordValues: the value each of a document's words had in the in-memory word index when its words were last
// collected, one u16 per word node.
#include "database/wordindex/DocWordValues.h"

#include <new>

#include "core/Error.h"
#include "database/wordindex/WordTempIndex.h"

DocWordValues::~DocWordValues() {
    try {
        Clear();
    } catch (const Error&) {
        // A destructor must not throw: what it releases goes as far as it can.
    }
}

void DocWordValues::Attach(WordTempIndex* target) {
    if (index == target) return;
    Clear();
    if (!target) return;
    target->Hold(this);
    index = target;
}

void DocWordValues::Clear() {
    pages.clear();
    WordTempIndex* was = index;
    index = nullptr;
    if (was) was->Release(this);
}

void DocWordValues::Orphan() {
    pages.clear();
    index = nullptr;
}

uint16_t DocWordValues::Get(uint32_t node) const {
    const uint32_t p = node / kPageValues;
    if (p >= pages.size() || !pages[p]) return 0;
    return pages[p][node % kPageValues];
}

void DocWordValues::Set(uint32_t node, uint16_t value) {
    const uint32_t p = node / kPageValues;
    if (p >= pages.size() || !pages[p]) {
        if (!value) return;
        try {
            if (p >= pages.size()) pages.resize(p + 1);
            pages[p].reset(new uint16_t[kPageValues]());
        } catch (const std::bad_alloc&) {
            ThrowError(kErrNoMemory);
        }
    }
    pages[p][node % kPageValues] = value;
}

// Arbitrary bytes as another program's clipboard list block, combined with
// a list of a few documents by union, intersection and difference. A block
// may be refused and a combination may raise an Error (an empty result);
// nothing else may happen, and a refused block changes nothing.
#include <cstdint>
#include <cstdlib>

#include "core/Error.h"
#include "viewer/ScrObjList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    for (int id : {ScrObjList::kCmdUnion, ScrObjList::kCmdIntersect, ScrObjList::kCmdDifference}) {
        ScrObjList list(nullptr);
        list.SetQuery(0xFFFF, 0, 0);
        for (uint32_t n : {1u, 5u, 9u, 70000u}) list.Documents().Insert(n);
        const DocArray before(list.Documents());
        try {
            if (!list.CombineWithBlock(data, size, id) && !list.Documents().Equals(before)) abort();
        } catch (const Error&) {
            if (!list.Documents().Equals(before)) abort();
        }
    }
    return 0;
}

// The records a volume names for itself: the six its header names and every
// page of its trees.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ByteOrder.h"
#include "database/btree/BTree.h"
#include "database/volume/VolumeFormat.h"

// Calls visit(block, record type, named by the header) for each; trees that
// are null are passed over. A tree's failure to list its pages passes on.
template <class Indexes, class Visit>
void ForOwnRecords(const uint8_t* header, BTree* mainTree, BTree* wordIndex, const Indexes& indexes, Visit visit) {
    using namespace volume_format;
    static constexpr struct {
        uint32_t at;
        uint8_t type;
    } kHeaderRecords[] = {{kOffStructure, kRecordStructure}, {kOffKeyRoots, kRecordKeyRoots},
                          {kOffLanguage, kRecordLanguage},   {kOffReserved, kRecordReserved},
                          {kOffPresentSet, kRecordDocSet},   {kOffDeletedSet, kRecordDocSet}};
    for (const auto& r : kHeaderRecords) visit(Get32(header + r.at), r.type, true);
    std::vector<BTree*> trees{mainTree, wordIndex};
    for (uint32_t i = 0; i < indexes.Count(); ++i) trees.push_back(indexes[i].tree);
    std::vector<uint32_t> pages;
    for (BTree* tree : trees) {
        if (!tree) continue;
        pages.clear();
        tree->CollectPageBlocks(pages);
        const uint8_t type = tree->Compressed() ? kRecordPackedPage : kRecordPage;
        for (uint32_t block : pages) visit(block, type, false);
    }
}

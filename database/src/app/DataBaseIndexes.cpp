// What a database does with the index trees of all its volumes.
#include <exception>

#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/btree/BTree.h"
#include "database/fields/DefAreas.h"
#include "database/volume/DataBaseVolume.h"

namespace {

// Calls f for every attribute tree of the database, volume by volume.
template <class F>
void ForEachAttributeTree(DataBase& database, F f) {
    for (uint32_t v = 0; v < database.VolumeCount(); ++v) {
        DataBaseVolume* volume = database.GetVolume(v);
        for (uint32_t i = 0; i < volume->IndexCount(); ++i)
            if (BTree* tree = volume->IndexAt(i).tree) f(*tree);
    }
}

// Clears the database-wide flush progress when a flush ends, however it ends.
class FlushProgressScope {
public:
    explicit FlushProgressScope(uint32_t total) { BTree::SetFlushProgress(0, total); }
    ~FlushProgressScope() { BTree::SetFlushProgress(0, 0); }
    FlushProgressScope(const FlushProgressScope&) = delete;
    FlushProgressScope& operator=(const FlushProgressScope&) = delete;
};

}  // namespace

void DataBase::VisitVolumes(VolumeVisitor visit, void* userData) {
    for (uint32_t i = 0; i < volumes.Count(); ++i)
        if (visit) visit(*volumes[i].volume, userData);
}

bool DataBase::IsWordIndexedEverywhere(uint16_t area, uint16_t attribute) const {
    for (const VolumeDescr& d : volumes) {
        const DefAreas* own = d.volume->Structure();
        const DefFields* fields = own ? own->FindByNumber(area) : nullptr;
        if (fields && fields->FindByNumber(attribute) && !d.volume->FindIndex(area, attribute)) return false;
    }
    return true;
}

void DataBase::FlushIndexes(DataBaseYield* yield) {
    uint32_t total = 0;
    ForEachAttributeTree(*this, [&](BTree& tree) {
        if (tree.DirtyPages() > 0) total += uint32_t(tree.DirtyPages());
    });
    FlushProgressScope progress(total);
    try {
        ForEachAttributeTree(*this, [&](BTree& tree) { tree.Flush(yield); });
    } catch (...) {
        // The trees after the failing one still get written. The first tree
        // that fails again raises its failure instead; the rest are still
        // flushed.
        std::exception_ptr again;
        ForEachAttributeTree(*this, [&](BTree& tree) {
            try {
                tree.Flush(yield);
            } catch (...) {
                if (!again) again = std::current_exception();
            }
        });
        if (again) std::rethrow_exception(again);
        throw;
    }
}

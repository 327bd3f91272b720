// The index list of a volume: the trees of its indexed attributes, their
// creation from the field-type registry, look-up, and finding the index
// that lists an area's documents.
#include <memory>
#include <vector>

#include "core/Error.h"
#include "database/btree/BTree.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldRegistry.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"

using namespace volume_format;

namespace {

constexpr uint16_t kMainKeyAttribute = 0;
constexpr uint16_t kWordIndexAttribute = 2;
// The attribute whose index lists an area's documents, and the one asked
// when the area has no index on it.
constexpr uint16_t kAreaListAttribute = 2;
constexpr uint16_t kAreaListFallback = 1;

uint32_t IndexKey(uint16_t area, uint16_t attribute) { return uint32_t(area) << 16 | attribute; }

}  // namespace

int DataBaseVolume::IndexList::Compare(const void* key, const IndexDescr& element) const {
    const uint32_t a = *static_cast<const uint32_t*>(key), b = IndexKey(element.area, element.attribute);
    return a < b ? -1 : a > b ? 1 : 0;
}

BTree* DataBaseVolume::FindIndex(uint16_t area, uint16_t attribute) const {
    if (area == kVolumeArea) {
        // A main key that is no tree (a stand-in) has nothing to offer here.
        if (attribute == kMainKeyAttribute) return dynamic_cast<BTree*>(mainKey);
        if (attribute == kWordIndexAttribute) return wordIndex;
        return nullptr;
    }
    const uint32_t key = IndexKey(area, attribute);
    const int32_t i = indexes.IndexOf(&key);
    return i < 0 ? nullptr : indexes[uint32_t(i)].tree;
}

bool DataBaseVolume::AddIndex(uint16_t area, uint16_t attribute, BTree* tree) {
    const uint32_t key = IndexKey(area, attribute);
    bool inserted = false;
    const uint32_t i = indexes.InsertSorted(&key, IndexDescr{tree, area, attribute}, &inserted);
    if (inserted) return true;
    if (indexes[i].tree) return false;
    indexes[i].tree = tree;
    return true;
}

void DataBaseVolume::CreateAttributeIndexes(const DefFields& areaDefinition, uint16_t area) {
    for (uint32_t i = 0; i < areaDefinition.Count(); ++i) {
        const DefNumField* field = areaDefinition.AttributeAt(i);
        const uint16_t attribute = areaDefinition.NumberAt(i);
        if (!(field->flags & DefNumField::kIndexed) || FindIndex(area, attribute)) continue;
        std::unique_ptr<BTree> tree(
            FieldTypeRegistry::CreateIndexKey(FieldTypeRegistry::kMain, field->type, this, attribute, area));
        if (AddIndex(area, attribute, tree.get())) tree.release();
    }
}

BTree* DataBaseVolume::FindAreaListIndex(uint16_t area) const {
    const DefFields* definition = structure ? structure->FindByNumber(area) : nullptr;
    if (!definition) return nullptr;
    BTree* tree = definition->FindByNumber(kAreaListAttribute) ? FindIndex(area, kAreaListAttribute) : nullptr;
    return tree ? tree : FindIndex(area, kAreaListFallback);
}

BTree* DataBaseVolume::AreaListIndex(uint16_t area) const {
    BTree* tree = FindAreaListIndex(area);
    if (!tree && structure && structure->FindByNumber(area)) ThrowError(kErrInternal, area, Name());
    return tree;
}


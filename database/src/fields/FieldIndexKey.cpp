// What the field types share when they enter their index keys: FieldIndexTree, AddFieldKey and MakeLinkIndex.
#include "fields/FieldIndexKey.h"

#include "core/Error.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeFormat.h"
#include "database/fields/FieldRegistry.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/Fields.h"
#include "database/fields/TempIndexPool.h"
#include "database/keys/LinkKey.h"
#include "database/keys/VarSizeKey.h"
#include "database/volume/DataBaseVolume.h"
#include "keys/CompressLinks.h"

BTree* TavrixField::GetIndexKey(DataBaseVolume* volume, uint16_t area) const {
    return volume ? volume->FindIndex(area, FieldNumber()) : nullptr;
}

BTree* FieldIndexTree(const TavrixField& field, TavrixFields& set, DataBaseVolume* volume, uint32_t& document) {
    // Keys pair a value with a document: a set that is not a document has none.
    const auto* doc = dynamic_cast<const Fields*>(&set);
    if (!doc) return nullptr;
    document = doc->Number();
    return field.GetIndexKey(volume, doc->Area());
}

namespace {

void AddKey(BTree* tree, TempIndexPool* pool, const void* value, uint32_t document, int add) {
    CheckKeySize(tree);
    uint8_t key[VarSizeKey::kKeyBufferSize + 1];
    tree->MakeKey(key, value, document);
    pool->Add(tree, key, add);
}

}  // namespace

bool KeyFitsType(const BTree& tree, uint16_t type) {
    return tree.KeysText() == (type == kStringFieldType || type == kNumberFieldType);
}

void AddFieldKey(BTree* tree, TempIndexPool* pool, const char* value, uint32_t document, int add) {
    // A text read as 4 bytes could end before them.
    if (!tree->KeysText()) return;
    AddKey(tree, pool, value, document, add);
}

void AddFieldKey32(BTree* tree, TempIndexPool* pool, uint32_t value, uint32_t document, int add) {
    // 4 bytes read as a text run on to a zero they may not hold.
    if (tree->KeysText()) return;
    uint8_t bytes[4];
    btree_format::Put32(bytes, value);
    AddKey(tree, pool, bytes, document, add);
}

BTree* MakeLinkIndex(uint16_t typeCode, DataBaseVolume* volume, uint16_t attribute, uint16_t area) {
    // A null volume goes to the constructor, which refuses it.
    if (volume && LinkIndexClassFor(typeCode, volume->Version()) == LinkIndexClass::kCompressLinks)
        return CompressLinks::Make(volume, attribute, area);
    return LinkKey::Make(volume, attribute, area);
}

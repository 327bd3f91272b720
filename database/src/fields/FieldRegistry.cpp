// FieldTypeRegistry: the static nodes that map 16-bit type codes to field objects, index keys and search
// conditions.
#include "database/fields/FieldRegistry.h"

#include "core/Error.h"
#include "database/volume/VolumeFormat.h"

namespace {

// Constant-initialised so that nodes of any library may register during
// start-up in any order.
constinit FieldTypeRegistry* listHeads[FieldTypeRegistry::kListCount] = {};

}  // namespace

FieldTypeRegistry::FieldTypeRegistry(uint16_t code, ObjectFactory objectFactory, KeyFactory keyFactory,
                                     uint16_t conditionCode, List list) {
    Register(this, code, objectFactory, keyFactory, conditionCode, list);
}

FieldTypeRegistry::~FieldTypeRegistry() { Unlink(); }

// A node may be registered again. Unlink has to come before the new values are stored, because it
// uses the old list value to find where the node hangs.
void FieldTypeRegistry::Register(FieldTypeRegistry* node, uint16_t code, ObjectFactory objectFactory,
                                 KeyFactory keyFactory, uint16_t conditionCode, List list) {
    node->Unlink();
    node->objectFactory = objectFactory;
    node->keyFactory = keyFactory;
    node->conditionCode = conditionCode;
    node->code = code;
    node->list = list;
    // The newest node goes to the head and Find takes the first match, so a later registration of
    // the same code hides the earlier one until it is unlinked.
    node->next = listHeads[list];
    listHeads[list] = node;
    node->linked = true;
}

void FieldTypeRegistry::Unlink() {
    if (!linked) return;
    // Walks the links rather than the nodes, so that the list head and the next pointer of an
    // earlier node are changed by the same assignment.
    for (FieldTypeRegistry** link = &listHeads[list]; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
    linked = false;
    next = nullptr;
}

FieldTypeRegistry* FieldTypeRegistry::Find(List list, uint16_t code) {
    if (list < 0 || list >= kListCount) return nullptr;
    for (FieldTypeRegistry* node = listHeads[list]; node; node = node->next)
        if (node->code == code) return node;
    return nullptr;
}

// Null stands for an unregistered code, a node without a factory or a factory that gave nothing;
// TavrixFields::CreateField turns it into kErrInvalidFieldType.
TavrixField* FieldTypeRegistry::CreateObject(List list, uint16_t code) {
    const FieldTypeRegistry* node = Find(list, code);
    return node && node->objectFactory ? node->objectFactory() : nullptr;
}

// Returns the replaced factory so that the caller can put it back. An unregistered code throws.
FieldTypeRegistry::KeyFactory FieldTypeRegistry::SetKeyFactory(List list, uint16_t typeCode, KeyFactory factory) {
    FieldTypeRegistry* node = Find(list, typeCode);
    if (!node) ThrowError(kErrInternal, typeCode);
    KeyFactory old = node->keyFactory;
    node->keyFactory = factory;
    return old;
}

// Null also comes back for a type without an index: mark fields, for instance, register no key
// factory.
BTree* FieldTypeRegistry::CreateIndexKey(List list, uint16_t typeCode, DataBaseVolume* volume,
                                         uint16_t attribute, uint16_t area) {
    const FieldTypeRegistry* node = Find(list, typeCode);
    return node && node->keyFactory ? node->keyFactory(volume, attribute, area) : nullptr;
}

uint16_t FieldTypeRegistry::ConditionCodeOf(List list, uint16_t typeCode) {
    const FieldTypeRegistry* node = Find(list, typeCode);
    return node ? node->conditionCode : 0;
}

LinkIndexClass LinkIndexClassFor(uint16_t typeCode, uint16_t volumeVersion) {
    // The trees of a volume were built with the class of its version; any
    // other class would misread them.
    constexpr uint16_t kPacked = volume_format::kVersionNoSpanning;  // 1553
    constexpr uint16_t kPlain = volume_format::kVersionCurrent;      // 1554
    // At version 1553 types 5 and 7 are both packed, at 1554 both are plain. At 1555 type 5 is
    // packed again while type 7 stays plain.
    bool packed = typeCode == 5 ? (volumeVersion == kPacked || volumeVersion > kPlain)
                                : volumeVersion == kPacked;
    return packed ? LinkIndexClass::kCompressLinks : LinkIndexClass::kLinkKey;
}

// The field-type registry: 16-bit type codes to the objects that implement
// them.
//
// Each registration is a static `FieldTypeRegistry` node that links itself
// at the head of one of three lists when the program starts: the main list
// (field types 1-9 and the search conditions 0x1001-0x1010), the search list
// (asked first by search documents) and the screen list (asked first by
// screen documents). A node carries the object factory, the factory of the
// index tree that indexes fields of its type (null for types that are not
// indexed and for conditions) and the code of the search condition that
// searches its type. Lookups take the first node of the list with the code.
//
// Each type registers itself in its own source file, in the folder that
// builds it (search conditions in the search engine, the screen text field in
// the viewer).
//
// One thread.
#pragma once

#include <cstdint>

class BTree;
class DataBaseVolume;
class TavrixField;

class FieldTypeRegistry {
public:
    enum List : int { kMain = 0, kSearch = 1, kScreen = 2 };
    static constexpr int kListCount = 3;

    // A new object of the type, or null when memory runs out.
    using ObjectFactory = TavrixField* (*)();
    // A new index tree for (area, attribute) of the volume, or null.
    using KeyFactory = BTree* (*)(DataBaseVolume* volume, uint16_t attribute, uint16_t area);

    // A node that registers itself (Register) at construction.
    FieldTypeRegistry(uint16_t code, ObjectFactory objectFactory, KeyFactory keyFactory, uint16_t conditionCode,
                      List list);
    FieldTypeRegistry(const FieldTypeRegistry&) = delete;
    FieldTypeRegistry& operator=(const FieldTypeRegistry&) = delete;
    // Unlinks the node from its list.
    ~FieldTypeRegistry();

    // Fills node and links it at the head of list.
    // Requires: node is in no list and outlives its registration.
    static void Register(FieldTypeRegistry* node, uint16_t code, ObjectFactory objectFactory,
                         KeyFactory keyFactory, uint16_t conditionCode, List list);
    // A new object of the code, or null when no node has it (or its factory
    // failed).
    static TavrixField* CreateObject(List list, uint16_t code);
    // Gives the first node of the code in list another key factory (the
    // field types register theirs with their nodes; a factory may choose its
    // class by the volume's version). Answers the factory it replaced.
    // Errors: 600 when no node has the code.
    static KeyFactory SetKeyFactory(List list, uint16_t typeCode, KeyFactory keyFactory);
    // The index tree from the node's key factory; null when no node or no factory.
    static BTree* CreateIndexKey(List list, uint16_t typeCode, DataBaseVolume* volume, uint16_t attribute,
                                 uint16_t area);
    // The condition code of the type, 0 when no node.
    static uint16_t ConditionCodeOf(List list, uint16_t typeCode);

private:
    static FieldTypeRegistry* Find(List list, uint16_t code);
    void Unlink();

    ObjectFactory objectFactory = nullptr;
    KeyFactory keyFactory = nullptr;
    uint16_t conditionCode = 0;
    uint16_t code = 0;
    List list = kMain;
    FieldTypeRegistry* next = nullptr;  // the node registered before this one
    bool linked = false;                // in its list
};

// The tree class that indexes link attributes in a volume: packed link lists
// or plain 8-byte link keys, by the volume's format version. Link fields
// (type 5) use packed lists in version 1553 and in versions above 1554; link
// lists (type 7) in version 1553 only.
enum class LinkIndexClass { kLinkKey, kCompressLinks };
LinkIndexClass LinkIndexClassFor(uint16_t typeCode, uint16_t volumeVersion);

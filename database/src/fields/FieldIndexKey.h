// What the field types share when they enter their index keys in a
// document's pending key changes.
#pragma once

#include <cstdint>

class BTree;
class DataBaseVolume;
class TavrixField;
class TavrixFields;
class TempIndexPool;

// The volume's tree of the field's attribute in the set's area, with the
// set's document number; null when the set is not a document (`Fields`) or
// the volume does not index the attribute there.
BTree* FieldIndexTree(const TavrixField& field, TavrixFields& set, DataBaseVolume* volume, uint32_t& document);

// The tree makes its key of the zero-ended text value and document, which
// goes into pool as held before (add 0) or holding now (add 1). A tree that
// keys 4-byte values gives no key: only a damaged or forged record puts a
// text at such an attribute. Errors: those of the tree's MakeKey (609 for a
// string key of 256 bytes or more) and of the pool.
void AddFieldKey(BTree* tree, TempIndexPool* pool, const char* value, uint32_t document, int add);

// The same for a 32-bit value (a date or a document number), passed to the
// tree as its 4 little-endian bytes; a tree that keys texts gives no key.
void AddFieldKey32(BTree* tree, TempIndexPool* pool, uint32_t value, uint32_t document, int add);

// Whether a tree keys values of the field type: texts for strings and
// numbers, 4 bytes for the others.
bool KeyFitsType(const BTree& tree, uint16_t type);

// The index-key factory of link attributes (type 5) and link lists (type 7):
// packed link lists or 8-byte link keys by the volume's version
// (LinkIndexClassFor). Errors: 652, those of the tree's constructor.
BTree* MakeLinkIndex(uint16_t typeCode, DataBaseVolume* volume, uint16_t attribute, uint16_t area);

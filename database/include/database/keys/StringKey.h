// Indexes of string attributes: keys {text mapped to upper case through the
// volume's language tables, document}, ordered by the mapped bytes, then by
// document. The same key form is the sort value of string fields.
#pragma once

#include <cstdint>

#include "database/keys/VarSizeKey.h"

class LanguageSpecificInfo;

// Copies text and its zero to out (256 bytes) and maps the text in place to
// upper case through language (the process-wide default tables when null).
// Answers length + 1. Errors: 609 "Document is too large" for a text of 256
// bytes or more.
uint32_t MakeStringKey(const char* text, uint8_t* out, const LanguageSpecificInfo* language);

class StringKey : public VarSizeKey {
public:
    // Errors: those of BTree::BTree.
    StringKey(DataBaseVolume* volume, uint16_t attribute, uint16_t area, uint32_t maxText = kMaxKeyText);
    // The index-key factory of string attributes (FieldTypeRegistry::KeyFactory):
    // keys of up to 256 bytes. Errors: 652, those of the constructor.
    static BTree* Make(DataBaseVolume* volume, uint16_t attribute, uint16_t area);

    // value: a NUL-terminated text; the key gets the document and the text
    // as MakeStringKey maps it through the volume's tables. Requires: key
    // holds KeySize() bytes. Errors: 609 for a text of 256 bytes or more,
    // 600 for one longer than the tree's maximum.
    void MakeKey(void* key, const void* value, uint32_t document) override;
    bool KeysText() const override { return true; }
    // Copies the text and a zero to valueOut when given; answers the document.
    uint32_t SplitKey(const void* key, void* valueOut) override;

    // Whether other is a StringKey (or of a class derived from it, such as
    // NumberKey: number indexes merge this way too).
    int IsSameKind(BTree* other) override;
    // Rewrites the tree as the union of its keys whose document is not in
    // removed and all keys of other (the same index of an update volume,
    // whose documents are all in removed), bulk-built into new pages, and
    // writes the root entry. The old pages' blocks go to released for the
    // caller to free; until then the old tree stays intact on disk.
    // Requires: IsSameKind(other). Errors: 652, 731, 785, those of reading
    // and writing pages.
    void Merge(BTree* other, const DocArray& removed, DocArray& released) override;
};

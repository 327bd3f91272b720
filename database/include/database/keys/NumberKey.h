// Indexes of number attributes: the keys of string attributes (the text as
// typed, mapped to upper case), ordered by the number the text starts with,
// then by the text bytes, then by document. So "9" sorts before "10", and
// "007" before "7" (same number, then bytes).
#pragma once

#include <cstdint>

#include "database/keys/StringKey.h"

class LanguageSpecificInfo;

// The number a key text starts with, looking at its first min(length, 19)
// bytes: leading white space is skipped, an optional sign and the decimal
// digits that follow make the number; any other byte ends it; no digits
// give 0. The digits are gathered in 32-bit arithmetic: a number too large
// for 32 bits wraps (it is taken modulo 2^32), and the result is read as
// signed.
int32_t NumberKeyText(const uint8_t* text, uint32_t length);

// The number form of a text: the text is copied and mapped to upper case as
// MakeStringKey does; out (260 bytes) gets the text's leading number
// (NumberKeyText) as 4 bytes big-endian, then the mapped text and its zero.
// Answers length + 5. Errors: 609 "Document is too large" for a text of 255
// bytes or more.
uint32_t MakeNumberKey(const char* text, uint8_t* out, const LanguageSpecificInfo* language);

class NumberKey : public StringKey {
public:
    // Errors: those of BTree::BTree.
    NumberKey(DataBaseVolume* volume, uint16_t attribute, uint16_t area, uint32_t maxText = kMaxKeyText);
    // The index-key factory of number attributes (FieldTypeRegistry::KeyFactory):
    // keys of up to 256 bytes. Errors: 652, those of the constructor.
    static BTree* Make(DataBaseVolume* volume, uint16_t attribute, uint16_t area);

    // Larger numbers sort later (signed); equal numbers by CompareKeyBytes of
    // the texts, then (except in mode 2) by document, unsigned.
    int CompareRaw(const uint8_t* a, uint32_t lengthA, const uint8_t* b, uint32_t lengthB, int mode) override;
};

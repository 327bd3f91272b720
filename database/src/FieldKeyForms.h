// Key forms of string and number texts, as string and number fields give
// them for sorting and searching.
#pragma once

#include <cstdint>

class LanguageSpecificInfo;

// The text mapped to upper case through language (the default table when
// null) with its zero, into out (256 bytes); answers length + 1.
// Errors: 609 for a text of 256 bytes or more.
uint32_t FieldStringKey(const char* text, uint8_t* out, const LanguageSpecificInfo* language);
// The text's leading decimal integer as 4 bytes big-endian, then the string
// form, into out (260 bytes); answers length + 5. Errors: 609 for a text of
// 255 bytes or more.
uint32_t FieldNumberKey(const char* text, uint8_t* out, const LanguageSpecificInfo* language);

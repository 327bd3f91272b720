// The "_N" suffix of update file names ("u12_7.UP4" is update 7), read by
// the update packages and by the update-folder dialog.
#pragma once

#include <cstddef>

// Copies into buffer (size bytes, at most 11 characters kept) the text after
// the last '_' of the name (its folder left out) up to the next '.' or the
// end, and answers buffer; null and an empty buffer without a '_'.
char* GetNameSuffix(const char* name, char* buffer, size_t size);
// That text read as a decimal number up to its first non-digit; 0 without a
// '_', and 0 when the text begins with the digit 0 ("u12_05.UP4").
unsigned GetNameSuffixNumber(const char* name);

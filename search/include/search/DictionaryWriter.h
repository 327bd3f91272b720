// Writes dictionary files (layout in DictionaryFormat.h) from groups of word
// forms. The dictionary builder and the tests use it; the program itself
// only reads dictionaries.
//
// Groups are sorted by their head words and packed into blocks of at most
// 8192 stored bytes. Every word is routed by the decision tables to the
// first block that holds it, and homonym entries chain the further blocks
// holding it; a word not in the file is routed to the block of the smallest
// word it begins (so a completion starts there), else somewhere near its
// place in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The forms of one word, its head word first. Forms are upper case,
// Windows-1251, 1 to 31 bytes, without blanks or zero bytes.
using DictionaryGroup = std::vector<std::string>;

struct DictionaryWriterOptions {
    uint32_t groupsPerBlock = 0;  // most groups in one block; 0: as many as fit
};

// What was written, for the builder's report.
struct DictionaryWriterStats {
    uint32_t groups = 0;
    uint32_t words = 0;   // distinct words
    uint32_t blocks = 0;
    uint32_t tables = 0;
};

// Writes the groups to the file at path (a system path; created or
// truncated). Forms repeated inside a group are kept once. Errors: 600 for
// no group, an empty group, a form that breaks the rules above, a group too
// large for one block or a file needing more than 32767 directory entries;
// the file's errors.
DictionaryWriterStats WriteDictionary(const char* path, std::vector<DictionaryGroup> groups,
                                      const DictionaryWriterOptions& options = {});

// Whether a word occurs in a database: a stop word of its language, or a
// word of some volume's word index. The scripts' "IsWordExist" asks it.
#pragma once

class DataBase;

// The word is cut to 31 characters. Without "*" or "?", a stop word is
// there. Otherwise, or when it is none, its forms (or, for a mask, the
// words from its fixed start that it matches) are looked up in the word
// index of each volume from the last to the first, under read locks.
// Errors: those of the locks and of reading the indexes; 617, 652.
bool WordExists(DataBase& database, const char* word);

// Case mapping and letter classes of the string class.
//
// With a database, letters follow the upper-case and letter-class tables of
// the database's language block, so that Cyrillic letters of Windows-1251
// change case too; without one only the ASCII letters count. The database
// library tells the script engine where those tables are through
// SetCaseTablesSource; until it does, every run maps ASCII only.
#pragma once

#include <cstddef>
#include <cstdint>

class DataBase;

struct CaseTables {
    const uint8_t* upper = nullptr;    // 256 bytes: the capital of each byte
    const uint8_t* letters = nullptr;  // 256 bytes: non-zero for letters of words
};

// Fills tables for database (never null); false when there are none. The
// tables must stay valid while the database is open.
using CaseTablesSource = bool (*)(DataBase* database, CaseTables& tables);
// Registers the source (null removes it).
void SetCaseTablesSource(CaseTablesSource source);

// The tables for a run's database: false without a database, a source or
// tables; the caller then uses the ASCII rule.
bool FindCaseTables(DataBase* database, CaseTables& tables);

// In place, n bytes: upper case by the tables, else by the ASCII rule.
void ToUpperCase(char* text, size_t n, const CaseTables* tables);
// In place, n bytes: with tables, a byte from 0x80 up becomes the first index
// from 128 up that the upper-case table maps to it (other than itself);
// other bytes, and every byte without tables, by the ASCII rule.
void ToLowerCase(char* text, size_t n, const CaseTables* tables);
// Whether byte is a letter: the letter-class table, else A-Z and a-z.
bool IsLetter(uint8_t byte, const CaseTables* tables);

// Case mapping and letter classes of the string class, from the database's language tables when there is one
// (FindCaseTables, ToUpperCase, ToLowerCase, IsLetter).
#include "CaseTables.h"

namespace {

CaseTablesSource source = nullptr;

}  // namespace

void SetCaseTablesSource(CaseTablesSource s) { source = s; }

bool FindCaseTables(DataBase* database, CaseTables& tables) {
    if (!database || !source) return false;
    CaseTables found;
    if (!source(database, found) || !found.upper || !found.letters) return false;
    tables = found;
    return true;
}

void ToUpperCase(char* text, size_t n, const CaseTables* tables) {
    for (size_t i = 0; i < n; ++i) {
        auto b = uint8_t(text[i]);
        if (tables) {
            text[i] = char(tables->upper[b]);
        } else if (b >= 'a' && b <= 'z') {
            text[i] = char(b - 'a' + 'A');
        }
    }
}

void ToLowerCase(char* text, size_t n, const CaseTables* tables) {
    for (size_t i = 0; i < n; ++i) {
        auto b = uint8_t(text[i]);
        if (tables && b >= 0x80) {
            // Small letters are the bytes whose capital this byte is.
            for (uint32_t j = 128; j < 256; ++j) {
                if (j != b && tables->upper[j] == b) {
                    text[i] = char(j);
                    break;
                }
            }
        } else if (b >= 'A' && b <= 'Z') {
            text[i] = char(b - 'A' + 'a');
        }
    }
}

bool IsLetter(uint8_t byte, const CaseTables* tables) {
    if (tables) return tables->letters[byte] != 0;
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

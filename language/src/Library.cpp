// The exports of the language library: the ordinal table, the lock count and
// the tables the first lock prepares.

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "WordForms.h"
#include "platform/moduleformat.h"

namespace language {

namespace {

int32_t gLocks = 0;                           // LockVocDll calls not yet unlocked
// Every ending backwards, one block. A plain pointer, so the block is not
// freed at exit behind a caller that still unlocks from its own destructor.
char* gReversed = nullptr;
const char* gWorking[kGroupCount][kMaxEndings];  // into gReversed while prepared
bool gStopFilter[4096];                       // set at (byte sum & 0xFFF) of each stop word

unsigned ByteSum(const char* word) {
    unsigned sum = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(word); *p; ++p) sum += *p;
    return sum;
}

}  // namespace

const char* WorkingEnding(int group, int index) {
    const char* working = gWorking[group][index];
    return working ? working : kEndingGroups[group].endings[index];
}

bool StopFilterAllows(unsigned sum) { return gStopFilter[sum & 0xFFF]; }

bool PrepareTables() {
    size_t total = 0;
    for (const EndingGroup& g : kEndingGroups)
        for (int i = 0; i < g.count; ++i) total += strlen(g.endings[i]) + 1;
    std::unique_ptr<char[]> block(new (std::nothrow) char[total]);
    if (!block) return false;
    char* at = block.get();
    for (int g = 0; g < kGroupCount; ++g) {
        for (int i = 0; i < kEndingGroups[g].count; ++i) {
            const char* ending = kEndingGroups[g].endings[i];
            size_t n = strlen(ending);
            for (size_t k = 0; k < n; ++k) at[k] = ending[n - 1 - k];
            at[n] = 0;
            gWorking[g][i] = at;
            at += n + 1;
        }
    }
    delete[] gReversed;
    gReversed = block.release();
    memset(gStopFilter, 0, sizeof gStopFilter);
    for (const char* w : kStopWords) gStopFilter[ByteSum(w) & 0xFFF] = true;
    return true;
}

void FreeTables() {
    memset(gWorking, 0, sizeof gWorking);
    memset(gStopFilter, 0, sizeof gStopFilter);
    delete[] gReversed;
    gReversed = nullptr;
}

}  // namespace language

using namespace language;

int LanguageStopWords(char* word) {
    if (!StopFilterAllows(ByteSum(word))) return 0;
    int low = 0, high = kStopWordCount;
    while (low < high) {
        int probe = (low + high) / 2;
        int c = strcmp(word, kStopWords[probe]);  // strcmp compares bytes as unsigned
        if (c == 0) return 1;
        if (c < 0)
            high = probe;
        else
            low = probe + 1;
    }
    return 0;
}

int LockVocDll() {
    // A failed allocation leaves the tables unprepared; the count still
    // counts, as the caller will unlock.
    if (gLocks++ == 0) PrepareTables();
    return gLocks;
}

int UnLockVocDll() {
    // An unlock without a lock would take the count below zero and keep the
    // next first lock from preparing the tables.
    if (gLocks == 0) return 0;
    if (--gLocks == 0) FreeTables();
    return gLocks;
}

namespace {

const TavrixExport kExports[] = {
    reinterpret_cast<TavrixExport>(&LanguageMatchWords),
    reinterpret_cast<TavrixExport>(&LanguageShortWordPrefix),
    reinterpret_cast<TavrixExport>(&LanguageFormWords),
    reinterpret_cast<TavrixExport>(&LanguageStopWords),
    reinterpret_cast<TavrixExport>(&LockVocDll),
    reinterpret_cast<TavrixExport>(&UnLockVocDll),
};

}  // namespace

extern "C" TAVRIX_MODULE_EXPORT const TavrixOrdinalTable TavrixOrdinals = {kTavrixOrdinalMagic, 6, kExports};

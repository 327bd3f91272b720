// A language library for the binding tests: the six exports, with ordinal 4
// left out when OMIT_STOP_WORDS is defined, and two more that answer how
// often LockVocDll and UnLockVocDll were called.

#include "platform/moduleformat.h"

namespace {

int gLocks = 0;
int gUnlocks = 0;

int MatchWords(char*, char*) { return 0; }
int ShortWordPrefix(char*) { return 0; }
int FormWords(char*, void*) { return 0; }
[[maybe_unused]] int StopWords(char*) { return 0; }
int Lock() { return ++gLocks; }
int Unlock() { return ++gUnlocks; }
int LockCount() { return gLocks; }
int UnlockCount() { return gUnlocks; }

template <class F>
TavrixExport As(F f) {
    return reinterpret_cast<TavrixExport>(f);
}

const TavrixExport kExports[] = {
    As(&MatchWords), As(&ShortWordPrefix), As(&FormWords),
#ifdef OMIT_STOP_WORDS
    nullptr,
#else
    As(&StopWords),
#endif
    As(&Lock),       As(&Unlock),          As(&LockCount), As(&UnlockCount),
};

}  // namespace

extern "C" TAVRIX_MODULE_EXPORT const TavrixOrdinalTable TavrixOrdinals = {kTavrixOrdinalMagic, 8, kExports};

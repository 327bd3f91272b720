#include "database/wordindex/UserDictionaries.h"

void UserDictionaries::SetLanguageEntryPoints(LanguageMatchWordsProc matchProc,
                                              LanguageShortWordPrefixProc shortPrefixProc,
                                              LanguageFormWordsProc formWordsProc,
                                              LanguageStopWordsProc stopWordsProc) {
    match = matchProc;
    shortPrefix = shortPrefixProc;
    formWords = formWordsProc;
    stopWords = stopWordsProc;
}

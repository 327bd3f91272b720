// WordExists: whether a word is a stop word of the database's language or a word of some volume's word index.
#include "search/WordExists.h"

#include <cstring>
#include <string>

#include "database/app/DataBase.h"
#include "database/btree/BTreeLocks.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/WordSample.h"
#include "database/wordindex/WordsPositions.h"

namespace {

constexpr size_t kMaxWordLength = 31;

// Whether the index holds a key of word.
bool HasKey(WordsPositions& words, const char* word) {
    uint8_t key[WordsPositions::kKeyBufferSize];
    return words.SeekWordFrom(key, word, 0) != 0;
}

// Whether an index word from the sample's fixed start on matches it.
bool HasMatch(WordsPositions& words, const WordSample& sample, UserDictionaries& dictionaries) {
    const std::string start(sample.Text(), sample.PrefixLength());
    uint8_t key[WordsPositions::kKeyBufferSize];
    words.SeekWordFrom(key, start.c_str(), 0);
    for (;;) {
        const uint32_t length = key[2] & 0x7F;
        if (!length || length < start.size() || memcmp(key + 3, start.data(), start.size()) != 0) return false;
        const std::string word(reinterpret_cast<const char*>(key + 3), length);
        if (sample.Matches(word.c_str(), &dictionaries)) return true;
        if (!words.NextWord(key, word.c_str())) return false;
    }
}

}  // namespace

bool WordExists(DataBase& database, const char* typed) {
    char word[kMaxWordLength + 1] = {};
    strncpy(word, typed, kMaxWordLength);
    if (!word[0]) return false;
    UserDictionaries& dictionaries = database.Dictionaries();
    // The stop-word lists hold upper-case words: the word is asked in the
    // case the indexes use.
    database.GetLanguageInfo()->ToUpper(word, uint32_t(strlen(word)));
    if (!strpbrk(word, "*?")) {
        char stop[kMaxWordLength + 1];
        memcpy(stop, word, sizeof stop);
        if (dictionaries.IsStopWord(stop)) return true;
    }
    WordSample sample;
    sample.SetWithForms(word, dictionaries);
    const WordForms* forms = sample.Forms();
    for (uint32_t v = database.VolumeCount(); v-- > 0;) {
        WordsPositions* words = WordsPositionsOf(database.GetVolume(v));
        if (!words) continue;
        BTreeReadLock lock(words);
        if (forms && forms->Count()) {
            for (uint32_t i = 0; i < forms->Count(); ++i)
                if (HasKey(*words, (*forms)[i].text)) return true;
        } else if (HasMatch(*words, sample, dictionaries)) {
            return true;
        }
    }
    return false;
}

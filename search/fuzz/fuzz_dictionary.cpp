// Arbitrary bytes opened as a dictionary file: words looked up, their forms
// and stems asked, a prefix completed.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/Error.h"
#include "database/wordindex/WordSample.h"
#include "database/wordindex/WordsFromDict.h"
#include "platform/paths.h"
#include "search/DictionaryFromFile.h"
#include "testsupport/TestFolder.h"

// Each input overwrites one f.spl in a folder kept for the whole process, and a new dictionary
// object opens it. Five fixed words, the last one empty, then run through the same calls on that
// object. An Error from opening ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TestFolder folder;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // Open.
    std::ofstream(folder.HostPath("f.spl"), std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    try {
        DictionaryFromFile dictionary;
        dictionary.Open(folder.SystemPath("f.spl").c_str());
        for (const char* word : {"A", "DOM", "STAL", "ZZZZ", ""}) {
            // An Error skips only this word's remaining calls.
            try {
                WordForms forms;
                dictionary.Contains(word);
                dictionary.GetForms(word, &forms);
                char stem[32];
                // copy writes no terminator, hence the next line: "DOM" puts its zero at stem[3].
                // Listed words must stay within 31 characters.
                std::string(word).copy(stem, 31);
                stem[std::string(word).size()] = 0;
                dictionary.ShortWordPrefix(stem);
                dictionary.MatchWords(word, "DOMA");
                WordsFromDict list;
                dictionary.CompleteWord(word, &list, nullptr);
            } catch (const Error&) {
            }
        }
    } catch (const Error&) {
    }
    return 0;
}

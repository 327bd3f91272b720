// UserDictionaries: the word-form services of a database, the user's dictionary files asked before the language
// library's entry points.
#include "database/wordindex/UserDictionaries.h"

#include <cstring>
#include <string>

#include "core/Error.h"
#include "core/FindFile.h"
#include "core/Paths.h"
#include "database/wordindex/WordSample.h"

namespace {

// Shared by all UserDictionaries objects; Load needs it only once a dictionary file is found.
DictionaryFactory gDictionaryFactory = nullptr;

// Hands the library's forms to a forms list.
class FormsSink final : public LanguageWordSink {
public:
    // The list is borrowed and must outlive the sink; FormWords keeps the sink just for one
    // library call.
    explicit FormsSink(WordForms* forms) : forms(forms) {}
    void AddWordForm(const char* word) override { forms->Add(word); }

private:
    WordForms* forms;
};

}  // namespace

// Answers the factory it replaces, so that a caller can put it back.
DictionaryFactory SetDictionaryFactory(DictionaryFactory factory) {
    DictionaryFactory old = gDictionaryFactory;
    gDictionaryFactory = factory;
    return old;
}

void UserDictionaries::SetLanguageEntryPoints(LanguageMatchWordsProc matchProc,
                                              LanguageShortWordPrefixProc shortPrefixProc,
                                              LanguageFormWordsProc formWordsProc,
                                              LanguageStopWordsProc stopWordsProc) {
    // A null entry point is allowed for the services below: they test it before the call and
    // answer 0 without it.
    match = matchProc;
    shortPrefix = shortPrefixProc;
    formWords = formWordsProc;
    stopWords = stopWordsProc;
}

// Replaces the loaded set, so null or empty masks just unload it. The order of the list is the
// order in which the dictionaries are asked. "a;b" gives "a" with start moved to 2, then "b" up to
// the end of the string.
void UserDictionaries::Load(const char* masks) {
    dictionaries.clear();
    std::string list = masks ? masks : "";
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        // An empty entry ends the list.
        if (end == start) break;
        std::string entry = list.substr(start, end - start);
        start = end + 1;
        char path[256];
        MakeProgramPath(entry.c_str(), path, sizeof path);
        FindFile found(static_cast<const char*>(path));
        // A listed file that does not exist is skipped without an error, and the rest of the list
        // still loads.
        if (!found.Found()) continue;
        if (!gDictionaryFactory) ThrowError(kErrInternal, 0, path);
        std::unique_ptr<DictionaryReader> reader = gDictionaryFactory();
        // A reader joins the list after Open has succeeded; if Open throws, the unique_ptr frees
        // it, and those loaded earlier stay.
        reader->Open(path);
        dictionaries.push_back(std::move(reader));
    }
}

// The first dictionary with a nonzero answer settles it, and later ones are not asked; the library
// is the last resort.
int UserDictionaries::ShortWordPrefix(char* word) {
    for (auto& dictionary : dictionaries)
        if (dictionary->ShortWordPrefix(word)) return 1;
    return shortPrefix ? shortPrefix(word) : 0;
}

int UserDictionaries::MatchWords(char* a, char* b) {
    for (auto& dictionary : dictionaries)
        if (dictionary->MatchWords(a, b)) return 1;
    return match ? match(a, b) : 0;
}

int UserDictionaries::FormWords(char* word, WordForms* forms) {
    for (auto& dictionary : dictionaries)
        if (dictionary->GetForms(word, forms)) return 1;
    // Longer words are matched through their stem and MatchWords instead.
    if (strlen(word) < 3 && formWords) {
        // Only words of one or two bytes get this far; the library hands its forms to the sink,
        // which adds them to the caller's list.
        FormsSink sink(forms);
        return formWords(word, &sink);
    }
    return 0;
}

// Completion has no library entry point to fall back on, so without dictionaries the answer is 0.
int UserDictionaries::CompleteWord(const char* prefix, WordsFromDict* list, DataBaseYield* interrupt) {
    for (auto& dictionary : dictionaries)
        if (dictionary->CompleteWord(prefix, list, interrupt)) return 1;
    return 0;
}

int UserDictionaries::ContainsWord(const char* word) {
    for (auto& dictionary : dictionaries)
        if (dictionary->Contains(word)) return 1;
    return 0;
}

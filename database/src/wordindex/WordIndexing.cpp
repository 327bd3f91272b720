// Feeding the words of fields, texts and attached files to the word index,
// and the word index's registration with the volumes.
#include <new>

#include "core/VirtualText.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/SplitWords.h"
#include "database/wordindex/WordsPositions.h"

namespace {

constexpr int kUpcase = 1;
constexpr int kWordsOnly = 1;

PdfTextReader gPdfTextReader = nullptr;

BTree* MakeWordsPositions(DataBaseVolume& volume) { return new (std::nothrow) WordsPositions(&volume); }

}  // namespace

WordsPositions* WordsPositionsOf(DataBaseVolume* volume) {
    return volume ? dynamic_cast<WordsPositions*>(volume->WordIndex()) : nullptr;
}

void RegisterWordIndex() {
    SetWordIndexFactory(MakeWordsPositions);
    RegisterWordSplitter();
}

void SetPdfTextReader(PdfTextReader reader) { gPdfTextReader = reader; }

void IndexFieldWords(WordsPositions* words, const char* text, DataBase* database) {
    if (!words || !text || !*text) return;
    WordSinkContext context{words, WordTempIndex::kKindField, database};
    uint32_t counter = 0;
    SplitWords(text, &WordTempIndex::SplitterCallback, words->Volume(), kUpcase, &counter, kWordsOnly, &context);
}

void IndexTextWords(WordsPositions* words, VMapText& text, DataBase* database, uint32_t count) {
    if (!words) return;
    WordSinkContext context{words, WordTempIndex::kKindText, database};
    uint32_t counter = 0;
    text.ForEachWord(count, &WordTempIndex::SplitterCallback, words->Volume(), kUpcase, &counter, kWordsOnly,
                     &context);
}

int IndexPdfWords(WordsPositions* words, const char* fileName, DataBase* database) {
    // The PDF text reader comes with document conversion; until it is
    // registered an attached file adds no words.
    if (!words || !fileName || !gPdfTextReader) return 0;
    WordSinkContext context{words, WordTempIndex::kKindText, database};
    return gPdfTextReader(fileName, &WordTempIndex::SplitterCallback, &context);
}

// The full-text word index of a volume: one B-tree (area 0xFFFF, attribute
// 2) of word keys (database/wordindex/WordKeys.h: a word with a packed run of its
// documents and a value per document), always stored in packed page
// records, together with the in-memory index of the documents being indexed
// (WordTempIndex).
//
// Saving documents: each document's words are collected (BeginDocument,
// the fields' words, EndDocument); the postings wait in memory and are
// merged key by key into the tree by Commit, which the write lock runs when
// it is released (BTree::UnlockWrite calls Flush).
//
// Bulk rebuild: BeginBulk makes a temporary file; after each document
// FlushIfFull writes a full in-memory index as a sorted run; Commit (or
// MergeRuns) writes the last run, merges all runs and loads a fresh tree
// bottom-up (WordIndexBuilder), then deletes the file. A merge stopped by
// an exception from the progress callback (a cancel) leaves the file
// attached, so the next Commit builds the tree from all runs again; the old
// tree's pages are not freed here (the rebuild's record walk frees them).
//
// Look-ups (CollectDocuments, CollectWeighted) take their own read lock;
// AddPostings and Commit run under the write lock. The decoded posting list
// and the tree's position are working state of the object: operations on
// one tree do not interleave. One thread.
//
// Errors: 600 for a damaged key, documents that do not increase, postings
// without the write lock; those of the tree, the locks and the temporary
// file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/VirtualText.h"
#include "database/keys/VarSizeKey.h"
#include "database/wordindex/WordKeys.h"
#include "database/wordindex/WordTempIndex.h"

class DataBase;
class DataBaseVolume;
class DataBaseYield;
class DocArray;
class TemporaryWordFile;
class TermWeights;
class VMapText;
class WordSample;

class WordsPositions : public VarSizeKey, public WordTempIndex {
public:
    static constexpr uint16_t kArea = 0xFFFF;
    static constexpr uint16_t kAttribute = 2;
    static constexpr int32_t kStringCreatingTextIndex = 9032;  // "Creating text index: "

    // Errors: those of BTree::BTree.
    explicit WordsPositions(DataBaseVolume* volume, uint16_t area = kArea, uint16_t attribute = kAttribute);
    // Deletes a temporary file left by a bulk build and drops the postings
    // in memory (Commit was not asked for).
    ~WordsPositions() override;

    // --- Tree operations ---

    int IsSameKind(BTree* other) override;
    // MergePostings without progress. Errors: 600 when other is no
    // WordsPositions, those of MergePostings.
    void Merge(BTree* other, const DocArray& removed, DocArray& released) override;
    // Rewrites the tree, bulk-built into new pages, from its keys without
    // the documents in removed and the keys of other (the word index of an
    // update volume, whose documents are all in removed). Keys of a word
    // only one side has, and keys that end below the smallest removed
    // document, are taken as they are (less their removed documents); a
    // word both sides have from there on gets its documents anew, in order
    // and without repeats (a document of both with other's value), in lists
    // of 250 cut by EncodeKey. With a yield, each step over the root page's
    // keys reports (0, base + 10 * index / root keys, total). Writes the
    // root entry; the old pages' blocks go to released for the caller to
    // free, the old tree staying intact until then. Errors: 600 for a
    // damaged key, 652, 731, 785, those of reading and writing pages.
    void MergePostings(WordsPositions* other, const DocArray& removed, DataBaseYield* yield, uint32_t base,
                       uint32_t total, DocArray& released);
    // Commit.
    void Flush(DataBaseYield* yield) override;
    // Drops the postings in memory, then BTree::DiscardChanges.
    void DiscardChanges() override;
    // No key is made from a document number.
    void MakeKey(void*, const void*, uint32_t) override {}
    uint32_t SplitKey(const void*, void*) override { return 0; }
    // CompareStoredWordKeys over the stored keys.
    int CompareRaw(const uint8_t* a, uint32_t lengthA, const uint8_t* b, uint32_t lengthB, int mode) override;

    // With a temporary file: the postings in memory become a run and the
    // runs are merged into a fresh tree (MergeRuns). Without one: they are
    // merged into the keys word by word (InsertDirect). Then the changed
    // pages are written (BTree::Flush). Errors: 600 without the write lock
    // while postings wait; those of the merge (a cancel keeps the file).
    void Commit(DataBaseYield* yield);

    // --- Look-ups ---

    // Positions the tree on the key of word that covers document: the one
    // with the greatest first document at most document, else the word's
    // first key, else the first key after where the word would be. Copies
    // that key into key (kKeyBufferSize bytes) and answers whether it is a
    // key of word. An empty tree, or nothing at or after the word, answers 0
    // with key cleared and no position. Requires: a BTreeUse.
    int SeekWordFrom(uint8_t* key, const char* word, uint32_t document);
    // From the position, past the keys of word onto the next key, copied
    // into key. Answers 0 (no position) at the end of the tree.
    int NextWord(uint8_t* key, const char* word);
    // Adds to result every document in which a word matching the sample
    // occurs: with fields, where the word occurs in a string field (value
    // bit 0x200); without, where it occurs in the text (value & 0x600 is not
    // 0x600). context goes to WordSample::Matches. Errors: 732, those of
    // reading pages, 617 and 652 from the set.
    void CollectDocuments(const WordSample& sample, DocArray& result, int fields, void* context);
    // For the documents of restriction in which a word matching the sample
    // occurs, adds their values to weights (summing); a value with bit 0x200
    // counts without its frequency, and such documents' total weight is
    // multiplied by 4 at the end. Errors: as CollectDocuments, 617 when the
    // weights pass 64 KB.
    void CollectWeighted(const WordSample& sample, const DocArray& restriction, TermWeights& weights,
                         void* context);

    // --- Changing keys ---

    // Merges postings (count pairs, ascending by document) into the keys of
    // word: a value of 0xFFFF removes the document, any other value adds it
    // or replaces its value. Errors: 600 without the write lock; the tree's.
    void AddPostings(const char* word, const WordPosting* postings, uint32_t count);
    // Merges every posting in memory into the keys and frees them.
    void InsertDirect();

    // --- In-memory index and bulk rebuild ---

    // A value table was detached; at the last one a full index is flushed
    // (into a run, or into the tree while the write lock is held) and
    // emptied, and an index without postings frees its memory.
    void Release(DocWordValues* table) override;
    // Starts a bulk rebuild: makes the temporary file. Errors: 671.
    void BeginBulk();
    // The flush of Release, when the index is full and not held.
    void FlushIfFull();
    // Nothing without a temporary file. Else writes the postings in memory
    // as the last run, merges the runs into a fresh tree (reporting 9032
    // with the words merged of the total), writes the tree's root entry and
    // deletes the file. progress may be null.
    void MergeRuns(DataBaseYield* progress);
    int HasTemporaryFile() const { return tempFile != nullptr; }
    // Runs in the temporary file (tests).
    uint32_t RunCount() const;

    static constexpr uint32_t kKeyBufferSize = VarSizeKey::kKeyBufferSize;

private:
    void FlushFull();
    // Writes the working list as keys (inserted, replacing equal keys).
    void WriteList();
    // Merges one posting into the working list.
    void MergePosting(const WordPosting& posting);
    // Copies the key at the position into key.
    void KeyHere(uint8_t* key);
    // One key on from the position, copied into key; 0 (no position) at the end.
    int StepToNext(uint8_t* key);
    // Hands take each in-memory key of a word that matches the sample.
    template <class Take>
    void WalkSample(const WordSample& sample, void* context, Take&& take);

    WordPostingList list;                        // working buffer of every operation
    std::unique_ptr<TemporaryWordFile> tempFile; // of a bulk rebuild, or null
    int positioned = 0;                          // the position stands on a key
};

// The word index of a volume; null when it has none.
WordsPositions* WordsPositionsOf(DataBaseVolume* volume);

// Makes every opened volume (without header word 37) get a WordsPositions,
// and the word walk of texts (VMapText::ForEachWord) the splitter's.
void RegisterWordIndex();

// Feed the words of a string field (kind 1), of a document text (kind 2,
// count bytes from the text's position) or of an attached PDF file (kind 2)
// to the document being collected in words. Words are cut in words-only,
// upper-casing mode with the volume's language tables. Requires: words is in
// a document (BeginDocument). database gives the stop words (null: none).
// Errors: those of AddWord and of reading the text.
void IndexFieldWords(WordsPositions* words, const char* text, DataBase* database);
void IndexTextWords(WordsPositions* words, VMapText& text, DataBase* database, uint32_t count);
// Answers the reader's result: 0 when done, 1 when the file could not be
// parsed; 0 while no reader is registered (the file adds no words).
int IndexPdfWords(WordsPositions* words, const char* fileName, DataBase* database);

// The PDF text reader: passes each word of the file's page texts, in page
// order, to sink with user; answers 0 when done, 1 when the file's structure
// cannot be parsed; file errors pass to the caller.
using PdfTextReader = int (*)(const char* fileName, WordSink sink, void* user);
// Registers the reader (null: attached PDF files add no words).
void SetPdfTextReader(PdfTextReader reader);

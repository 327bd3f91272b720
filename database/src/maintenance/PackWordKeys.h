// The keys of a volume's word index kept aside while a pack moves records
// over its pages, and the new index written from them. The words of a
// document do not change when its record moves, so a pack that keeps every
// document as its main key named it keeps their words too: the index is
// written anew from its old keys, less the documents the pack left out,
// instead of being made again from every text.
#pragma once

#include <cstdint>

#include "core/DocArray.h"
#include "core/File.h"

class DataBaseYield;
class UserDictionaries;
class WordsPositions;

class SavedWordKeys {
public:
    // Copies every key of words, each checked to decode, into a temporary
    // file. Answers false, keeping nothing, when the tree does not read
    // whole, or when its words may not be those the texts give now: the
    // database has no stop-word list, or a saved word is one of its stop
    // words (the list changed since it was saved). The index is then made
    // from the texts.
    bool Save(WordsPositions& words, UserDictionaries& dictionaries);
    // Whether every document of kept has postings among the saved keys: an
    // index that lacks one (a rebuild stopped half-way) is made from the
    // texts instead.
    bool Covers(const DocArray& kept) const;
    // Writes words bottom-up from the saved keys, each without the
    // documents not in kept (a key left without any goes), then its root
    // entry; the maps are written before the root names the new pages.
    // Progress: 9032 with the bytes of keys taken of all. Requires: Save
    // answered true; words is empty and write-locked.
    // Errors: 601 for a saved key that no longer decodes, those of the file,
    // the maps and the page writes.
    void Build(WordsPositions& words, const DocArray& kept, DataBaseYield* progress);

private:
    File file;           // deleted when closed
    DocArray indexed;    // the documents of the saved keys
    uint32_t size = 0;   // bytes of keys in it
};

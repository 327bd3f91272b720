// The values a document's words had in the word index the last time its
// words were collected: one u16 per word node of the in-memory index
// (WordTempIndex), so that saving the document posts only what changed.
//
// Values live in pages of 1024, allocated zero-filled on the first nonzero
// value set in them. A table is attached to at most one index at a time and
// holds it while attached: the index keeps its nodes (and so the meaning of
// the node numbers) until every table is detached.
//
// States: detached -> Attach -> attached (the index's hold count is one
// higher) -> Clear, destructor or the index's destruction -> detached.
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class WordTempIndex;

class DocWordValues {
public:
    static constexpr uint32_t kPageValues = 1024;

    DocWordValues() = default;
    // Clear; failures of the index's flush are dropped.
    ~DocWordValues();
    DocWordValues(const DocWordValues&) = delete;
    DocWordValues& operator=(const DocWordValues&) = delete;

    // Attaches the table to index (not owned; it detaches the table when it
    // goes first). A table attached to another index is cleared first; one
    // attached to this index stays as it is. Errors: those of Clear.
    void Attach(WordTempIndex* index);
    // Frees the values and detaches the table. The index may then flush its
    // postings when it is full (errors of that flush pass on; the table is
    // detached all the same).
    void Clear();

    // The value of a node; 0 when none was set.
    uint16_t Get(uint32_t node) const;
    // Errors: 652.
    void Set(uint32_t node, uint16_t value);

    WordTempIndex* Index() const { return index; }
    // Pages for walks over the values set: page i holds nodes i * 1024 on;
    // null for a page never allocated.
    uint32_t PageCount() const { return uint32_t(pages.size()); }
    const uint16_t* Page(uint32_t i) const { return pages[i].get(); }

private:
    friend class WordTempIndex;
    // The index is going away: forget it and the values.
    void Orphan();

    std::vector<std::unique_ptr<uint16_t[]>> pages;  // by node / 1024
    WordTempIndex* index = nullptr;                  // attached to; not owned
};

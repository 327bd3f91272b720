// The in-memory side of the word index: the words of the documents being
// indexed and the postings they produce, until they are merged into the tree
// (WordsPositions) or written as a sorted run into a temporary file.
//
// Words are nodes, numbered in allocation order, found through a hash table.
// Postings are kept in the order they were made, each naming its node: a
// flush sorts them by node in one pass over memory rather than following a
// chain per word. A posting is {document index, value, node}, the value
// 0xFFFF asking for the document's removal; the document index points into
// the list of documents with postings in memory.
//
// Collecting one document (States):
//   idle -> BeginDocument(table) -> busy (the table is attached and holds
//   the index) -> AddWord... -> EndDocument(post, number) or LeaveDocument
//   -> idle.
// EndDocument computes each word's value for the document (frequency scaled
// to 1-255 against the most frequent word; 0x200 when it also came from a
// string field; 0x600 when it came from string fields only). Without post it
// records the values in the table (the stored version of a document); with
// post it pushes a posting for every word whose value differs from the
// table's, 0xFFFF for words that are gone, and records the new values.
//
// Holding: while any DocWordValues table is attached the index is never
// emptied, because the tables' node numbers refer to its nodes.
//
// Errors: 600 for BeginDocument on a busy index and for words outside a
// document; 617 past 65535 documents in memory; 652. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class DataBase;
class DocWordValues;
class TemporaryWordFile;

// One (document, value) pair of a word.
struct WordPosting {
    uint32_t document;
    uint32_t value;
};

class WordTempIndex {
public:
    static constexpr int kKindField = 1;          // a word from a string field
    static constexpr int kKindText = 2;           // a word from a document text
    static constexpr uint32_t kMaxWordLength = 31;
    static constexpr uint32_t kNodeBlockSize = 32768;
    static constexpr uint32_t kPostingsPerBlock = 4096;

    WordTempIndex();
    // Detaches every table still attached.
    virtual ~WordTempIndex();
    WordTempIndex(const WordTempIndex&) = delete;
    WordTempIndex& operator=(const WordTempIndex&) = delete;

    // --- Collecting a document ---

    // Errors: 600 when busy with another document; those of Attach.
    void BeginDocument(DocWordValues& table);
    // Computes the values and posts the changes against the table (post
    // nonzero) or records them in it; the index is idle afterwards, also on
    // failure. Errors: 617, 652.
    void EndDocument(int post, uint32_t document);
    // Leaves a document whose collection failed: idle again, its counts
    // dropped. Postings of earlier documents stay.
    void LeaveDocument();

    // The sink that the word splitters call; user: a WordSinkContext.
    static void SplitterCallback(char* word, int32_t position, int kind, uint32_t wordNumber, void* user);
    // Drops one leading and one trailing "\" or "/", then AddWord; a word
    // left empty is dropped. Words wait in a short queue, so that the look-ups
    // of several go to memory at once; EndDocument takes what still waits.
    void WordCallback(const char* word, int kind, DataBase* database);
    // Adds an occurrence of word (upper case) to the current document. Stop
    // words of the database's language are dropped, so are words with a
    // digit or separator from string fields; a word is cut to 31 bytes.
    // database: null asks no stop-word list. Errors: 600 outside a
    // document, 652.
    void AddWord(const char* word, int kind, DataBase* database);

    // --- Holding by value tables ---

    // A table was attached.
    void Hold(DocWordValues* table);
    // A table was detached; the owner decides what happens at the last one.
    virtual void Release(DocWordValues* table) = 0;
    int IsHeld() const { return !tables.empty(); }

    // --- Emptying ---

    // Not while held. Otherwise true past 65 node blocks, 0x40000 postings
    // or 16000 documents, each times the scale of SetLimitScale (documents
    // at most 60000, as document indexes are 16 bits).
    bool IsFull() const;
    // Scales the limits of IsFull: 1 for the index of saves; a bulk build
    // sizes its runs by the memory it may use.
    void SetLimitScale(uint32_t scale) { limitScale = scale ? scale : 1; }
    // With on, EndDocument posts without recording the values in the
    // document's table: for a build whose tables are cleared after each
    // document, never saved against.
    void SetPostOnly(bool on) { postOnly = on; }
    // Nothing while held. Otherwise forgets every word and posting; with
    // freeBlocks the memory goes too, else the blocks are kept for reuse.
    void Reset(int freeBlocks);
    // Whether any posting waits in memory.
    bool HasPostings() const { return postingCount != 0; }

    // --- What the flushes read ---

    // Calls visit once for every word with postings, each document once in
    // ascending order; where a document was posted more than once the
    // newest posting wins. With sorted the words come in ascending byte
    // order (unsigned, a prefix first). After the last visit the postings
    // and documents are freed; a failing visit leaves them all in memory.
    using PostingsVisitor = void (*)(const char* word, const WordPosting* postings, uint32_t count, void* user);
    void TakePostings(bool sorted, PostingsVisitor visit, void* user);
    // Writes the postings as one sorted run of file; freed afterwards. On
    // failure the run is dropped and the postings stay. Errors: the file's.
    void FlushToRun(TemporaryWordFile& file);

    // Statistics and tests.
    uint32_t WordCount() const { return uint32_t(nodes.size()); }
    uint32_t DocumentCount() const { return uint32_t(documents.size()); }
    // Drops every posting and document (the words stay).
    void FreePostings();

protected:
    // Forgets a detached table (the current document's is left as well).
    void Unhold(DocWordValues* table);

private:
    struct Node;
    struct Posting {
        uint16_t document;  // index into documents
        uint16_t value;     // 0xFFFF: remove the document
        uint32_t node;      // node number of the word
    };
    // A slot of the hash table: the word's hash and where its node lies
    // (block * block size + offset + 1; 0 an empty slot), so that a look-up
    // touches only the node it finds.
    struct Slot {
        uint32_t hash;
        uint32_t at;
    };
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    uint32_t limitScale = 1;  // of the limits of IsFull
    bool postOnly = false;    // EndDocument leaves the table as it is

    Node* FindNode(const char* word, uint32_t length, uint32_t hash) const;
    void AddHashed(const char* word, uint32_t length, uint32_t hash, int kind, DataBase* database);
    // Adds the words that wait, their slots and nodes fetched first.
    void AddWaiting();
    Node* NewNode(const char* word, uint32_t length, uint32_t hash);
    void Grow();
    // Whether a stop word of database drops word, asked once per node while
    // the stop-word list stays the same.
    bool IsStop(Node* node, const char* word, DataBase* database);
    void ComputeValues();
    // Zeroes the table's values of nodes absent from the current document,
    // posting their removal first when doc is not kNone.
    void DropAbsent(DocWordValues& table, uint32_t doc);
    void Push(const Node* node, uint32_t doc, uint16_t value);
    uint32_t DocumentIndex(uint32_t document);
    void ClearCurrent();

    std::vector<std::unique_ptr<uint8_t[]>> nodeBlocks;  // 32 KB each
    uint32_t currentBlock = 0;                           // block being filled
    uint32_t blockUsed = 0;                              // its bytes used
    std::vector<Node*> nodes;                            // by node number
    std::vector<Slot> slots;                             // open addressing, a power of two
    const void* stopList = nullptr;                      // the stop words the nodes were checked against
    std::vector<std::unique_ptr<Posting[]>> postingBlocks;  // 4096 postings each
    uint32_t postingCount = 0;                           // postings handed out
    std::vector<uint32_t> documents;                     // documents with postings
    std::unordered_map<uint32_t, uint32_t> documentIndex;  // document -> its index there
    std::vector<uint32_t> touched;                       // nodes of the current document
    struct Waiting {
        uint32_t hash;
        uint8_t length;
        uint8_t kind;
        char word[kMaxWordLength + 1];
    };
    static constexpr uint32_t kWaiting = 64;
    Waiting waiting[kWaiting];           // words of WordCallback not yet added
    uint32_t waitingCount = 0;
    DataBase* waitingDatabase = nullptr;  // theirs
    std::vector<DocWordValues*> tables;                  // attached tables (the holds)
    DocWordValues* current = nullptr;                    // table of the busy document
    int busy = 0;                                        // a document is being collected
};

// What SplitterCallback receives as its user pointer.
struct WordSinkContext {
    WordTempIndex* index;
    int kind;            // WordTempIndex::kKindField or kKindText
    DataBase* database;  // for the stop words; may be null
};

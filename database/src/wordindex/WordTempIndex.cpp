// The in-memory word index: word nodes, their posting chains, the values
// of one document at a time, and the hand-over of the postings to a flush.
#include "database/wordindex/WordTempIndex.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/wordindex/DocWordValues.h"
#include "database/wordindex/WordKeys.h"
#include "wordindex/TemporaryWordFile.h"

namespace {

constexpr uint32_t kMaxNodeBlocks = 65;       // more and the index is full
constexpr uint32_t kMaxPostings = 0x40000;    // more (in steps of 4096) and it is full
constexpr uint32_t kMaxTempDocuments = 16000;     // more documents and it is full
constexpr uint32_t kDocumentLimit = 0x10000;  // document indexes are 16 bits
// Scaled limits stop short of it: IsFull is asked after each document.
constexpr uint32_t kMaxScaledDocuments = 60000;
constexpr uint32_t kFirstBuckets = 4096;
constexpr uint16_t kRemovePosting = uint16_t(word_keys::kRemove);

uint32_t HashBytes(const char* word, uint32_t length) {
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < length; ++i) h = (h ^ uint8_t(word[i])) * 16777619u;
    return h;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

struct WordTempIndex::Node {
    uint32_t chain;     // newest posting; kNone
    uint32_t count;     // occurrences in the current document
    uint32_t kinds;     // OR of the kinds that produced it there
    uint32_t number;    // node number
    uint32_t hashNext;  // next node number + 1 in the bucket; 0 none
    uint16_t value;     // value in the current document (after ComputeValues)
    uint8_t length;     // word length
    // The word follows the node, NUL-terminated.
    char* word() { return reinterpret_cast<char*>(this + 1); }
    const char* word() const { return reinterpret_cast<const char*>(this + 1); }
};

WordTempIndex::WordTempIndex() = default;

WordTempIndex::~WordTempIndex() {
    for (DocWordValues* table : tables) table->Orphan();
}

// --- Collecting a document ---

void WordTempIndex::BeginDocument(DocWordValues& table) {
    if (busy) ThrowError(kErrInternal);
    table.Attach(this);
    busy = 1;
    current = &table;
    touched.clear();
}

void WordTempIndex::LeaveDocument() { ClearCurrent(); }

void WordTempIndex::ClearCurrent() {
    for (uint32_t n : touched) {
        Node* node = nodes[n];
        node->count = 0;
        node->kinds = 0;
        node->value = 0;
    }
    touched.clear();
    busy = 0;
    current = nullptr;
}

void WordTempIndex::EndDocument(int post, uint32_t document) {
    if (!busy || !current) ThrowError(kErrInternal);
    struct Done {
        WordTempIndex* index;
        ~Done() { index->ClearCurrent(); }
    } done{this};
    DocWordValues& table = *current;
    ComputeValues();
    const bool known = documentIndex.count(document) != 0;
    const uint32_t doc = post ? DocumentIndex(document) : kNone;
    const uint32_t before = postingCount;
    DropAbsent(table, doc);
    for (uint32_t n : touched) {
        Node* node = nodes[n];
        if (post && node->value != table.Get(n)) Push(node, doc, node->value);
        table.Set(n, node->value);
    }
    // A document that posted nothing takes no slot.
    if (post && !known && postingCount == before) {
        documentIndex.erase(document);
        documents.pop_back();
    }
}

void WordTempIndex::ComputeValues() {
    uint32_t max = 0;
    for (uint32_t n : touched) max = std::max(max, nodes[n]->count);
    for (uint32_t n : touched) {
        Node* node = nodes[n];
        uint32_t value = uint32_t(uint64_t(node->count) * 255 / max);
        if (!value) value = 1;
        if (node->kinds & kKindField) value |= word_keys::kInStringField;
        if (!(node->kinds & kKindText)) value = word_keys::kOnlyInStringFields;
        node->value = uint16_t(value);
    }
}

void WordTempIndex::DropAbsent(DocWordValues& table, uint32_t doc) {
    for (uint32_t p = 0; p < table.PageCount(); ++p) {
        const uint16_t* values = table.Page(p);
        if (!values) continue;
        for (uint32_t s = 0; s < DocWordValues::kPageValues; ++s) {
            if (!values[s]) continue;
            const uint32_t n = p * DocWordValues::kPageValues + s;
            if (n < nodes.size() && nodes[n]->count) continue;
            if (doc != kNone && n < nodes.size()) Push(nodes[n], doc, kRemovePosting);
            table.Set(n, 0);
        }
    }
}

uint32_t WordTempIndex::DocumentIndex(uint32_t document) {
    auto found = documentIndex.find(document);
    if (found != documentIndex.end()) return found->second;
    if (documents.size() >= kDocumentLimit) ThrowError(kErrArray64K);
    const uint32_t i = uint32_t(documents.size());
    documents.push_back(document);
    documentIndex.emplace(document, i);
    return i;
}

void WordTempIndex::Push(Node* node, uint32_t doc, uint16_t value) {
    const uint32_t e = postingCount;
    const uint32_t block = e / kPostingsPerBlock;
    if (block >= postingBlocks.size()) {
        Posting* fresh = new (std::nothrow) Posting[kPostingsPerBlock];
        if (!fresh) ThrowError(kErrNoMemory);
        postingBlocks.emplace_back(fresh);
    }
    postingBlocks[block][e % kPostingsPerBlock] = Posting{uint16_t(doc), value, node->chain};
    node->chain = e;
    ++postingCount;
}

void WordTempIndex::SplitterCallback(char* word, int32_t, int kind, uint32_t, void* user) {
    (void)kind;  // the splitters report plain words in the mode the index uses
    auto* context = static_cast<WordSinkContext*>(user);
    context->index->WordCallback(word, context->kind, context->database);
}

void WordTempIndex::WordCallback(const char* word, int kind, DataBase* database) {
    if (IsSeparator(*word)) ++word;
    size_t length = strlen(word);
    if (!length) return;
    if (IsSeparator(word[length - 1])) --length;
    if (!length) return;
    char buffer[kMaxWordLength + 1];
    if (length > kMaxWordLength) length = kMaxWordLength;
    memcpy(buffer, word, length);
    buffer[length] = 0;
    AddWord(buffer, kind, database);
}

void WordTempIndex::AddWord(const char* word, int kind, DataBase* database) {
    if (!busy) ThrowError(kErrInternal);
    char text[kMaxWordLength + 1];
    const uint32_t length = uint32_t(strnlen(word, kMaxWordLength));
    if (!length) return;
    memcpy(text, word, length);
    text[length] = 0;
    if (database) {
        // The library may write into the word it is asked about.
        char probe[kMaxWordLength + 1];
        memcpy(probe, text, length + 1);
        if (database->Dictionaries().IsStopWord(probe)) return;
    }
    if (kind == kKindField && WordHasDigitOrSeparator(text)) return;

    const uint32_t hash = HashBytes(text, length);
    Node* node = nullptr;
    if (!buckets.empty()) {
        for (uint32_t i = buckets[hash & (buckets.size() - 1)]; i; i = nodes[i - 1]->hashNext) {
            Node* n = nodes[i - 1];
            if (n->length == length && !memcmp(n->word(), text, length)) {
                node = n;
                break;
            }
        }
    }
    if (!node) node = NewNode(text, length, hash);
    if (!node->count) {
        try {
            touched.push_back(node->number);
        } catch (const std::bad_alloc&) {
            ThrowError(kErrNoMemory);
        }
    }
    ++node->count;
    node->kinds |= uint32_t(kind);
}

WordTempIndex::Node* WordTempIndex::NewNode(const char* word, uint32_t length, uint32_t hash) {
    const uint32_t size = uint32_t(sizeof(Node) + length + 1 + 3) & ~3u;
    if (blockUsed + size > kNodeBlockSize) {
        ++currentBlock;
        blockUsed = 0;
    }
    try {
        while (currentBlock >= nodeBlocks.size()) nodeBlocks.emplace_back(new uint8_t[kNodeBlockSize]);
        // Room first, so that nothing fails once the node is linked in.
        if (nodes.size() == nodes.capacity()) nodes.reserve(nodes.size() * 2 + 1024);
        if (nodes.size() >= buckets.size()) Rehash();
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
    auto* node = reinterpret_cast<Node*>(nodeBlocks[currentBlock].get() + blockUsed);
    blockUsed += size;
    node->chain = kNone;
    node->count = 0;
    node->kinds = 0;
    node->number = uint32_t(nodes.size());
    node->value = 0;
    node->length = uint8_t(length);
    memcpy(node->word(), word, length);
    node->word()[length] = 0;
    uint32_t& head = buckets[hash & (buckets.size() - 1)];
    node->hashNext = head;
    head = node->number + 1;
    nodes.push_back(node);
    return node;
}

void WordTempIndex::Rehash() {
    const size_t size = buckets.empty() ? kFirstBuckets : buckets.size() * 2;
    std::vector<uint32_t> fresh(size, 0);
    for (Node* n : nodes) {
        uint32_t& head = fresh[HashBytes(n->word(), n->length) & (size - 1)];
        n->hashNext = head;
        head = n->number + 1;
    }
    buckets.swap(fresh);
}

// --- Holding ---

void WordTempIndex::Hold(DocWordValues* table) {
    try {
        tables.push_back(table);
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
}

void WordTempIndex::Unhold(DocWordValues* table) {
    auto found = std::find(tables.begin(), tables.end(), table);
    if (found != tables.end()) tables.erase(found);
    if (table == current) ClearCurrent();
}

// --- Emptying ---

bool WordTempIndex::IsFull() const {
    if (!tables.empty()) return false;
    const uint32_t documentLimit = std::min<uint32_t>(kMaxTempDocuments * limitScale, kMaxScaledDocuments);
    return currentBlock + 1 > kMaxNodeBlocks * limitScale ||
           (postingCount & ~(kPostingsPerBlock - 1)) > kMaxPostings * limitScale || documents.size() > documentLimit;
}

void WordTempIndex::Reset(int freeBlocks) {
    if (!tables.empty()) return;
    FreePostings();
    nodes.clear();
    touched.clear();
    currentBlock = 0;
    blockUsed = 0;
    if (freeBlocks) {
        nodeBlocks.clear();
        postingBlocks.clear();
        std::vector<uint32_t>().swap(buckets);
        std::vector<Node*>().swap(nodes);
    } else {
        std::fill(buckets.begin(), buckets.end(), 0);
    }
}

void WordTempIndex::FreePostings() {
    for (Node* n : nodes) n->chain = kNone;
    postingCount = 0;
    documents.clear();
    documentIndex.clear();
}

// --- Flushes ---

void WordTempIndex::Collect(const Node* node, std::vector<WordPosting>& out) const {
    out.clear();
    for (uint32_t e = node->chain; e != kNone;) {
        const Posting& p = postingBlocks[e / kPostingsPerBlock][e % kPostingsPerBlock];
        out.push_back({documents[p.document], p.value});
        e = p.next;
    }
    // The chain runs newest first; a stable sort keeps that order among the
    // postings of one document, and the first of them is the one that counts.
    std::stable_sort(out.begin(), out.end(),
                     [](const WordPosting& a, const WordPosting& b) { return a.document < b.document; });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const WordPosting& a, const WordPosting& b) { return a.document == b.document; }),
              out.end());
}

void WordTempIndex::TakePostings(bool sorted, PostingsVisitor visit, void* user) {
    std::vector<Node*> order;
    std::vector<WordPosting> list;
    try {
        for (Node* n : nodes)
            if (n->chain != kNone) order.push_back(n);
        if (sorted) {
            std::sort(order.begin(), order.end(), [](const Node* a, const Node* b) {
                const uint32_t n = std::min(a->length, b->length);
                const int c = memcmp(a->word(), b->word(), n);
                return c ? c < 0 : a->length < b->length;
            });
        }
        for (Node* n : order) {
            Collect(n, list);
            visit(n->word(), list.data(), uint32_t(list.size()), user);
        }
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
    FreePostings();
}

void WordTempIndex::FlushToRun(TemporaryWordFile& file) {
    file.BeginRun();
    try {
        TakePostings(
            true,
            [](const char* word, const WordPosting* postings, uint32_t count, void* user) {
                static_cast<TemporaryWordFile*>(user)->WriteEntry(word, uint32_t(strlen(word)), postings, count);
            },
            &file);
        file.EndRun();
    } catch (...) {
        // A run cut short would spoil the merge; the postings stay for the next one.
        file.AbandonRun();
        throw;
    }
}

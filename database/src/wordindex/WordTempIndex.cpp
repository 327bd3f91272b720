// The in-memory word index: word nodes, their postings, the values of one
// document at a time, and the hand-over of the postings to a flush.
#include "database/wordindex/WordTempIndex.h"

#include <algorithm>
#include <bit>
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
constexpr uint32_t kFirstSlots = 8192;
constexpr uint16_t kRemovePosting = uint16_t(word_keys::kRemove);

uint32_t HashBytes(const char* word, uint32_t length) {
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < length; ++i) h = (h ^ uint8_t(word[i])) * 16777619u;
    return h;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

struct WordTempIndex::Node {
    static constexpr uint8_t kStop = 1;    // a stop word of the list checked against
    static constexpr uint8_t kPassed = 2;  // no stop word of that list
    uint32_t count;   // occurrences in the current document
    uint32_t kinds;   // OR of the kinds that produced it there
    uint32_t number;  // node number
    uint16_t value;   // value in the current document (after ComputeValues)
    uint8_t length;   // word length
    uint8_t stop;     // kStop, kPassed or 0 (not asked)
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
    waitingCount = 0;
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
    AddWaiting();
    ComputeValues();
    const bool known = documentIndex.count(document) != 0;
    const uint32_t doc = post ? DocumentIndex(document) : kNone;
    const uint32_t before = postingCount;
    DropAbsent(table, doc);
    if (post && postOnly) {
        for (uint32_t n : touched) Push(nodes[n], doc, nodes[n]->value);
    } else {
        for (uint32_t n : touched) {
            Node* node = nodes[n];
            if (post && node->value != table.Get(n)) Push(node, doc, node->value);
            table.Set(n, node->value);
        }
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

void WordTempIndex::Push(const Node* node, uint32_t doc, uint16_t value) {
    const uint32_t e = postingCount;
    const uint32_t block = e / kPostingsPerBlock;
    if (block >= postingBlocks.size()) {
        Posting* fresh = new (std::nothrow) Posting[kPostingsPerBlock];
        if (!fresh) ThrowError(kErrNoMemory);
        postingBlocks.emplace_back(fresh);
    }
    postingBlocks[block][e % kPostingsPerBlock] = Posting{uint16_t(doc), value, node->number};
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
    if (!busy) ThrowError(kErrInternal);
    if (length > kMaxWordLength) length = kMaxWordLength;
    if (waitingCount && database != waitingDatabase) AddWaiting();
    Waiting& w = waiting[waitingCount++];
    memcpy(w.word, word, length);
    w.word[length] = 0;
    w.length = uint8_t(length);
    w.kind = uint8_t(kind);
    w.hash = HashBytes(w.word, uint32_t(length));
    waitingDatabase = database;
    if (waitingCount == kWaiting) AddWaiting();
}

void WordTempIndex::AddWaiting() {
    const uint32_t count = waitingCount;
    waitingCount = 0;
    if (!slots.empty()) {
        const size_t mask = slots.size() - 1;
        for (uint32_t i = 0; i < count; ++i) __builtin_prefetch(&slots[waiting[i].hash & mask]);
        for (uint32_t i = 0; i < count; ++i) {
            for (size_t k = waiting[i].hash & mask; slots[k].at; k = (k + 1) & mask) {
                if (slots[k].hash != waiting[i].hash) continue;
                const uint32_t at = slots[k].at - 1;
                __builtin_prefetch(nodeBlocks[at / kNodeBlockSize].get() + at % kNodeBlockSize);
                break;
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        const Waiting& w = waiting[i];
        AddHashed(w.word, w.length, w.hash, w.kind, waitingDatabase);
    }
}

void WordTempIndex::AddWord(const char* word, int kind, DataBase* database) {
    if (!busy) ThrowError(kErrInternal);
    char text[kMaxWordLength + 1];
    const uint32_t length = uint32_t(strnlen(word, kMaxWordLength));
    if (!length) return;
    memcpy(text, word, length);
    text[length] = 0;
    AddHashed(text, length, HashBytes(text, length), kind, database);
}

void WordTempIndex::AddHashed(const char* text, uint32_t length, uint32_t hash, int kind, DataBase* database) {
    if (kind == kKindField && WordHasDigitOrSeparator(text)) return;
    Node* node = FindNode(text, length, hash);
    if (!node) node = NewNode(text, length, hash);
    if (database && IsStop(node, text, database)) return;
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

bool WordTempIndex::IsStop(Node* node, const char* word, DataBase* database) {
    UserDictionaries& dictionaries = database->Dictionaries();
    const void* list = reinterpret_cast<const void*>(dictionaries.stopWords);
    if (list != stopList) {
        // Another list (or another database's): every answer is asked again.
        for (Node* n : nodes) n->stop = 0;
        stopList = list;
    }
    if (!node->stop) {
        // The library may write into the word it is asked about.
        char probe[kMaxWordLength + 1];
        memcpy(probe, word, node->length + 1u);
        node->stop = dictionaries.IsStopWord(probe) ? Node::kStop : Node::kPassed;
    }
    return node->stop == Node::kStop;
}

WordTempIndex::Node* WordTempIndex::FindNode(const char* word, uint32_t length, uint32_t hash) const {
    if (slots.empty()) return nullptr;
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots[i];
        if (!slot.at) return nullptr;
        if (slot.hash != hash) continue;
        const uint32_t at = slot.at - 1;
        auto* node = reinterpret_cast<Node*>(nodeBlocks[at / kNodeBlockSize].get() + at % kNodeBlockSize);
        if (node->length == length && !memcmp(node->word(), word, length)) return node;
    }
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
        // At most half the slots are taken: probes stay short.
        if (2 * (nodes.size() + 1) > slots.size()) Grow();
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
    auto* node = reinterpret_cast<Node*>(nodeBlocks[currentBlock].get() + blockUsed);
    const uint32_t at = currentBlock * kNodeBlockSize + blockUsed + 1;
    blockUsed += size;
    node->count = 0;
    node->kinds = 0;
    node->number = uint32_t(nodes.size());
    node->value = 0;
    node->length = uint8_t(length);
    node->stop = 0;
    memcpy(node->word(), word, length);
    node->word()[length] = 0;
    const size_t mask = slots.size() - 1;
    size_t i = hash & mask;
    while (slots[i].at) i = (i + 1) & mask;
    slots[i] = Slot{hash, at};
    nodes.push_back(node);
    return node;
}

void WordTempIndex::Grow() {
    // A bulk build, whose limits are scaled, starts with as many more slots.
    const size_t size = slots.empty() ? size_t(kFirstSlots) * std::bit_ceil(limitScale) : slots.size() * 2;
    std::vector<Slot> fresh(size, Slot{0, 0});
    for (const Slot& slot : slots) {
        if (!slot.at) continue;
        size_t i = slot.hash & (size - 1);
        while (fresh[i].at) i = (i + 1) & (size - 1);
        fresh[i] = slot;
    }
    slots.swap(fresh);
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
        std::vector<Slot>().swap(slots);
        std::vector<Node*>().swap(nodes);
    } else {
        std::fill(slots.begin(), slots.end(), Slot{0, 0});
    }
}

void WordTempIndex::FreePostings() {
    postingCount = 0;
    documents.clear();
    documentIndex.clear();
}

// --- Flushes ---

void WordTempIndex::TakePostings(bool sorted, PostingsVisitor visit, void* user) {
    try {
        auto each = [&](auto step) {
            for (uint32_t e = 0; e < postingCount; e += kPostingsPerBlock) {
                const Posting* block = postingBlocks[e / kPostingsPerBlock].get();
                const uint32_t n = std::min(kPostingsPerBlock, postingCount - e);
                for (uint32_t i = 0; i < n; ++i) step(block[i]);
            }
        };
        // The postings of each node, counted, then laid out node after node
        // in the order of the visits, each node's in the order they were made.
        std::vector<uint32_t> at(nodes.size() + 1, 0);
        each([&](const Posting& p) { ++at[p.node]; });
        std::vector<uint32_t> order;
        for (uint32_t n = 0; n < nodes.size(); ++n)
            if (at[n]) order.push_back(n);
        if (sorted) {
            // By the first 8 bytes, big-end first, then by the whole word:
            // unsigned byte order, a prefix first, without a look at most nodes.
            std::vector<std::pair<uint64_t, uint32_t>> keys(order.size());
            for (size_t i = 0; i < order.size(); ++i) {
                const Node* node = nodes[order[i]];
                uint8_t head[8] = {};
                memcpy(head, node->word(), std::min<uint32_t>(node->length, 8));
                uint64_t key = 0;
                for (uint8_t b : head) key = key << 8 | b;
                keys[i] = {key, order[i]};
            }
            std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
                if (a.first != b.first) return a.first < b.first;
                const Node* x = nodes[a.second];
                const Node* y = nodes[b.second];
                if (x->length <= 8 || y->length <= 8) return x->length < y->length;
                const int c = memcmp(x->word(), y->word(), std::min(x->length, y->length));
                return c ? c < 0 : x->length < y->length;
            });
            for (size_t i = 0; i < order.size(); ++i) order[i] = keys[i].second;
        }
        uint32_t total = 0;
        for (uint32_t n : order) {
            const uint32_t count = at[n];
            at[n] = total;
            total += count;
        }
        struct Placed {
            uint16_t document, value;
        };
        std::vector<Placed> placed(total);
        each([&](const Posting& p) { placed[at[p.node]++] = Placed{p.document, p.value}; });

        std::vector<WordPosting> list;
        uint32_t from = 0;
        constexpr size_t kAhead = 8;  // nodes fetched before their visit
        for (size_t k = 0; k < order.size(); ++k) {
            if (k + kAhead < order.size()) __builtin_prefetch(nodes[order[k + kAhead]]);
            const uint32_t n = order[k];
            const uint32_t to = at[n];
            list.resize(to - from);
            bool ascending = true;
            for (uint32_t i = from; i < to; ++i) {
                WordPosting& w = list[i - from];
                w = WordPosting{documents[placed[i].document], placed[i].value};
                ascending = ascending && (i == from || w.document > list[i - from - 1].document);
            }
            from = to;
            if (!ascending) {
                // Of the postings of one document the last made counts.
                std::stable_sort(list.begin(), list.end(),
                                 [](const WordPosting& a, const WordPosting& b) { return a.document < b.document; });
                size_t kept = 0;
                for (size_t i = 0; i < list.size(); ++i) {
                    if (i + 1 < list.size() && list[i + 1].document == list[i].document) continue;
                    list[kept++] = list[i];
                }
                list.resize(kept);
            }
            visit(nodes[n]->word(), list.data(), uint32_t(list.size()), user);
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

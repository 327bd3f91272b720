// WriteDictionary: dictionary files from groups of word forms, packed into blocks and routed by a binary table of
// word keys, for the dictionary builder and the tests.
#include "search/DictionaryWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>

#include "DictionaryFormat.h"
#include "core/BlockPack.h"
#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/File.h"

using namespace dictionary_format;
using byte_order::Put16;
using byte_order::Put32;

namespace {

using Key = std::array<uint8_t, kKeySize>;

Key KeyOf(const std::string& word) {
    Key key{};
    memcpy(key.data(), word.data(), word.size());
    return key;
}

int BitOf(const Key& key, uint32_t bit) { return (key[bit / 8] >> (7 - bit % 8)) & 1; }

struct Block {
    std::string text;        // groups joined by byte 0
    std::vector<uint8_t> stored;
    uint16_t words = 0;
    std::vector<std::pair<uint16_t, uint16_t>> homonyms;  // offset, next block
};

// Where a word stands: the blocks holding it, in file order, with the offset
// of its first occurrence in each.
struct Occurrences {
    std::vector<std::pair<uint16_t, uint16_t>> places;  // block, offset
};

void CheckForm(const std::string& form) {
    if (form.empty() || form.size() > kMaxWord || form.find(' ') != std::string::npos ||
        form.find('\0') != std::string::npos)
        ThrowError(kErrInternal, 0, form.c_str());
}

std::string GroupText(const DictionaryGroup& group) {
    std::string text;
    for (const std::string& form : group) {
        if (!text.empty()) text += ' ';
        text += form;
    }
    return text;
}

// Packs text into stored; stored equals the text when packing gains nothing.
void Pack(Block& block) {
    std::vector<uint8_t> out(block.text.size());
    auto work = std::make_unique<uint16_t[]>(kPackWorkSize / 2);
    int32_t packed = PackBlock(kStoredBlockType, out.data(), uint32_t(out.size()), block.text.data(),
                               uint32_t(block.text.size()), work.get(), kPackWorkSize);
    if (packed < 0) ThrowError(kErrInternal, packed);
    if (uint32_t(packed) >= block.text.size())
        block.stored.assign(block.text.begin(), block.text.end());
    else
        block.stored.assign(out.begin(), out.begin() + packed);
}

std::vector<Block> MakeBlocks(const std::vector<DictionaryGroup>& groups, const DictionaryWriterOptions& options) {
    std::vector<Block> blocks;
    size_t next = 0;
    while (next < groups.size()) {
        // Try a generous amount of text, then less until the packed block fits.
        uint32_t rawLimit = 32768;
        for (;;) {
            Block block;
            size_t end = next;
            uint32_t words = 0;
            while (end < groups.size()) {
                std::string text = GroupText(groups[end]);
                uint32_t size = uint32_t(block.text.size() + (block.text.empty() ? 0 : 1) + text.size());
                if (end > next && (size > rawLimit || (options.groupsPerBlock && end - next >= options.groupsPerBlock)))
                    break;
                if (size > kMaxBlockSize) ThrowError(kErrInternal, uint32_t(end), groups[end][0].c_str());
                if (!block.text.empty()) block.text += '\0';
                block.text += text;
                words += uint32_t(groups[end].size());
                ++end;
            }
            Pack(block);
            if (block.stored.size() > kMaxStoredBlock) {
                if (end - next == 1) ThrowError(kErrInternal, uint32_t(next), groups[next][0].c_str());
                uint64_t smaller = uint64_t(block.text.size()) * kMaxStoredBlock * 9 / 10 / block.stored.size();
                rawLimit = uint32_t(std::min<uint64_t>(smaller, block.text.size() - 1));
                continue;
            }
            if (words > 0xFFFF) ThrowError(kErrInternal, words);
            block.words = uint16_t(words);
            blocks.push_back(std::move(block));
            next = end;
            break;
        }
    }
    return blocks;
}

// The routing tree over the sorted words: a leaf names a directory index,
// an inner node tests one key bit (0 goes to low, 1 to high).
struct Node {
    int leaf = -1;        // directory index, or -1 for an inner node
    uint8_t bit = 0;
    std::unique_ptr<Node> low, high;
    uint32_t size = 1;    // table entries the subtree takes
};

std::unique_ptr<Node> Route(const std::vector<Key>& keys, const std::vector<uint16_t>& targets, size_t lo,
                            size_t hi) {
    auto node = std::make_unique<Node>();
    bool same = std::all_of(targets.begin() + lo, targets.begin() + hi, [&](uint16_t t) { return t == targets[lo]; });
    if (same) {
        node->leaf = targets[lo];
        return node;
    }
    // The first bit where the smallest and the largest key differ splits the
    // sorted range in two, the keys with the bit clear first.
    uint32_t bit = 0;
    while (BitOf(keys[lo], bit) == BitOf(keys[hi - 1], bit)) ++bit;
    size_t mid = lo;
    while (!BitOf(keys[mid], bit)) ++mid;
    node->bit = uint8_t(bit);
    node->low = Route(keys, targets, lo, mid);
    node->high = Route(keys, targets, mid, hi);
    node->size = 1 + node->low->size + node->high->size;
    return node;
}

struct Table {
    std::vector<uint8_t> bytes;
};

constexpr uint32_t kTableLimit = 0xFFFF / kTableEntrySize;  // entries whose bytes a u16 size holds

class TableMaker {
public:
    TableMaker(uint16_t firstIndex) : firstIndex(firstIndex) {}

    // The directory index of the table that routes node.
    uint16_t Make(const Node& node) {
        uint16_t index = uint16_t(firstIndex + tables.size());
        if (index > kMaxEntries) ThrowError(kErrInternal, index);
        tables.emplace_back();
        Table table;
        Emit(node, table, true);
        tables[index - firstIndex] = std::move(table);
        return index;
    }

    std::vector<Table> tables;

private:
    void Put(Table& table, uint8_t bit, uint16_t next) {
        table.bytes.push_back(bit);
        table.bytes.push_back(uint8_t(next));
        table.bytes.push_back(uint8_t(next >> 8));
    }
    uint16_t Count(const Table& table) const { return uint16_t(table.bytes.size() / kTableEntrySize); }

    // Writes node so that its entry is the last one written: the high branch
    // first, then the low branch, whose top entry comes just before the
    // node's own (the walk falls back to it when the bit is clear).
    void Emit(const Node& node, Table& table, bool top = false) {
        if (node.leaf >= 0) {
            Put(table, kAlways, uint16_t(kResultFlag | node.leaf));
            return;
        }
        if (!top && node.size + Count(table) > kTableLimit) {
            // Too large for what is left of this table: a table of its own.
            uint16_t index = Make(node);
            Put(table, kAlways, uint16_t(kResultFlag | index));
            return;
        }
        Emit(*node.high, table);
        uint16_t high = uint16_t(Count(table) - 1);
        Emit(*node.low, table);
        Put(table, node.bit, high);
    }

    uint16_t firstIndex;
};

}  // namespace

DictionaryWriterStats WriteDictionary(const char* path, std::vector<DictionaryGroup> groups,
                                      const DictionaryWriterOptions& options) {
    if (groups.empty()) ThrowError(kErrInternal);
    for (DictionaryGroup& group : groups) {
        if (group.empty()) ThrowError(kErrInternal);
        DictionaryGroup unique;
        for (const std::string& form : group) {
            CheckForm(form);
            if (std::find(unique.begin(), unique.end(), form) == unique.end()) unique.push_back(form);
        }
        group = std::move(unique);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const DictionaryGroup& a, const DictionaryGroup& b) { return a[0] < b[0]; });

    std::vector<Block> blocks = MakeBlocks(groups, options);
    if (blocks.size() > kMaxEntries) ThrowError(kErrInternal, uint32_t(blocks.size()));

    // Every word with the blocks that hold it.
    std::map<std::string, Occurrences> words;
    const std::string separators(" \0", 2);
    for (size_t b = 0; b < blocks.size(); ++b) {
        const std::string& text = blocks[b].text;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find_first_of(separators, start);
            if (end == std::string::npos) end = text.size();
            Occurrences& where = words[text.substr(start, end - start)];
            if (where.places.empty() || where.places.back().first != b)
                where.places.emplace_back(uint16_t(b), uint16_t(start));
            start = end + 1;
        }
    }
    std::vector<Key> keys;
    std::vector<uint16_t> targets;
    for (const auto& [word, where] : words) {
        keys.push_back(KeyOf(word));
        targets.push_back(where.places.front().first);
        for (size_t i = 0; i + 1 < where.places.size(); ++i)
            blocks[where.places[i].first].homonyms.emplace_back(where.places[i].second, where.places[i + 1].first);
    }
    for (Block& block : blocks) std::sort(block.homonyms.begin(), block.homonyms.end());

    uint16_t root = 0;
    TableMaker maker(uint16_t(blocks.size()));
    std::unique_ptr<Node> tree = Route(keys, targets, 0, keys.size());
    if (tree->leaf < 0) root = maker.Make(*tree);

    File file;
    file.Create(path, 1);
    uint8_t header[kHeaderSize] = {};
    memcpy(header, kSignature, kSignatureLength);
    header[kSignatureLength] = kSignatureEnd;
    std::vector<uint8_t> directory;
    uint32_t position = kHeaderSize;
    file.Seek(position);
    auto addEntry = [&](uint16_t stored, uint16_t size, uint16_t count) {
        uint8_t entry[kDirEntrySize];
        Put16(entry + kOffStoredSize, stored);
        Put16(entry + kOffSize, size);
        Put32(entry + kOffPosition, position);
        Put16(entry + kOffWords, count);
        directory.insert(directory.end(), entry, entry + kDirEntrySize);
    };
    for (const Block& block : blocks) {
        addEntry(uint16_t(block.stored.size()), uint16_t(block.text.size()), block.words);
        std::vector<uint8_t> bytes(block.stored);
        uint8_t n[4];
        Put32(n, uint32_t(block.homonyms.size()));
        bytes.insert(bytes.end(), n, n + 4);
        for (auto [offset, next] : block.homonyms) {
            uint8_t entry[kHomonymSize];
            Put16(entry, offset);
            Put16(entry + 2, next);
            bytes.insert(bytes.end(), entry, entry + kHomonymSize);
        }
        file.Write(bytes.data(), uint32_t(bytes.size()));
        position += uint32_t(bytes.size());
    }
    for (const Table& table : maker.tables) {
        addEntry(0, uint16_t(table.bytes.size()), 0);
        file.Write(table.bytes.data(), uint32_t(table.bytes.size()));
        position += uint32_t(table.bytes.size());
    }
    file.Write(directory.data(), uint32_t(directory.size()));
    Put16(header + kOffRoot, root);
    Put16(header + kOffEntryCount, uint16_t(directory.size() / kDirEntrySize));
    Put32(header + kOffDirectory, position);
    file.Seek(0);
    file.Write(header, kHeaderSize);
    file.Close();
    return {uint32_t(groups.size()), uint32_t(words.size()), uint32_t(blocks.size()), uint32_t(maker.tables.size())};
}

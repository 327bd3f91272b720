// The word places file: writing it whole, reading and checking it.
#include "database/wordindex/WordPlaces.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <new>

#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/FileReplacing.h"
#include "core/Stream.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeLocks.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "database/volume/VolumeFormat.h"
#include "database/wordindex/WordKeys.h"
#include "database/wordindex/WordPlacesChanges.h"
#include "platform/files.h"

namespace {

constexpr uint32_t kPlacesMagic = 0x4C505754;  // "TWPL"
constexpr uint32_t kPlacesVersion = 2;
// Fields fill the header up to the checksum at byte 64, which covers the 64 bytes before it. Bytes
// 20 to 23 and 68 to 71 stay zero.
constexpr uint32_t kPlacesHeader = 72;
// Number 4 bytes, block 4, check 2, field count 1, one zero byte, record hash 8. Write and
// LoadTables both use these offsets, so a new layout needs a new kPlacesVersion, or files written
// before would be misread.
constexpr uint32_t kPlacesTableEntry = 20;
constexpr uint16_t kPlacesVolumeTrees = 0xFFFF;
// AddWord cuts longer words to this many bytes and LoadTables refuses a dictionary entry above it;
// the dictionary keeps a word's length in a single byte.
constexpr uint32_t kLongestPlaceWord = 31;

// Every search checks the runs it reads: four lanes of 8 bytes a step, so
// that the multiplications do not wait on each other.
uint32_t PlacesChecksum(const uint8_t* bytes, size_t length) {
    uint64_t lane[4] = {0x51ED27ull, 0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull};
    size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        for (int k = 0; k < 4; ++k) {
            uint64_t v;
            std::memcpy(&v, bytes + i + 8 * k, 8);
            lane[k] = (lane[k] ^ v) * 0xFF51AFD7ED558CCDull;
            lane[k] ^= lane[k] >> 29;
        }
    }
    // The bytes after the last full step, and the whole input when it is under 32 bytes, go
    // through WordPlacesHash seeded from the lanes. For 70 bytes the lanes take 64 and the hash
    // the last 6.
    uint64_t h = WordPlacesHash(bytes + i, length - i, lane[0] ^ (lane[1] << 1) ^ (lane[2] << 2) ^ (lane[3] << 3));
    h ^= WordPlacesHash(reinterpret_cast<const uint8_t*>(lane), sizeof lane, length);
    return uint32_t(h ^ (h >> 32));
}

// A varint that must end before end; false when it does not.
bool GetPlacesVarint(const uint8_t*& at, const uint8_t* end, uint32_t& number) {
    // The most significant group comes first, as WriteVarint puts it: 0x81 0x05 gives 1 * 128 + 5
    // = 133. A fifth byte that still has its high bit set fails too. On failure at has already
    // moved past the bytes read, so a caller cannot try again from there.
    number = 0;
    for (int k = 0; k < 5; ++k) {
        if (at == end) return false;
        const uint8_t b = *at++;
        number = (number << 7) | (b & 0x7Fu);
        if (!(b & 0x80)) return true;
    }
    return false;
}

void PutU32(std::string& out, uint32_t v) {
    uint8_t b[4];
    byte_order::Put32(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}

bool ReadPlacesAt(int handle, void* buffer, uint32_t length, uint32_t offset) {
    // A short read counts as a failure. A length of 0 succeeds without touching the file, so an
    // empty dictionary, table or run needs no case of its own.
    return length == 0 || _readat(handle, buffer, length, int64_t(offset)) == int(length);
}

// Byte order of words, as unsigned bytes: what the strings' own order is,
// as their characters compare as unsigned char.
bool BytesBelow(const std::string& a, const std::string& b) { return a < b; }

// The file's parts: the header, the words' runs in the order given, then
// the dictionary and the table; gathered into writes of about 1 MB rather
// than copied into one body first.
struct PlacesParts {
    const std::string* header;
    const std::vector<std::string>* runs;
    // Must be the same order in which Write added up the offsets, or the dictionary would point
    // into the wrong runs.
    const std::vector<uint32_t>* order;
    const std::string* dictionary;
    const std::string* table;
};

void WritePlacesParts(Stream& file, void* data) {
    constexpr size_t kGather = size_t(1) << 20;
    const auto& parts = *static_cast<PlacesParts*>(data);
    std::string gathered;
    gathered.reserve(kGather);
    auto put = [&](const std::string& bytes) {
        // Flushing before the piece is added also keeps the parts in order: a piece of 1 MB or
        // more is written directly below, and by then whatever was gathered before it has gone
        // out.
        if (gathered.size() + bytes.size() > kGather && !gathered.empty()) {
            file.Write(gathered.data(), uint32_t(gathered.size()));
            gathered.clear();
        }
        if (bytes.size() >= kGather) {
            file.Write(bytes.data(), uint32_t(bytes.size()));
        } else {
            gathered += bytes;
        }
    };
    put(*parts.header);
    for (const uint32_t w : *parts.order) put((*parts.runs)[w]);
    put(*parts.dictionary);
    put(*parts.table);
    if (!gathered.empty()) file.Write(gathered.data(), uint32_t(gathered.size()));
}

}  // namespace

// The length goes into the start value, so inputs that differ only in zero bytes at the end, such
// as "a" and "a" with a zero after it, start from different states. Results are stored in the file
// as record hashes, the language hash and part of the checksums, so a change here makes existing
// files fail their header check.
uint64_t WordPlacesHash(const uint8_t* bytes, size_t length, uint64_t seed) {
    // Eight bytes a step, mixed as splitmix64 does.
    uint64_t h = seed ^ (uint64_t(length) * 0xFF51AFD7ED558CCDull);
    auto mix = [](uint64_t x) {
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    };
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t v;
        std::memcpy(&v, bytes + i, 8);
        h = mix(h ^ v) + 0x9E3779B97F4A7C15ull;
    }
    uint64_t tail = 0;
    // The last 0 to 7 bytes, lowest first; with 11 bytes one step takes 8 and the tail holds 3.
    for (size_t k = 0; i + k < length; ++k) tail |= uint64_t(bytes[i + k]) << (8 * k);
    return mix(h ^ tail ^ 0xA5);
}

// Root and change count of the two trees and a hash of the language block: the state of the volume
// that a places file belongs to. Write puts it in the header and ParseHeader gets it back. A tree
// the volume does not have leaves its fields as the stamp starts out.
WordPlacesStamp WordPlacesStamp::Of(DataBaseVolume* volume) {
    WordPlacesStamp s;
    if (BTree* main = volume->FindIndex(kPlacesVolumeTrees, 0)) {
        s.mainRoot = main->Root();
        s.mainCount = main->ChangeCount();
    }
    if (BTree* words = volume->WordIndex()) {
        // Read from the volume: a tree that let its pages go forgets them.
        BTreeReadLock lock(words);
        s.wordsRoot = words->Root();
        s.wordsCount = words->ChangeCount();
    }
    s.languageHash = WordPlacesHash(volume->LanguageBlock(), volume_format::kLanguageBlockSize);
    return s;
}

uint64_t WordPlacesRecordHash(DataBaseVolume* volume, uint32_t block) {
    DataBaseVolumeIODoc record(volume, block);
    std::vector<uint8_t> bytes(record.Length());
    // An empty record skips the read and still gets a hash, that of no bytes.
    if (!bytes.empty()) record.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
    return WordPlacesHash(bytes.data(), bytes.size());
}

namespace {
// While this is null, RebuildWordPlaces does no more than remove the files.
WordPlacesBuilder registeredBuilder = nullptr;
}

void SetWordPlacesBuilder(WordPlacesBuilder builder) { registeredBuilder = builder; }

// The places file only speeds searches up (without it they read the
// records), so a rebuild that fails leaves none rather than a stale one; the
// failure goes to the log.
void RebuildWordPlaces(DataBaseVolume* volume, DataBase* database) {
    try {
        if (registeredBuilder && volume->WordIndex()) {
            registeredBuilder(volume, database);
            // Returning here is what keeps the new file. A missing builder, a volume without a
            // word index and both failures caught below all run on to the removal at the end.
            return;
        }
    } catch (const Error& e) {
        char text[512];
        WriteLog(Error::GetText(e, text, sizeof text), 1);
    } catch (const std::bad_alloc&) {
        WriteLog((WordPlacesPath(volume) + ": out of memory").c_str(), 1);
    }
    RemoveWordPlaces(volume);
}

// Also the key under which Open keeps the loaded tables, so each caller must get the path from
// here.
std::string WordPlacesPath(DataBaseVolume* volume) { return std::string(volume->Name()) + ".wpl"; }

void RemoveWordPlaces(DataBaseVolume* volume) {
    DeleteFileA(WordPlacesPath(volume).c_str());
    DeleteFileA(WordPlacesChangesPath(volume).c_str());
}

// --- Writing ---

void WordPlacesWriter::BeginDocument(uint32_t number, uint32_t block, uint16_t check, uint64_t recordHash) {
    // Calls go BeginDocument, then for each field BeginField and its AddWord calls, then
    // EndDocument or DropDocument. Places are only gathered until EndDocument, so a document begun
    // anew before that discards the places of the one before.
    current = Entry{number, block, check, 0, recordHash};
    places.clear();
    open = true;
}

void WordPlacesWriter::BeginField() {
    // The count is stored in one byte of the table entry, so a document has at most 255 fields,
    // numbered 0 to 254 in the runs.
    if (current.fields == 0xFF) ThrowError(kErrInternal);
    ++current.fields;
}

void WordPlacesWriter::AddWord(const char* word, size_t n, uint32_t number) {
    // The trim of the search's own walk.
    if (n && (*word == '\\' || *word == '/')) ++word, --n;
    // One separator goes from each end at most: "/abc/" becomes "abc", "//a" becomes "/a", and a
    // lone "/" is already empty after the first trim and is dropped below.
    if (n && (word[n - 1] == '\\' || word[n - 1] == '/')) --n;
    // Words that come before the first BeginField are dropped as well, since they would have no
    // field number.
    if (!n || !current.fields) return;
    // Words alike in their first 31 bytes therefore share one id and one run.
    n = std::min<size_t>(n, kLongestPlaceWord);
    places.push_back({WordId(word, n), uint32_t(current.fields - 1), number});
}

uint32_t WordPlacesWriter::WordId(const char* word, size_t length) {
    // At least half the slots stay empty, which is what ends the probing below for an unknown
    // word. The first call makes 4096 slots, and the first call with 2048 words known doubles
    // them.
    if (2 * (words.size() + 1) > slots.size()) GrowSlots();
    // Works as a remainder because the number of slots is a power of two, which GrowSlots keeps by
    // starting at 4096 and doubling.
    const size_t mask = slots.size() - 1;
    const uint32_t hash = uint32_t(WordPlacesHash(reinterpret_cast<const uint8_t*>(word), length) >> 32);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t slot = slots[i];
        if (!slot) {
            const uint32_t id = uint32_t(words.size());
            // The upper half holds the hash and the lower half the id plus one, so that the word
            // with id 0 and hash 0 still differs from an empty slot.
            slots[i] = (uint64_t(hash) << 32) | (id + 1);
            // These vectors are all indexed by word id and must grow together. The zero in
            // chainDocument means not chained in any document yet, as EndDocument's serials start
            // at 1.
            words.emplace_back(word, length);
            runs.emplace_back();
            lastDocument.push_back(0);
            chainDocument.push_back(0);
            chainFirst.push_back(0);
            chainLast.push_back(0);
            return id;
        }
        if (uint32_t(slot >> 32) != hash) continue;
        const std::string& known = words[uint32_t(slot) - 1];
        if (known.size() == length && std::memcmp(known.data(), word, length) == 0) return uint32_t(slot) - 1;
    }
}

void WordPlacesWriter::GrowSlots() {
    std::vector<uint64_t> old(slots.empty() ? 0 : 2 * slots.size(), 0);
    if (old.empty()) old.resize(size_t(1) << 12, 0);
    old.swap(slots);
    const size_t mask = slots.size() - 1;
    // The hash kept in each slot is enough to place it again, so the words are not read. They are
    // all different, so the first free slot will do without a comparison.
    for (const uint64_t slot : old) {
        if (!slot) continue;
        size_t i = uint32_t(slot >> 32) & mask;
        while (slots[i]) i = (i + 1) & mask;
        slots[i] = slot;
    }
}

void WordPlacesWriter::DropDocument() {
    // The document gets no table entry and adds nothing to the runs, but words first seen in it
    // keep their ids. Such a word may be written with an empty run, which the reader accepts.
    open = false;
    places.clear();
}

void WordPlacesWriter::EndDocument() {
    if (!open) return;
    open = false;
    // Numbers must ascend strictly, because the runs store unsigned gaps between documents and
    // FindFrom searches the table by number. A repeated number is refused too.
    if (!table.empty() && current.number <= table.back().number) ThrowError(kErrInternal);
    // The places come by field and number; each word's are chained in that
    // order, so they go to their runs without a sort.
    touched.clear();
    next.assign(places.size(), kNoPlace);
    const uint32_t serial = uint32_t(table.size()) + 1;  // names the document in the chains
    for (uint32_t i = 0; i < places.size(); ++i) {
        const uint32_t word = places[i].word;
        // The first place of a word in this document starts its chain, later ones are linked to
        // the last. For the words A, B, A the chain of A is 0 then 2, that of B is 1, and touched
        // holds A, B. Comparing serials spares clearing the chains of all known words after each
        // document.
        if (chainDocument[word] != serial) {
            chainDocument[word] = serial;
            chainFirst[word] = i;
            touched.push_back(word);
        } else {
            next[chainLast[word]] = i;
        }
        chainLast[word] = i;
    }
    for (const uint32_t word : touched) {
        std::string& run = runs[word];
        uint32_t& last = lastDocument[word];
        // Each round writes one entry for one field: document gap, field, number of places, byte
        // length of the places, then the places as gaps. After document 5, document 7 with places
        // 3 and 10 in field 0 gives 2, 0, 2, 2, 3, 7; a place 4 in its field 1 then gives 0, 1, 1,
        // 1, 4.
        for (uint32_t i = chainFirst[word]; i != kNoPlace;) {
            // One field's places.
            const uint32_t field = places[i].field;
            uint32_t count = 0, previous = 0;
            size_t used = 0;
            for (; i != kNoPlace && places[i].field == field; i = next[i], ++count) {
                // A varint takes at most 5 bytes, so there must be room for 5 before each write.
                if (gaps.size() < used + 5) gaps.resize(2 * gaps.size() + 64);
                used += size_t(WriteVarint(gaps.data() + used, places[i].number - previous));
                previous = places[i].number;
            }
            // Room for four varints of 5 bytes.
            uint8_t head[20];
            int length = WriteVarint(head, current.number - last);
            // Set within the loop, so that a second field of this document gets the gap 0.
            last = current.number;
            length += WriteVarint(head + length, field);
            length += WriteVarint(head + length, count);
            length += WriteVarint(head + length, uint32_t(used));
            run.append(reinterpret_cast<const char*>(head), size_t(length));
            run.append(reinterpret_cast<const char*>(gaps.data()), used);
        }
    }
    places.clear();
    table.push_back(current);
}

void WordPlacesWriter::Write(const char* path, const WordPlacesStamp& stamp) {
    std::string dictionary, tableBytes;
    uint64_t bodySize = 0;
    // The dictionary in byte order, so that a reader finds prefixes in it
    // as it is.
    std::vector<uint32_t> order(words.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return BytesBelow(words[a], words[b]); });
    for (const uint32_t w : order) {
        // May wrap in 32 bits when the runs are too large together; the check of the total below
        // throws before anything is written.
        const uint32_t offset = uint32_t(kPlacesHeader + bodySize);
        bodySize += runs[w].size();
        // An entry is the length byte, the word, then 12 bytes for the run's offset, length and
        // checksum: 16 bytes for "cat". Ids are not stored; a reader numbers the words by their
        // position here.
        dictionary += char(words[w].size());
        dictionary += words[w];
        PutU32(dictionary, offset);
        PutU32(dictionary, uint32_t(runs[w].size()));
        PutU32(dictionary, PlacesChecksum(reinterpret_cast<const uint8_t*>(runs[w].data()), runs[w].size()));
    }
    for (const Entry& e : table) {
        uint8_t b[kPlacesTableEntry] = {};
        byte_order::Put32(b, e.number);
        byte_order::Put32(b + 4, e.block);
        byte_order::Put16(b + 8, e.check);
        b[10] = e.fields;
        std::memcpy(b + 12, &e.hash, 8);
        tableBytes.append(reinterpret_cast<const char*>(b), kPlacesTableEntry);
    }
    const uint64_t total = uint64_t(kPlacesHeader) + bodySize + dictionary.size() + tableBytes.size();
    if (total > 0xFFFFFFF0ull) ThrowError(kErrTooLarge);
    uint8_t h[kPlacesHeader] = {};
    byte_order::Put32(h, kPlacesMagic);
    byte_order::Put32(h + 4, kPlacesVersion);
    byte_order::Put32(h + 8, stamp.mainRoot);
    byte_order::Put16(h + 12, stamp.mainCount);
    byte_order::Put16(h + 14, stamp.wordsCount);
    byte_order::Put32(h + 16, stamp.wordsRoot);
    std::memcpy(h + 24, &stamp.languageHash, 8);
    byte_order::Put32(h + 32, uint32_t(table.size()));
    byte_order::Put32(h + 36, uint32_t(words.size()));
    byte_order::Put32(h + 40, kPlacesHeader + uint32_t(bodySize));
    byte_order::Put32(h + 44, uint32_t(dictionary.size()));
    byte_order::Put32(h + 48, kPlacesHeader + uint32_t(bodySize + dictionary.size()));
    byte_order::Put32(h + 52, uint32_t(total));
    // The dictionary and the table have checksums in the header, while each run has its own in the
    // dictionary. A file can thus be opened without reading its runs, and ReadRun checks just the
    // one it needs.
    byte_order::Put32(h + 56, PlacesChecksum(reinterpret_cast<const uint8_t*>(dictionary.data()), dictionary.size()));
    byte_order::Put32(h + 60, PlacesChecksum(reinterpret_cast<const uint8_t*>(tableBytes.data()), tableBytes.size()));
    // Must come last, as it covers all the header fields set above.
    byte_order::Put32(h + 64, PlacesChecksum(h, 64));
    const std::string header(reinterpret_cast<const char*>(h), kPlacesHeader);
    PlacesParts parts{&header, &runs, &order, &dictionary, &tableBytes};
    WriteFileReplacing(path, &WritePlacesParts, &parts);
}

// --- Reading ---

struct WordPlaces::Tables {
    struct Run {
        uint32_t offset, length, checksum;
    };
    uint64_t identity = 0;  // header checksum and length: tells a replaced file
    WordPlacesStamp stamp;
    // A word's id is its index here and in runs. Being in byte order, these ids differ from the
    // writer's, which go by first appearance.
    std::vector<std::string> words;
    std::vector<Run> runs;
    std::vector<Document> table;
};

namespace {

uint64_t PlacesIdentity(const uint8_t* header, int64_t size) {
    // A sound file is at most 0xFFFFFFF0 bytes long, so its size fits whole in the lower half.
    return (uint64_t(byte_order::Get32(header + 64)) << 32) | uint32_t(size);
}

// The stamp of a header; false when it is not sound or names another size.
bool ParseHeader(const uint8_t* h, int64_t size, WordPlacesStamp& s) {
    using byte_order::Get32;
    if (Get32(h) != kPlacesMagic || Get32(h + 4) != kPlacesVersion || Get32(h + 64) != PlacesChecksum(h, 64) ||
        Get32(h + 52) != size)
        return false;
    // The stamp is touched only once all checks have passed; on failure the caller's value stays
    // as it was.
    s.mainRoot = Get32(h + 8);
    s.mainCount = byte_order::Get16(h + 12);
    s.wordsCount = byte_order::Get16(h + 14);
    s.wordsRoot = Get32(h + 16);
    std::memcpy(&s.languageHash, h + 24, 8);
    return true;
}

// The tables of the open file; null when any part fails its checks.
std::shared_ptr<WordPlaces::Tables> LoadTables(int handle, const uint8_t* h, int64_t size) {
    using byte_order::Get16;
    using byte_order::Get32;
    using Document = WordPlaces::Document;
    auto tables = std::make_shared<WordPlaces::Tables>();
    if (!ParseHeader(h, size, tables->stamp)) return nullptr;
    const uint32_t documents = Get32(h + 32), wordCount = Get32(h + 36);
    const uint32_t dictionaryAt = Get32(h + 40), dictionaryLength = Get32(h + 44), tableAt = Get32(h + 48);
    // Dictionary and table must follow each other without a gap and the table must end with the
    // file. The sums are made in 64 bits so that they cannot wrap, and after this the two buffers
    // read below are no larger than the file.
    if (dictionaryAt < kPlacesHeader || uint64_t(dictionaryAt) + dictionaryLength != tableAt ||
        uint64_t(tableAt) + uint64_t(documents) * kPlacesTableEntry != uint64_t(size))
        return nullptr;
    tables->identity = PlacesIdentity(h, size);

    std::vector<uint8_t> bytes(dictionaryLength);
    if (!ReadPlacesAt(handle, bytes.data(), dictionaryLength, dictionaryAt) ||
        PlacesChecksum(bytes.data(), bytes.size()) != Get32(h + 56))
        return nullptr;
    tables->words.reserve(wordCount);
    tables->runs.reserve(wordCount);
    for (size_t at = 0; tables->words.size() < wordCount;) {
        if (at >= bytes.size()) return nullptr;
        const uint32_t n = bytes[at];
        // The length is checked before the word and its 12 bytes are touched, so a bad length
        // cannot lead past the buffer.
        if (n == 0 || n > kLongestPlaceWord || at + 1 + n + 12 > bytes.size()) return nullptr;
        tables->words.emplace_back(reinterpret_cast<const char*>(&bytes[at + 1]), n);
        const uint8_t* r = &bytes[at + 1 + n];
        const WordPlaces::Tables::Run run{Get32(r), Get32(r + 4), Get32(r + 8)};
        // A run must lie between the header and the dictionary, so ReadRun can take its offset and
        // length as they are.
        if (run.offset < kPlacesHeader || uint64_t(run.offset) + run.length > dictionaryAt) return nullptr;
        tables->runs.push_back(run);
        at += 1 + n + 12;
    }
    bytes.resize(size_t(documents) * kPlacesTableEntry);
    if (!ReadPlacesAt(handle, bytes.data(), uint32_t(bytes.size()), tableAt) ||
        PlacesChecksum(bytes.data(), bytes.size()) != Get32(h + 60))
        return nullptr;
    tables->table.resize(documents);
    for (uint32_t d = 0; d < documents; ++d) {
        const uint8_t* e = &bytes[size_t(d) * kPlacesTableEntry];
        Document& doc = tables->table[d];
        doc = Document{Get32(e), Get32(e + 4), Get16(e + 8), e[10], 0};
        std::memcpy(&doc.hash, e + 12, 8);
        // FindFrom relies on strictly ascending numbers, both for its guess and for its search.
        if (d && doc.number <= tables->table[d - 1].number) return nullptr;
    }
    // LowerBound searches by this order; equal neighbours fail as well, so a word has one id.
    for (uint32_t i = 1; i < wordCount; ++i)
        if (!BytesBelow(tables->words[i - 1], tables->words[i])) return nullptr;
    return tables;
}

}  // namespace

WordPlaces::~WordPlaces() { _close(handle); }

std::unique_ptr<WordPlaces> WordPlaces::Open(DataBaseVolume* volume) {
    // Held while the tables load too, so threads opening the same file at once do not each read
    // them; the later ones find them in the map.
    static std::mutex guard;
    static std::map<std::string, std::shared_ptr<const Tables>> loaded;
    const std::string path = WordPlacesPath(volume);
    const int handle = _sopen(path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO);
    std::lock_guard<std::mutex> lock(guard);
    if (handle < 0) {
        loaded.erase(path);
        return nullptr;
    }
    // The header tells whether the tables read before are still this file's.
    uint8_t h[kPlacesHeader];
    const int64_t size = _filelengthi64(handle);
    std::shared_ptr<const Tables> tables;
    if (size >= kPlacesHeader && ReadPlacesAt(handle, h, kPlacesHeader, 0)) {
        auto found = loaded.find(path);
        // A matching header means the dictionary and the table are not read or checked again. A
        // file written anew with another header checksum or size is loaded afresh.
        if (found != loaded.end() && found->second->identity == PlacesIdentity(h, size)) {
            tables = found->second;
        } else {
            try {
                tables = LoadTables(handle, h, size);
            } catch (const std::bad_alloc&) {
                // Without memory the places are not used: the search reads the records.
            }
        }
    }
    if (!tables) {
        loaded.erase(path);
        _close(handle);
        return nullptr;
    }
    // Replaces the tables of an earlier file at this path. WordPlaces objects and cached runs that
    // still hold the old ones keep them alive.
    loaded[path] = tables;
    // The handle passes to the new object, which reads its runs through it and closes it when
    // destroyed.
    return std::unique_ptr<WordPlaces>(new WordPlaces(tables, handle));
}

const WordPlacesStamp& WordPlaces::Stamp() const { return tables->stamp; }
uint64_t WordPlaces::Identity() const { return tables->identity; }

// Reads the header alone, much cheaper than Open. True means that the header is sound and the size
// right; the dictionary, the table and the runs are not looked at.
bool WordPlacesFileStamp(const std::string& path, WordPlacesStamp& stamp, uint64_t& identity) {
    const int handle = _sopen(path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO);
    if (handle < 0) return false;
    uint8_t h[kPlacesHeader];
    const int64_t size = _filelengthi64(handle);
    const bool read = size >= kPlacesHeader && ReadPlacesAt(handle, h, kPlacesHeader, 0);
    _close(handle);
    if (!read || !ParseHeader(h, size, stamp)) return false;
    identity = PlacesIdentity(h, size);
    return true;
}

uint32_t WordPlaces::WordCount() const { return uint32_t(tables->words.size()); }
const std::string& WordPlaces::Word(uint32_t id) const { return tables->words[id]; }

// The id of the first word not below the text, or WordCount() when there is none. With "car",
// "cat" and "dog", "ca" gives 0, "d" gives 2 and "e" gives 3; words with a given prefix stand
// together from that id on. Stored words end at 31 bytes, so a longer text must be cut the same
// way to be found.
uint32_t WordPlaces::LowerBound(const char* text, size_t length) const {
    const std::string key(text, length);
    const std::vector<std::string>& words = tables->words;
    return uint32_t(std::lower_bound(words.begin(), words.end(), key, BytesBelow) - words.begin());
}

// The caller keeps from between calls and asks for ascending numbers, starting at 0. Entries
// before from are not searched, so a number below the one there gives null. A miss moves from to
// the first entry above the number, or to the table's end.
const WordPlaces::Document* WordPlaces::FindFrom(uint32_t number, size_t& from) const {
    const std::vector<Document>& table = tables->table;
    // Numbers ascend strictly (the reader checks it), so number stands at
    // most its distance from the entry at from further on; where numbers
    // run without gaps, exactly there.
    if (from < table.size() && table[from].number <= number) {
        // With numbers 1, 2, 3, 5, 6 and from at 0, looking for 3 hits index 2 at once. Looking
        // for 5 lands on 6, and the scan below finds it at index 3.
        const size_t guess = std::min(table.size() - 1, from + size_t(number - table[from].number));
        if (table[guess].number == number) {
            from = guess;
            return &table[guess];
        }
    }
    // Most often the one looked for is where the last one was, or next.
    for (size_t at = from; at < table.size() && at < from + 8; ++at) {
        if (table[at].number == number) {
            from = at;
            return &table[at];
        }
        if (table[at].number > number) break;
    }
    // Galloping: near numbers stand near each other.
    size_t step = 1, low = std::min(from, table.size()), high = low;
    // Probes go 1, 2, 4 and so on further: from 100 they are 100, 101, 103, 107. Each entry found
    // too small moves low past it, so the search below covers just the last stretch. The entry at
    // high is not below the number and is the result when all before it are.
    while (high < table.size() && table[high].number < number) {
        low = high + 1;
        high += step;
        step *= 2;
    }
    high = std::min(high, table.size());
    auto at = std::lower_bound(table.begin() + ptrdiff_t(low), table.begin() + ptrdiff_t(high), number,
                               [](const Document& d, uint32_t n) { return d.number < n; });
    from = size_t(at - table.begin());
    return at != table.end() && at->number == number ? &*at : nullptr;
}

void WordPlaces::PrefetchFrom(uint32_t number, size_t from) const {
    const std::vector<Document>& table = tables->table;
    if (from >= table.size() || table[from].number > number) return;
    // The same guess as in FindFrom, so the entry it looks at first is on its way to the cache.
    // This changes no result.
    __builtin_prefetch(&table[std::min(table.size() - 1, from + size_t(number - table[from].number))]);
}

namespace {

// Runs read lately, least recently used first out. An entry holds its
// file's tables, so that the tables it names stay what they were.
class RunCache {
public:
    static constexpr size_t kBudget = size_t(32) << 20;  // bytes of runs

    WordPlaces::Run Find(const std::shared_ptr<const WordPlaces::Tables>& tables, uint32_t id) {
        std::lock_guard<std::mutex> lock(guard);
        const auto found = index.find(Key{tables.get(), id});
        if (found == index.end()) return nullptr;
        // Moves the entry to the recently used end. Splicing keeps list iterators valid, so the
        // index needs no update.
        order.splice(order.end(), order, found->second);
        return found->second->run;
    }
    void Add(const std::shared_ptr<const WordPlaces::Tables>& tables, uint32_t id, const WordPlaces::Run& run) {
        const size_t size = Size(*run);
        // A run above 8 MB is not kept, as it would push out too many others. The limit also means
        // the eviction below stops before it reaches the entry just added.
        if (size > kBudget / 4) return;
        std::lock_guard<std::mutex> lock(guard);
        const Key key{tables.get(), id};
        // Two threads can miss the same run and both read it; the second one's copy is then not
        // added.
        if (index.count(key)) return;
        order.push_back(Entry{tables, id, run});
        index.emplace(key, std::prev(order.end()));
        held += size;
        while (held > kBudget) {
            const Entry& oldest = order.front();
            held -= Size(*oldest.run);
            // The index entry goes first, because oldest refers to the list node that pop_front
            // frees.
            index.erase(Key{oldest.tables.get(), oldest.id});
            order.pop_front();
        }
    }

private:
    static size_t Size(const WordPlaces::RunBytes& run) {
        // Added to held when a run comes in and subtracted when it leaves, so a run must not
        // change its size while it is cached.
        return run.bytes.size() + run.marks.size() * sizeof run.marks[0];
    }
    struct Entry {
        std::shared_ptr<const WordPlaces::Tables> tables;
        uint32_t id;
        WordPlaces::Run run;
    };
    using Key = std::pair<const WordPlaces::Tables*, uint32_t>;
    std::mutex guard;
    std::list<Entry> order;
    std::map<Key, std::list<Entry>::iterator> index;
    size_t held = 0;
};

RunCache& Runs() {
    static RunCache cache;
    return cache;
}

}  // namespace

// Null when the run cannot be read whole or fails its checksum; nothing is cached then. The id
// must be below WordCount(), as it is not checked here.
WordPlaces::Run WordPlaces::ReadRun(uint32_t id) const {
    if (Run cached = Runs().Find(tables, id)) return cached;
    const Tables::Run& run = tables->runs[id];
    auto read = std::make_shared<RunBytes>();
    std::vector<uint8_t>& bytes = read->bytes;
    bytes.resize(run.length);
    if (!ReadPlacesAt(handle, bytes.data(), run.length, run.offset) ||
        PlacesChecksum(bytes.data(), bytes.size()) != run.checksum)
        return nullptr;
    constexpr uint32_t kEntriesPerMark = 64;
    uint32_t entries = 0;
    for (Cursor c(bytes); c.document != Cursor::kEnd; c.Next()) {
        // An entry is one field of one document. A run of 130 entries gets two marks, at the 64th
        // and the 128th; one under 64 entries gets none.
        if (++entries % kEntriesPerMark == 0) read->marks.push_back({c.document, c.Offset()});
    }
    Runs().Add(tables, id, read);
    return read;
}

bool WordPlaces::Cursor::SlowNext() {
    uint32_t gap, length;
    if (at == end || !GetPlacesVarint(at, end, gap) || !GetPlacesVarint(at, end, field) ||
        !GetPlacesVarint(at, end, count) || !GetPlacesVarint(at, end, length) || length > size_t(end - at)) {
        damaged = damaged || at != end;
        // With both pointers null, a further call takes this branch again and the cursor stays at
        // kEnd.
        at = end = nullptr;
        document = kEnd;
        return false;
    }
    // Fields of one document follow each other with the gap 0.
    document += gap;
    // The places are left undecoded for SlowNumber, and at goes straight to the next entry, so
    // passing over a field costs no more than its four head numbers. The bytes 2, 0, 2, 2, 3, 7
    // after document 5 give document 7, field 0 and two places in the last two bytes.
    numbers = at;
    numbersEnd = at + length;
    left = count;
    last = 0;
    at = numbersEnd;
    return true;
}

bool WordPlaces::Cursor::SlowNumber(uint32_t& number) {
    uint32_t step;
    if (!left) {
        // The count is used up, so bytes still left over mean that count and length disagree.
        broken = broken || numbers != numbersEnd;
        return false;
    }
    if (!GetPlacesVarint(numbers, numbersEnd, step)) {
        broken = true;
        // Makes later calls for this entry return false as well.
        left = 0;
        return false;
    }
    --left;
    // Places are gaps from the one before, and last starts at 0 in each entry: the steps 3 and 7
    // give 3 and 10.
    number = last += step;
    return true;
}

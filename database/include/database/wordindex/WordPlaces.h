// Word places of a volume: for every word of the documents' search texts
// the word numbers at which it stands, so that phrase, NEAR and distance
// conditions are decided without reading the texts. Derived data kept in a
// file beside the volume ("<volume>.wpl"), written whole beside it and
// renamed over the old one, never changed in place: a reader sees one
// complete file or none. Nothing in it is trusted that the volume does not
// confirm:
//   - the list of changes beside it (WordPlacesChanges.h), when it covers
//     every change since the file was made, names the documents changed
//     since (a change under way included); every other entry is current;
//   - without a list, the header holds the volume's state when the file was
//     made (the main key's and the word index's root and change count, a
//     hash of the language tables); while they are unchanged every entry is
//     current;
//   - otherwise each document's entry names the main-key entry it was made
//     from (block and check value) and a 64-bit hash of that record's
//     bytes, and counts only when both still hold;
//   - every part carries a checksum; a file that fails one is passed over.
// Words are the search's own: those that the search text field's word walk
// gives in upper case, less one leading and one trailing "\" or "/", with
// its word numbers, field by field (each text field numbers from 0).
//
// File (little-endian):
//   header, 72 bytes: u32 magic 'TWPL', u32 version, the stamp (u32 main
//     root, u16 main count, u16 word-index count, u32 word-index root, u32
//     0, u64 language hash), u32 documents, u32 words, u32
//     dictionary offset, u32 dictionary length, u32 table offset, u32 file
//     length, u32 dictionary checksum, u32 table checksum, u32 header
//     checksum (of the bytes before it), 4 bytes zero
//   places of each word, one run per word: per document and field in
//     document order {varint document gap (0 for another field of the same
//     document), varint field, varint count, varint length in bytes of
//     what follows, count varint gaps of word numbers (the first from 0)}
//   dictionary: per word in byte order {u8 length, the word, u32 run offset, u32 run
//     length, u32 run checksum}
//   table: per document in number order {u32 number, u32 block, u16 check,
//     u8 text fields, u8 0, u64 record hash}
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class DataBaseVolume;

struct WordPlacesStamp {
    uint32_t mainRoot = 0;
    uint16_t mainCount = 0;
    uint16_t wordsCount = 0;
    uint32_t wordsRoot = 0;
    uint64_t languageHash = 0;

    // The volume's state now; requires the main key's read lock for a
    // current answer. Errors: those of reading the roots.
    static WordPlacesStamp Of(DataBaseVolume* volume);
    bool operator==(const WordPlacesStamp& o) const {
        return mainRoot == o.mainRoot && mainCount == o.mainCount && wordsCount == o.wordsCount &&
               wordsRoot == o.wordsRoot && languageHash == o.languageHash;
    }
};

// The hash the entries keep of a record's bytes.
uint64_t WordPlacesHash(const uint8_t* bytes, size_t length, uint64_t seed = 0x9E3779B97F4A7C15ull);

// The hash of the document record at block, as the entries keep it.
// Errors: those of reading the record.
uint64_t WordPlacesRecordHash(DataBaseVolume* volume, uint32_t block);

// Writes the word places of a volume anew, after its word index was built
// in bulk (a reindex or a pack); the search engine registers the builder,
// which reads the documents as the search reads them. Without one, or when
// it fails, the old file is removed. Errors: none.
using WordPlacesBuilder = void (*)(DataBaseVolume* volume, class DataBase* database);
void SetWordPlacesBuilder(WordPlacesBuilder builder);
void RebuildWordPlaces(DataBaseVolume* volume, class DataBase* database);

// The file of a volume: its name beside the volume.
std::string WordPlacesPath(DataBaseVolume* volume);
// The stamp and identity (what tells a replaced file) of the sound file at
// path; false when it is missing or its header is not sound.
bool WordPlacesFileStamp(const std::string& path, WordPlacesStamp& stamp, uint64_t& identity);
// Removes the file of a volume and its list of changes, when there are (a
// volume made anew or packed); failures are dropped, as stale ones are
// passed over anyway.
void RemoveWordPlaces(DataBaseVolume* volume);

class WordPlacesWriter {
public:
    WordPlacesWriter() = default;
    // Documents come in ascending number order.
    void BeginDocument(uint32_t number, uint32_t block, uint16_t check, uint64_t recordHash);
    // Starts the next text field of the document.
    void BeginField();
    // A word as the search walk gives it; words the search ignores (empty
    // once trimmed) are dropped here.
    // length: the word's bytes; no NUL is needed after them.
    void AddWord(const char* word, size_t length, uint32_t number);
    void EndDocument();
    // Forgets the document begun (it could not be read whole).
    void DropDocument();
    // Writes the file through a new one renamed over path. Errors: the file's.
    void Write(const char* path, const WordPlacesStamp& stamp);

    size_t Documents() const { return table.size(); }

private:
    struct Entry {
        uint32_t number, block;
        uint16_t check;
        uint8_t fields;
        uint64_t hash;
    };
    struct Place {
        uint32_t word, field, number;
    };
    std::vector<Entry> table;
    bool open = false;
    Entry current{};
    std::vector<Place> places;  // of the document begun
    std::vector<std::string> words;
    std::vector<std::string> runs;       // per word
    std::vector<uint32_t> lastDocument;  // per word, for the gaps
    // The document begun's places of each word, chained in their order.
    static constexpr uint32_t kNoPlace = 0xFFFFFFFF;
    std::vector<uint32_t> chainDocument, chainFirst, chainLast;  // per word
    std::vector<uint32_t> next, touched;
    std::vector<uint8_t> gaps;  // one field's place numbers as written
    // Every word met is looked up: open addressing over words, without a
    // node or a string per look-up. A slot holds the word's hash above and
    // its id + 1 below; 0 is empty.
    std::vector<uint64_t> slots;
    uint32_t WordId(const char* word, size_t length);
    void GrowSlots();
};

class WordPlaces {
public:
    struct Document {
        uint32_t number, block;
        uint16_t check;
        uint8_t fields;
        uint64_t hash;
    };

    // The sound file of the volume, open for one search, or null (missing,
    // damaged, unreadable). What was read of a file is kept per path while
    // the file there stays the same; the file itself is held open only as
    // long as the answer lives, so that another process can replace it.
    static std::unique_ptr<WordPlaces> Open(DataBaseVolume* volume);
    ~WordPlaces();
    WordPlaces(const WordPlaces&) = delete;
    WordPlaces& operator=(const WordPlaces&) = delete;

    const WordPlacesStamp& Stamp() const;
    uint64_t Identity() const;
    // Words are numbered in byte order (unsigned bytes).
    uint32_t WordCount() const;
    const std::string& Word(uint32_t id) const;
    // The first word that is not below text.
    uint32_t LowerBound(const char* text, size_t length) const;
    // The entry of a document, for numbers asked in ascending order: from
    // is where the last one was looked for (0 at first), and moves on.
    const Document* FindFrom(uint32_t number, size_t& from) const;
    // Asks the memory for the entry FindFrom(number, from) will most likely
    // meet, a few look-ups ahead: the table is too large to stay cached, and
    // a search's candidates are too sparse for the hardware to guess.
    void PrefetchFrom(uint32_t number, size_t from) const;
    // The places of a word, or null when they fail their check. Runs read
    // lately are kept, checked, in a cache of bounded size shared by every
    // file, as the file is never changed in place.
    struct RunBytes {
        std::vector<uint8_t> bytes;
        // Every so many entries: the document of the entry before, and the
        // entry's offset; what lets a cursor start part-way.
        std::vector<std::pair<uint32_t, uint32_t>> marks;
    };
    using Run = std::shared_ptr<const RunBytes>;
    Run ReadRun(uint32_t id) const;

    // Walks a run read by ReadRun, one document and field at a time.
    class Cursor {
    public:
        static constexpr uint32_t kEnd = 0xFFFFFFFF;
        explicit Cursor(const std::vector<uint8_t>& run)
            : begin(run.data()), at(run.data()), end(run.data() + run.size()) {
            Next();
        }
        // Starts at the last mark before the first entry of document from
        // or above: the entries passed over are all of documents below.
        Cursor(const RunBytes& run, uint32_t from)
            : begin(run.bytes.data()), at(begin), end(run.bytes.data() + run.bytes.size()) {
            const auto mark = std::lower_bound(run.marks.begin(), run.marks.end(), from,
                                               [](const std::pair<uint32_t, uint32_t>& m, uint32_t d) { return m.first < d; });
            if (mark != run.marks.begin()) {
                document = std::prev(mark)->first;
                at += std::prev(mark)->second;
            }
            Next();
        }
        // To the next document or field; false at the end, or where the run
        // is damaged (which ReadRun's check makes all but impossible).
        bool Next() {
            // Most entries are short: four one-byte numbers.
            if (end - at >= 4 && ((at[0] | at[1] | at[2] | at[3]) & 0x80) == 0 && at[3] <= end - at - 4) {
                document += at[0];
                field = at[1];
                count = left = at[2];
                numbers = at + 4;
                numbersEnd = at = numbers + at[3];
                last = 0;
                return true;
            }
            return SlowNext();
        }
        // On to the first entry of document d or above, over the marks of
        // run (the run the cursor walks) where they lie between.
        void SkipTo(uint32_t d, const RunBytes& run) {
            // Most often d is a few entries on: those are walked.
            for (int k = 0; k < 8; ++k) {
                if (document >= d) return;
                Next();
            }
            const auto mark = std::lower_bound(run.marks.begin(), run.marks.end(), d,
                                               [](const std::pair<uint32_t, uint32_t>& m, uint32_t n) { return m.first < n; });
            if (mark != run.marks.begin() && document < d && at && std::prev(mark)->second >= Offset()) {
                document = std::prev(mark)->first;
                at = begin + std::prev(mark)->second;
                Next();
            }
            while (document < d) Next();
        }
        // Back (or on) to an entry of run met before: the one that starts
        // at offset, after an entry of document before (as a mark keeps
        // them), so that a walk need not be kept per entry.
        void Reenter(const RunBytes& run, uint32_t before, uint32_t offset) {
            begin = run.bytes.data();
            at = begin + offset;
            end = begin + run.bytes.size();
            document = before;
            Next();
        }
        // The current field's word numbers in ascending order, one a call;
        // false past the last, or where they cannot be read (then broken).
        bool NextNumber(uint32_t& number) {
            // Gaps below 128 take one byte, most others two.
            if (left && numbers != numbersEnd) {
                if (*numbers < 0x80) {
                    --left;
                    number = last += *numbers++;
                    return true;
                }
                if (numbersEnd - numbers >= 2 && numbers[1] < 0x80) {
                    --left;
                    number = last += (uint32_t(numbers[0] & 0x7F) << 7) | numbers[1];
                    numbers += 2;
                    return true;
                }
            }
            return SlowNumber(number);
        }

        uint32_t document = 0;  // kEnd past the last
        uint32_t field = 0;
        uint32_t count = 0;
        bool damaged = false;  // the run ended where it could not be read
        bool broken = false;   // a field's numbers could not be read

        // Where the next entry starts, from the run's start.
        uint32_t Offset() const { return uint32_t(at - begin); }

    private:
        bool SlowNext();
        bool SlowNumber(uint32_t& number);

        const uint8_t* begin;
        const uint8_t* at;
        const uint8_t* end;
        const uint8_t* numbers = nullptr;
        const uint8_t* numbersEnd = nullptr;
        uint32_t left = 0, last = 0;
    };

    // Walks the entries of run from the one at offset (after an entry of
    // document before) while their documents are at most last, reading only
    // their heads: take(document, before, offset) for each, before and
    // offset where a cursor re-enters it (Cursor::Reenter). Answers false
    // where the run could not be read on.
    template <class Take>
    static bool WalkEntries(const RunBytes& run, uint32_t before, uint32_t offset, uint32_t last, Take&& take) {
        const uint8_t* begin = run.bytes.data();
        const uint8_t* end = begin + run.bytes.size();
        const uint8_t* at = begin + offset;
        uint32_t document = before;
        while (at != end) {
            const uint32_t previous = document, here = uint32_t(at - begin);
            // Most entries are short: four one-byte numbers, as in Next.
            if (end - at >= 4 && ((at[0] | at[1] | at[2] | at[3]) & 0x80) == 0 && at[3] <= end - at - 4) {
                document += at[0];
                at += 4 + at[3];
            } else {
                Cursor c(run.bytes);
                c.Reenter(run, previous, here);
                if (c.document == Cursor::kEnd) return !c.damaged;
                document = c.document;
                at = begin + c.Offset();
            }
            if (document > last) return true;
            take(document, previous, here);
        }
        return true;
    }

    // The word numbers of the entry at at (in a run ending at end, after an
    // entry of document before) when it is short, of document d's first
    // field, and holds at most room of them: put(number) for each, in
    // ascending order; their count, or -1 for any other entry, which a
    // Cursor reads. The short forms read as Cursor::Next and NextNumber
    // read them.
    template <class Put>
    static int ShortFirstFieldNumbers(const uint8_t* at, const uint8_t* end, uint32_t before, uint32_t d,
                                      size_t room, Put&& put) {
        if (end - at < 4 || ((at[0] | at[1] | at[2] | at[3]) & 0x80) != 0 || at[3] > end - at - 4 ||
            before + at[0] != d || at[1] != 0 || at[2] > room)
            return -1;
        const uint8_t* numbers = at + 4;
        const uint8_t* numbersEnd = numbers + at[3];
        uint32_t number = 0;
        for (uint32_t left = at[2]; left; --left) {
            if (numbers == numbersEnd) return -1;
            uint32_t gap = *numbers++;
            if (gap & 0x80) {
                if (numbers == numbersEnd || (*numbers & 0x80) != 0) return -1;
                gap = (gap & 0x7F) << 7 | *numbers++;
            }
            number += gap;
            put(number);
        }
        return numbers == numbersEnd ? int(at[2]) : -1;
    }

    struct Tables;

private:
    WordPlaces(std::shared_ptr<const Tables> tables, int handle) : tables(std::move(tables)), handle(handle) {}

    std::shared_ptr<const Tables> tables;
    int handle;
};

// Word places of single documents, kept in memory: those of documents the
// places file beside a volume cannot answer for (saved since it was made),
// made from their records when a search first meets them, so that later
// searches decide them without reading their texts again. An entry counts
// only while the main key names the record it was made from and that
// record's bytes still hash the same, as the file's own entries do where no
// list of changes vouches for them; the hash is taken again only once the
// volume's state has moved on since it was last taken.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/wordindex/WordPlaces.h"

class DataBase;
class DataBaseVolume;

struct KeptDocumentPlaces {
    uint32_t block = 0;
    uint16_t check = 0;
    uint64_t hash = 0;    // of the record's bytes
    uint32_t fields = 0;  // text fields, as the text scan meets them
    // The words in byte order, each ended by a NUL in text.
    std::string text;
    std::vector<uint32_t> wordAt;  // per word its start in text; one more at the end
    // The places of word w: places[placeAt[w] .. placeAt[w + 1]), each its
    // field above and word number below, ascending.
    std::vector<uint32_t> placeAt;
    std::vector<uint64_t> places;

    uint32_t WordCount() const { return uint32_t(wordAt.size() - 1); }
    const char* Word(uint32_t w) const { return text.data() + wordAt[w]; }
    std::string_view WordView(uint32_t w) const { return {Word(w), size_t(wordAt[w + 1] - wordAt[w] - 1)}; }
    size_t Bytes() const {
        return sizeof *this + text.capacity() + 4 * (wordAt.capacity() + placeAt.capacity()) + 8 * places.capacity();
    }
};

// The kept places of one volume's documents, for one search. Requires, while
// it lives: the main key's read lock, one thread reading the volume.
class KeptPlaces {
public:
    // now: the volume's state; changeUnderWay: whether a change from it was
    // begun and not committed, which may have changed a record without the
    // state showing it.
    KeptPlaces(DataBase* database, DataBaseVolume* volume, const WordPlacesStamp& now, bool changeUnderWay);

    // The places of document number, whose main-key entry names block and
    // check, from what is kept or else read from the record; null where the
    // record is not that document's. Errors: those of reading the record.
    std::shared_ptr<const KeptDocumentPlaces> Of(uint32_t number, uint32_t block, uint16_t check);

    struct Volume;

private:
    DataBase* database;
    DataBaseVolume* volume;
    WordPlacesStamp now;
    bool changeUnderWay;
    Volume* kept;
};

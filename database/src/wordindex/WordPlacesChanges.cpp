// The list of documents changed since the word places were made.
#include "database/wordindex/WordPlacesChanges.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "core/ByteOrder.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/VolumeFormat.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

constexpr uint32_t kChangesMagic = 0x43505754;  // "TWPC"
constexpr uint32_t kChangesVersion = 1;
constexpr uint32_t kChangesHeader = 40;
constexpr uint32_t kChangesEntry = 8;
// Past this many the places are better made again; the list stops.
constexpr uint32_t kMostChanges = 1u << 20;

struct Header {
    uint64_t identity = 0;
    uint32_t root = 0;
    uint16_t count = 0;
    uint64_t language = 0;
    uint32_t numbers = 0;
    uint16_t changing = 0;  // a commit of the numbers may have begun
};

void PutHeader(uint8_t* h, const Header& c) {
    std::memset(h, 0, kChangesHeader);
    byte_order::Put32(h, kChangesMagic);
    byte_order::Put32(h + 4, kChangesVersion);
    std::memcpy(h + 8, &c.identity, 8);
    byte_order::Put32(h + 16, c.root);
    byte_order::Put16(h + 20, c.count);
    byte_order::Put16(h + 22, c.changing);
    std::memcpy(h + 24, &c.language, 8);
    byte_order::Put32(h + 32, c.numbers);
    byte_order::Put32(h + 36, uint32_t(WordPlacesHash(h, 36)));
}

bool GetHeader(const uint8_t* h, Header& c) {
    using byte_order::Get32;
    if (Get32(h) != kChangesMagic || Get32(h + 4) != kChangesVersion || Get32(h + 36) != uint32_t(WordPlacesHash(h, 36)))
        return false;
    std::memcpy(&c.identity, h + 8, 8);
    c.root = Get32(h + 16);
    c.count = byte_order::Get16(h + 20);
    c.changing = byte_order::Get16(h + 22);
    std::memcpy(&c.language, h + 24, 8);
    c.numbers = Get32(h + 32);
    return c.numbers <= kMostChanges;
}

uint32_t NumberCheck(uint32_t number, uint32_t place, uint64_t identity) {
    uint8_t b[16];
    byte_order::Put32(b, number);
    byte_order::Put32(b + 4, place);
    std::memcpy(b + 8, &identity, 8);
    return uint32_t(WordPlacesHash(b, sizeof b));
}

uint64_t LanguageOf(DataBaseVolume* volume) {
    return WordPlacesHash(volume->LanguageBlock(), volume_format::kLanguageBlockSize);
}

}  // namespace

std::string WordPlacesChangesPath(DataBaseVolume* volume) { return std::string(volume->Name()) + ".wpc"; }

namespace {

// An open list and its header.
struct OpenList {
    int handle = -1;
    Header header;
    ~OpenList() {
        if (handle >= 0) _close(handle);
    }
    bool ReadHeader() {
        uint8_t h[kChangesHeader];
        return _readat(handle, h, kChangesHeader, 0) == int(kChangesHeader) && GetHeader(h, header);
    }
};

bool WriteHeader(OpenList& list) {
    uint8_t h[kChangesHeader];
    PutHeader(h, list.header);
    return _writeat(list.handle, h, kChangesHeader, 0) == int(kChangesHeader);
}

// The places file or its list (placesPath) as a Linux path, its folder
// looked up once per name: most volumes have neither, and every save and
// search asks. The file name is the one this process would make it under;
// one another process made under another letter case is not seen here,
// which only leaves the places stale (phrases then check the text).
std::string PlacesHostPath(const std::string& placesPath) {
    static std::mutex guard;
    static std::map<std::string, std::string> known;
    std::lock_guard<std::mutex> lock(guard);
    auto it = known.find(placesPath);
    if (it != known.end()) return it->second;
    const size_t cut = placesPath.find_last_of("\\/");
    const std::string folder = cut == std::string::npos ? std::string(".") : placesPath.substr(0, cut + 1);
    std::string host = platform::ToHostPath(folder.c_str());
    if (host.empty()) return {};
    if (host.back() != '/') host += '/';
    host += placesPath.substr(cut == std::string::npos ? 0 : cut + 1);
    known.emplace(placesPath, host);
    return host;
}

}  // namespace

bool NoteWordPlacesChangesAhead(DataBaseVolume* volume, uint32_t rootBefore, uint16_t countBefore,
                                const uint32_t* numbers, size_t count) {
    WordPlacesStamp placed;
    uint64_t identity = 0;
    const std::string placesPath = WordPlacesPath(volume);
    // A folder that could not be looked up is asked the long way.
    const std::string host = PlacesHostPath(placesPath);
    if (!host.empty() && !platform::HostPathExists(host)) return false;
    if (!WordPlacesFileStamp(placesPath, placed, identity)) return false;
    const uint64_t language = LanguageOf(volume);
    OpenList list;
    list.handle = _sopen(WordPlacesChangesPath(volume).c_str(), _O_RDWR | _O_CREAT | _O_BINARY, _SH_DENYNO);
    bool written = false;
    if (list.handle >= 0) {
        const bool continues = list.ReadHeader() && list.header.identity == identity &&
                               list.header.language == language && list.header.root == rootBefore &&
                               list.header.count == countBefore;
        const bool starts = placed.mainRoot == rootBefore && placed.mainCount == countBefore &&
                            placed.languageHash == language;
        if (!continues) list.header = Header{identity, rootBefore, countBefore, language, 0, 0};
        if (!continues && !starts) {
            // A change the list did not see: it goes, and the places count
            // only while the volume is as they saw it.
            _chsize_s(list.handle, 0);
            return false;
        }
        if (uint64_t(list.header.numbers) + count <= kMostChanges) {
            std::vector<uint8_t> bytes(count * kChangesEntry);
            for (size_t i = 0; i < count; ++i) {
                byte_order::Put32(&bytes[i * kChangesEntry], numbers[i]);
                byte_order::Put32(&bytes[i * kChangesEntry + 4],
                                  NumberCheck(numbers[i], list.header.numbers + uint32_t(i), identity));
            }
            const int64_t at = int64_t(kChangesHeader) + int64_t(list.header.numbers) * kChangesEntry;
            list.header.numbers += uint32_t(count);
            list.header.changing = 1;
            written = (bytes.empty() || _writeat(list.handle, bytes.data(), unsigned(bytes.size()), at) ==
                                            int(bytes.size())) &&
                      WriteHeader(list);
        }
    }
    // Places that cannot learn of a change are not kept: the commit could
    // leave the volume's stamp as it was.
    if (!written) RemoveWordPlaces(volume);
    return written;
}

void NoteWordPlacesCommitted(DataBaseVolume* volume, uint32_t rootBefore, uint16_t countBefore, uint32_t rootAfter,
                             uint16_t countAfter) {
    // The list the change was noted in, whichever places file it names: a
    // reader compares that itself.
    OpenList list;
    list.handle = _sopen(WordPlacesChangesPath(volume).c_str(), _O_RDWR | _O_BINARY, _SH_DENYNO);
    if (list.handle < 0 || !list.ReadHeader() || !list.header.changing || list.header.root != rootBefore ||
        list.header.count != countBefore)
        return;
    list.header.root = rootAfter;
    list.header.count = countAfter;
    list.header.changing = 0;
    WriteHeader(list);
}

int ReadWordPlacesChanges(DataBaseVolume* volume, uint64_t identity, const WordPlacesStamp& now,
                          std::vector<uint32_t>& numbers, bool* underWay) {
    numbers.clear();
    if (underWay) *underWay = false;
    const std::string path = WordPlacesChangesPath(volume);
    // Every search asks, and most volumes have no list: its exact name in a
    // folder looked up once answers that without a search of the folder,
    // as a save makes the list under that name.
    const std::string host = PlacesHostPath(path);
    if (!host.empty() && !platform::HostPathExists(host)) return kNoChangesList;
    OpenList list;
    list.handle = _sopen(path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO);
    if (list.handle < 0 || _filelengthi64(list.handle) == 0) return kNoChangesList;
    if (!list.ReadHeader()) return kChangesUnknown;
    // An older places file's: this one's first change has not come.
    if (list.header.identity != identity) return kNoChangesList;
    if (list.header.language != now.languageHash || list.header.root != now.mainRoot ||
        list.header.count != now.mainCount)
        return kChangesUnknown;
    if (underWay) *underWay = list.header.changing != 0;
    std::vector<uint8_t> bytes(size_t(list.header.numbers) * kChangesEntry);
    if (!bytes.empty() &&
        _readat(list.handle, bytes.data(), unsigned(bytes.size()), kChangesHeader) != int(bytes.size()))
        return kChangesUnknown;
    for (uint32_t i = 0; i < list.header.numbers; ++i) {
        const uint32_t number = byte_order::Get32(&bytes[size_t(i) * kChangesEntry]);
        if (byte_order::Get32(&bytes[size_t(i) * kChangesEntry + 4]) != NumberCheck(number, i, identity)) {
            numbers.clear();
            return kChangesUnknown;
        }
        numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return kChangesKnown;
}

bool WordPlacesChangeUnderWay(DataBaseVolume* volume, const WordPlacesStamp& at) {
    OpenList list;
    list.handle = _sopen(WordPlacesChangesPath(volume).c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO);
    return list.handle >= 0 && list.ReadHeader() && list.header.changing && list.header.root == at.mainRoot &&
           list.header.count == at.mainCount;
}

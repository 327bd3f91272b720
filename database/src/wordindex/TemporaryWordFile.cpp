// TemporaryWordFile: sorted runs of word postings written whenever the in-memory index of a bulk build fills,
// and read back run by run for the merge.
#include "wordindex/TemporaryWordFile.h"

#include <cstring>

#include "core/ByteOrder.h"
#include "core/Error.h"

namespace {

constexpr uint32_t kWriteChunk = 65536;  // bytes gathered before one write
constexpr uint32_t kReadChunk = 32768;   // read-ahead of one run

}  // namespace

using byte_order::Get16;
using byte_order::Get32;
using byte_order::Put16;
using byte_order::Put32;

TemporaryWordFile::TemporaryWordFile() { CreateTemp(nullptr, OnClose::Delete, UniqueName::Yes); }

TemporaryWordFile::~TemporaryWordFile() = default;

// end counts the pending bytes too, so BeginRun can take it as the start of a run before those
// bytes are in the file.
void TemporaryWordFile::Put(const void* bytes, uint32_t n) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    pending.insert(pending.end(), b, b + n);
    end += n;
    if (pending.size() >= kWriteChunk) FlushWrites();
}

void TemporaryWordFile::FlushWrites() {
    if (pending.empty()) return;
    // The position is set anew for each write, because reading a run or abandoning one leaves the
    // file position elsewhere.
    Seek(end - uint32_t(pending.size()));
    Write(pending.data(), uint32_t(pending.size()));
    pending.clear();
}

void TemporaryWordFile::BeginRun() {
    runs.push_back(end);
    entriesBefore = written;
}

void TemporaryWordFile::WriteEntry(const char* word, uint32_t length, const WordPosting* postings, uint32_t count) {
    // Checked before the first Put, so a refused word leaves no half entry in the run.
    if (length > kMaxRunWord) ThrowError(kErrInternal, int32_t(length));
    uint8_t head[2];
    Put16(head, uint16_t(length));
    Put(head, 2);
    Put(word, length);
    uint8_t n[4];
    Put32(n, count);
    Put(n, 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t pair[8];
        Put32(pair, postings[i].document);
        Put32(pair + 4, postings[i].value);
        Put(pair, 8);
    }
    // Counted after the last Put: an entry whose write throws is not in the totals.
    ++entries;
    ++written;
}

void TemporaryWordFile::EndRun() {
    // A zero word length of 2 bytes and a zero posting count of 4, the same head that ReadEntry
    // takes from every entry.
    const uint8_t endEntry[6] = {};
    Put(endEntry, sizeof endEntry);
    FlushWrites();
}

// The file is not shortened; end moves back to the start of the run, and later writes go over the
// old bytes. With 100 entries before the run and 30 in it, written returns from 130 to 100.
// entriesBefore knows just the run begun last, so call this at most once for each BeginRun.
void TemporaryWordFile::AbandonRun() {
    if (runs.empty()) return;
    pending.clear();
    end = runs.back();
    runs.pop_back();
    const uint32_t lost = written - entriesBefore;
    entries = entries > lost ? entries - lost : 0;
    written = entriesBefore;
}

void TemporaryWordFile::ReadBytes(TempFileBlock& r, void* out, uint32_t n) {
    auto* o = static_cast<uint8_t*>(out);
    while (n) {
        // A fresh block has bufferFill 0, so its first read loads the buffer. A request may span
        // two chunks; the loop copies what is there and loads again at the new position.
        if (r.position < r.bufferStart || r.position >= r.bufferStart + r.bufferFill) {
            // A run is never read past the bytes written, so running dry is damage.
            if (r.position >= end) ThrowError(kErrInternal, int32_t(r.position));
            r.buffer.resize(kReadChunk);
            Seek(r.position);
            r.bufferStart = r.position;
            r.bufferFill = Read(r.buffer.data(), kReadChunk, MustFill::No);
            if (!r.bufferFill) ThrowError(kErrInternal, int32_t(r.position));
        }
        const uint32_t at = r.position - r.bufferStart;
        uint32_t take = r.bufferFill - at;
        if (take > n) take = n;
        memcpy(o, r.buffer.data() + at, take);
        o += take;
        n -= take;
        r.position += take;
    }
}

bool TemporaryWordFile::ReadEntry(TempFileBlock& r) {
    uint8_t head[2];
    ReadBytes(r, head, 2);
    const uint32_t length = Get16(head);
    if (length > kMaxRunWord) ThrowError(kErrInternal, int32_t(length));
    ReadBytes(r, r.word, length);
    r.word[length] = 0;
    r.wordLength = length;
    uint8_t n[4];
    ReadBytes(r, n, 4);
    const uint32_t count = Get32(n);
    // Tested after the count has been read, so that position ends up behind the whole end entry.
    if (length == 0) return false;
    // Each posting takes 8 bytes of the file: a count beyond the file is damage.
    if (count == 0 || count > (end - r.position) / 8) ThrowError(kErrInternal, int32_t(count));
    r.postings.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t pair[8];
        ReadBytes(r, pair, 8);
        r.postings[i] = {Get32(pair), Get32(pair + 4)};
    }
    r.next = 0;
    if (entries) --entries;
    return true;
}

void TemporaryWordFile::ReadRunBlocks() {
    // ReadBytes reads from the file alone, so bytes still pending must be written first.
    FlushWrites();
    reading.clear();
    // Restarts the countdown, which ReadEntry lowers by one for each entry, so the runs can be
    // read again from the beginning.
    entries = written;
    for (uint32_t start : runs) {
        TempFileBlock r;
        r.start = r.position = start;
        if (ReadEntry(r)) reading.push_back(std::move(r));
    }
}

bool TemporaryWordFile::NextRunBlock(uint32_t i) {
    if (i >= reading.size()) ThrowError(kErrInternal, int32_t(i));
    TempFileBlock& r = reading[i];
    if (++r.next < r.postings.size()) return true;
    r.active = 0;
    if (ReadEntry(r)) return true;
    // The erase ends the life of r and shifts later runs down, so references from Reading must be
    // fetched again, and a caller stepping through the runs stays at i after false.
    reading.erase(reading.begin() + i);
    return false;
}

// VolumePatcher: applies a volume patch from an update package to a volume file, page section and moves then data,
// checking every target against the file; CheckVolumePatch only tests that it would apply.
#include "admin/VolumePatch.h"

#include <algorithm>
#include <cstring>

#include "admin/Archive.h"
#include "core/ByteOrder.h"
#include "core/Crc16.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "database/app/DataBaseYield.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeFormat.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/VolumeFormat.h"

using namespace patch_format;
using byte_order::Get16;
using byte_order::Get32;

namespace {

// Each structural refusal in this file ends here, so a wrong magic, a range outside the file and
// an unknown tree all carry the same error code.
[[noreturn]] void BadPatch() { ThrowError(kErrPatchStructure); }

}  // namespace

// volume may be null in a check that has no file at hand, and progress may be null too. The one
// buffer of kStep bytes serves the checksum, the page pair, moves and data in turn, so no phase
// may expect its contents to outlive the next one. ApplyPageSection needs kStep to cover two
// pages.
VolumePatcher::VolumePatcher(DataBaseVolume* volume_, Archive& archive_, DataBaseYield* progress_, PatchMode mode_)
    : volume(volume_), mode(mode_), archive(archive_), progress(progress_), buffer(new uint8_t[kStep]) {}

VolumePatcher::~VolumePatcher() {
    try {
        // An exception out of Run leaves progressOn set, and this call then closes the display.
        // After a normal Run the flag is already clear and End returns at once.
        End();
    } catch (...) {
        // The progress object's failure must not replace the one in flight.
    }
}

// These three decode the raw header bytes at each call, so they are valid only after ReadHeader.
uint16_t VolumePatcher::Version() const { return Get16(header + kOffVersion); }
uint32_t VolumePatcher::OldLength() const { return Get32(header + kOffOldLength); }
uint32_t VolumePatcher::NewLength() const { return Get32(header + kOffNewLength); }

void VolumePatcher::Begin(uint32_t kind, uint32_t total) {
    // Set before the call, so that a Progress that throws here is still followed by the end notice
    // from the destructor.
    progressOn = true;
    if (progress) progress->Progress(kind, 0, total);
}

void VolumePatcher::Advance(uint32_t amount) {
    done += amount;
    if (progress && progressOn) progress->Progress(kProgressStep, done, progressTotal);
}

void VolumePatcher::End() {
    if (!progressOn) return;
    // Cleared before the call: if Progress throws, the destructor's End does not call it a second
    // time.
    progressOn = false;
    if (progress) progress->Progress(kProgressEnd, 0, 0);
}

// The limit is the longer of the two lengths, since a move may read the old tail of a shrinking
// file or fill the new tail of a growing one. Comparing length with limit - offset cannot wrap.
// With lengths 1000 and 800, offset 900 takes 100 bytes and refuses 101.
void VolumePatcher::CheckFileRange(uint64_t offset, uint64_t length) const {
    const uint64_t limit = std::max(OldLength(), NewLength());
    if (offset > limit || length > limit - offset) BadPatch();
}

void VolumePatcher::Produces(uint64_t length) { written += length; }

// A file can grow only by bytes the patch wrote. With an old length of 1000 and 200 bytes written,
// 1200 passes and 1201 is refused. Overlapping writes count twice in written, so this is an upper
// bound, not an exact account. Pages of unknown size make the sum meaningless, hence unknownPages.
void VolumePatcher::CheckNewLength() const {
    if (!unknownPages && NewLength() > uint64_t(OldLength()) + written) BadPatch();
}

void VolumePatcher::ReadHeader() {
    archive.ReadExact(header, kHeaderSize);
    if (Get16(header) != kMagic) BadPatch();
    if (Version() != kVersionRaw && Version() != kVersionPages) BadPatch();
    // No volume is shorter than its header: such a length only destroys one.
    if (NewLength() < volume_format::kHeaderSize) BadPatch();
}

// The phases follow the order of the archive stream, and each reads up to its own terminator;
// leaving one out would make the next take foreign bytes for commands. Check mode walks the same
// stream but skips the old volume's checksum whatever check says.
void VolumePatcher::Run(int check) {
    ReadHeader();
    if (check && mode == PatchMode::Apply) CheckOldVolume();
    done = 0;
    progressTotal = Get32(header + kOffProgressTotal);
    Begin(kProgressUpdate, progressTotal);
    if (Version() == kVersionPages) ApplyPageSection();
    ApplyMoves();
    ApplyData();
    CheckNewLength();
    // The size is set last because a move may still read old bytes beyond the new end, which an
    // earlier cut would have destroyed.
    if (mode == PatchMode::Apply) volume->SetSize(NewLength());
    End();
}

// Runs before the first write, so a volume that does not match is refused unchanged. A file longer
// than the old length is accepted; only its first oldLength bytes enter the checksum.
void VolumePatcher::CheckOldVolume() {
    const uint32_t oldLength = OldLength(), newLength = NewLength();
    if (volume->Size() < oldLength) ThrowError(kErrVolumeCorrupted);
    if (newLength > oldLength) {
        const int64_t free = FreeSpaceForPath(volume->Name());
        // A negative result from FreeSpaceForPath skips the test rather than failing it.
        if (free >= 0 && uint64_t(free) < uint64_t(newLength - oldLength)) ThrowError(kErrDiskFull);
    }
    Begin(kProgressCheck, oldLength);
    uint16_t crc = 0;
    for (uint32_t at = 0; at < oldLength;) {
        const uint32_t n = std::min(kStep, oldLength - at);
        volume->Seek(at);
        volume->Read(buffer.get(), n, MustFill::Yes);
        // The previous result is the seed of the next chunk, so the value equals that of one pass
        // over the whole range.
        crc = Crc16(buffer.get(), n, crc);
        at += n;
        // Reported directly and not through Advance, whose done and progressTotal belong to the
        // update phase that follows.
        if (progress) progress->Progress(kProgressStep, at, oldLength);
    }
    End();
    if (crc != Get16(header + kOffOldCrc)) ThrowError(kErrVolumeCorrupted);
}

// The section is nested lists: trees, each with page entries, each of these with a list of copies
// and a list of literal bytes. A tree head with both numbers kEndOfTrees, a target of kNoPage and
// a count of 0 end the respective list.
void VolumePatcher::ApplyPageSection() {
    // The old page at the start of the buffer, the new one a page further.
    uint8_t* oldPage = buffer.get();
    uint8_t* newPage = buffer.get() + btree_format::kPageSize;
    for (;;) {
        uint8_t tree[4];
        archive.ReadExact(tree, sizeof tree);
        const uint16_t area = Get16(tree), attribute = Get16(tree + 2);
        if (area == kEndOfTrees && attribute == kEndOfTrees) break;
        BTree* index = volume ? volume->FindIndex(area, attribute) : nullptr;
        if (volume && !index) BadPatch();
        for (;;) {
            uint8_t entry[10];
            archive.ReadExact(entry, sizeof entry);
            const uint32_t source = Get32(entry), target = Get32(entry + 4);
            uint32_t length = Get16(entry + 8);
            if (target == kNoPage) break;
            // A target names a record of the volume: never a page not yet
            // placed, never past the file the patch makes.
            if (target & btree_format::kProvisional) BadPatch();
            if (index) {
                const uint32_t needs = index->Compressed() ? kPageContent + btree_format::kPackedHead : kPageContent;
                // Length 0 asks for the default: the capacity of the blocks needed for one page's
                // content, with the packed head added for a compressed tree.
                if (length == 0) length = uint32_t(volume->CapacityOfBlocks(volume->BlocksForLength(needs)));
                // A plain page is written whole; a packed one is measured
                // by the page writer, which refuses a record too short.
                if (!index->Compressed() && length < kPageContent) BadPatch();
                CheckFileRange(volume->BlockOffset(target), uint64_t(volume_format::kFrameSize) + length);
                Produces(uint64_t(volume_format::kFrameSize) + length);
            } else {
                // Without a volume neither the block offset nor the record size can be worked out,
                // so the range check is dropped and CheckNewLength is told to stand aside.
                unknownPages = true;
            }
            const bool write = mode == PatchMode::Apply;
            if (write) {
                index->ReadPage(oldPage, source);
                // Bytes that neither list names keep their old value. Copies read from oldPage,
                // which stays untouched, so one copy never sees the result of another.
                memcpy(newPage, oldPage, btree_format::kPageSize);
            }
            for (;;) {
                uint8_t copy[6];
                archive.ReadExact(copy, sizeof copy);
                const uint32_t from = Get16(copy), to = Get16(copy + 2), n = Get16(copy + 4);
                if (n == 0) break;
                // The 16-bit values are held in 32 bits, so the sums cannot wrap: 65535 + 65535 is
                // 131070 and is refused.
                if (from + n > kPageContent || to + n > kPageContent) BadPatch();
                if (write) memcpy(newPage + to, oldPage + from, n);
            }
            for (;;) {
                uint8_t data[4];
                archive.ReadExact(data, sizeof data);
                const uint32_t at = Get16(data), n = Get16(data + 2);
                if (n == 0) break;
                if (at + n > kPageContent) BadPatch();
                // Check mode has to consume the literal bytes as well, or the next command would
                // be read from the middle of them.
                if (write)
                    archive.ReadExact(newPage + at, n);
                else
                    archive.Read(nullptr, n, MustFill::Yes);
            }
            if (write) index->WritePage(newPage, target, BTree::RecordBuffer(), BTree::WorkArea(), length);
            Advance(kPageStep);
        }
    }
}

void VolumePatcher::WriteZeros(uint32_t to, uint32_t length) {
    memset(buffer.get(), 0, kStep);
    for (uint32_t left = length; left;) {
        const uint32_t n = std::min(kStep, left);
        volume->Seek(to + (length - left));
        volume->Write(buffer.get(), n);
        left -= n;
    }
}

void VolumePatcher::Move(uint32_t from, uint32_t to, uint32_t length) {
    // From the end backwards when the target lies above: an overlapping
    // range is read before it is overwritten.
    const bool backwards = to >= from;
    for (uint32_t left = length; left;) {
        const uint32_t n = std::min(kStep, left);
        // If kStep were 100, moving 250 bytes from 0 to 50 would take offsets 150, 50 and 0, the
        // last with 50 bytes; moving down takes 0, 100 and 200.
        const uint32_t offset = backwards ? left - n : length - left;
        volume->Seek(from + offset);
        volume->Read(buffer.get(), n, MustFill::Yes);
        volume->Seek(to + offset);
        volume->Write(buffer.get(), n);
        left -= n;
    }
}

void VolumePatcher::ApplyMoves() {
    for (;;) {
        uint8_t command[12];
        archive.ReadExact(command, sizeof command);
        const uint32_t from = Get32(command), to = Get32(command + 4), length = Get32(command + 8);
        if (length == 0) break;
        CheckFileRange(to, length);
        // A source of kNoPage is the mark for zero filling, not an offset, so it has no range to
        // check.
        if (from != kNoPage) CheckFileRange(from, length);
        Produces(length);
        if (mode == PatchMode::Apply) {
            if (from == kNoPage)
                WriteZeros(to, length);
            else
                Move(from, to, length);
        }
        Advance(length);
    }
}

void VolumePatcher::ApplyData() {
    for (;;) {
        uint8_t command[8];
        archive.ReadExact(command, sizeof command);
        const uint32_t offset = Get32(command), length = Get32(command + 4);
        if (length == 0) break;
        CheckFileRange(offset, length);
        Produces(length);
        Advance(length);
        for (uint32_t left = length; left;) {
            const uint32_t n = std::min(kStep, left);
            // Read in both modes: this keeps the stream in step and lets a check meet damaged data
            // just as an apply would.
            archive.ReadExact(buffer.get(), n);
            if (mode == PatchMode::Apply) {
                volume->Seek(offset + (length - left));
                volume->Write(buffer.get(), n);
            }
            left -= n;
        }
    }
}

void ApplyVolumePatch(DataBaseVolume* volume, Archive& archive, DataBaseYield* progress, int check) {
    VolumePatcher patcher(volume, archive, progress);
    patcher.Run(check);
}

void CheckVolumePatch(BatchArchive& archive, DataBaseVolume* volume) {
    archive.NextEntry(nullptr);
    archive.BeginProgress(archive.Total());
    try {
        {
            // No progress object is passed because the archive shows its own progress here, opened
            // above and closed on both ways out.
            VolumePatcher patcher(volume, archive, nullptr, PatchMode::Check);
            patcher.Run(0);
        }
        // Whatever follows the commands is read through too: every block is
        // decoded and its CRC-16 compared.
        std::unique_ptr<uint8_t[]> chunk(new uint8_t[kStep]);
        archive.Progress(archive.Delivered(), archive.Total());
        while (archive.Read(chunk.get(), kStep, MustFill::No)) archive.Progress(archive.Delivered(), archive.Total());
    } catch (...) {
        archive.EndProgress();
        throw;
    }
    archive.EndProgress();
}

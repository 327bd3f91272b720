// Archive readers: plain files, long-copy archives and block archives split into part files; Archive reads
// across parts, asks for the next one, and saves and restores its ArchivePosition.
#include "admin/Archive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/BlockPack.h"
#include "core/ByteOrder.h"
#include "core/Crc16.h"
#include "platform/files.h"

using namespace archive_format;
using byte_order::Get16;
using byte_order::Get32;
using byte_order::Put16;
using byte_order::Put32;

// --- Position and names ---

void ArchivePosition::Store(uint8_t* out) const {
    // The fields lie packed without padding: left takes bytes 8 and 9, type starts at 10, and the
    // record ends at byte 22. Load reads the same offsets, so the two must change together, and a
    // new layout makes saved records unreadable.
    Put16(out, magic);
    Put16(out + 2, part);
    Put32(out + 4, offset);
    Put16(out + 8, left);
    Put32(out + 10, type);
    Put32(out + 14, total);
    Put32(out + 18, delivered);
}

void ArchivePosition::Load(const uint8_t* in) {
    magic = Get16(in);
    part = Get16(in + 2);
    offset = Get32(in + 4);
    left = Get16(in + 8);
    type = Get32(in + 10);
    total = Get32(in + 14);
    delivered = Get32(in + 18);
}

// An index past the end appends a single entry, however far past it lies: with two entries, index
// 7 fills entry 2.
void FileNameArray::SetAt(uint32_t index, const char* name) {
    if (index >= count) {
        Grow(1);
        index = count - 1;
    }
    FileNameEntry& entry = data[index];
    // strncpy writes no terminator when the source fills its limit, so the last byte is set by
    // hand. It also zeroes the rest of the field, which SaveState writes out whole.
    strncpy(entry.name, name ? name : "", sizeof entry.name - 1);
    entry.name[sizeof entry.name - 1] = 0;
}

void FileNameArray::RemoveFiles() {
    for (uint32_t i = 0; i < count; ++i)
        if (data[i].name[0]) DeleteFileA(data[i].name);
}

// Tells the type from the leading bytes. A file too short for a header fails the count test and
// falls through to plain. The stream is left at its start, because OpenPart then reads the header
// again from there.
uint32_t DetectArchiveType(Stream& stream) {
    uint8_t head[kCopyHeaderSize];
    stream.Seek(0);
    uint32_t n = stream.Read(head, kPartHeaderSize, MustFill::No);
    stream.Seek(0);
    if (n == kPartHeaderSize && memcmp(head, kBlockMagic, kBlockMagicSize) == 0) return kBlocks;
    n = stream.Read(head, kCopyHeaderSize, MustFill::No);
    stream.Seek(0);
    if (n == kCopyHeaderSize && memcmp(head, kCopyBanner, kCopyBannerSize) == 0) return kLongCopy;
    return kPlain;
}

// --- Archive ---

Archive::Archive(const char* name, uint32_t type_)
    : type(type_), block(new uint8_t[kMaxBlock]), work(new uint8_t[kMaxBlock]) {
    partNames.SetAt(0, name);
}

Archive::~Archive() = default;

void Archive::OnPartOpened(const char*) {}
void Archive::Progress(uint32_t, uint32_t) {}
int Archive::AskNextPart(char*) { return 0; }

const char* Archive::CurrentName() const {
    // partCounter counts the parts opened so far, so the current one is at partCounter - 1. Before
    // the first opening, entry 0 is the name given to the constructor.
    const uint32_t i = partCounter ? partCounter - 1 : 0;
    return i < partNames.Count() ? partNames[i].name : "";
}

void Archive::EndOfData() const { ThrowError(kErrEof, 0, CurrentName()); }

// Keeps the first character of the extension and puts the part number after it: "DATA.B00" with n
// = 1 becomes "DATA.B01", and "DATA." becomes "DATA.01". A name without a dot stays as it is.
void Archive::NextPartName(char* name, uint32_t n) {
    // Only the file name counts: a dot in a folder name is no extension.
    const char* base = FileNamePart(name);
    char* dot = strrchr(const_cast<char*>(base), '.');
    if (!dot) return;
    char* keep = dot[1] ? dot + 2 : dot + 1;
    char digits[16];
    snprintf(digits, sizeof digits, "%02u", n);
    if (size_t(keep - name) + strlen(digits) > kNameSize - 1) ThrowError(kErrNotNextPart, 0, name);
    strcpy(keep, digits);
}

// Opens the part whose zero-based index is partCounter. The counter goes up only at the end, after
// the header has been accepted, so an exception leaves it at the part still wanted.
void Archive::OpenPart() {
    if (file.IsOpen()) file.Close();
    char name[kNameSize];
    const uint32_t from = partCounter ? partCounter - 1 : 0;
    if (from >= partNames.Count()) ThrowError(kErrCantContinue);
    memcpy(name, partNames[from].name, kNameSize);
    name[kNameSize - 1] = 0;
    // The name is built from the part before: for index 2, entry 1 supplies the folder and stem,
    // and the number becomes 02. A long copy keeps its name across disks, so there the disk number
    // in the header tells them apart.
    if (type == kBlocks && partCounter != 0) NextPartName(name, partCounter);

    // A wrong disk is asked for again until the right one comes or AskNextPart returns 0, which
    // ends in ErrCancel. A failed open or a wrong part is forgiven on the first attempt only.
    // Other errors leave at once, among them kErrCantContinue, so a restore with the wrong type
    // does not prompt.
    for (int attempt = 0;; ++attempt) {
        try {
            file.Open(name, 1);
            const uint32_t detected = DetectArchiveType(file);
            // The first part settles an unknown type; later parts must then match it.
            if (type == kUnknown && partCounter == 0) type = detected;
            if (detected != type) {
                if (restoring) ThrowError(kErrCantContinue);
                ThrowError(kErrNotNextPart, 0, name);
            }
            if (type == kPlain) {
                lastPart = 1;
            } else if (type == kLongCopy) {
                uint8_t head[kCopyHeaderSize];
                file.Read(head, sizeof head, MustFill::Yes);
                uint32_t disk = 0;
                // Reading stops at the first character that is not a digit, so "2" followed by
                // blanks gives 2. Without a leading digit the number is 0, which fails the test
                // below, since disks count from 1 while partCounter counts from 0.
                for (uint32_t i = 0; i < kDiskNumberDigits; ++i) {
                    const uint8_t c = head[kOffDiskNumber + i];
                    if (c < '0' || c > '9') break;
                    disk = disk * 10 + (c - '0');
                }
                if (disk != partCounter + 1) ThrowError(kErrInsertDisk, int32_t(partCounter + 1));
                lastPart = Get32(head + kOffDiskCount) == disk;
            } else {
                uint8_t head[kPartHeaderSize];
                file.Read(head, sizeof head, MustFill::Yes);
                if (Get16(head + kOffPartIndex) != partCounter) ThrowError(kErrNotNextPart, 0, name);
                // Blocks are read into buffers of kMaxBlock bytes, so a part that announces larger
                // limits is refused before its data is touched.
                if (Get16(head + kOffLimitA) > kMaxBlock || Get16(head + kOffLimitB) > kMaxBlock)
                    ThrowError(kErrBadArchive);
                if (partCounter == 0) total = Get32(head + kOffTotal);
                lastPart = head[kOffLastPart] != 0;
            }
            break;
        } catch (const Error& e) {
            const int32_t code = e.Code();
            if (code != kErrInsertDisk && code != kErrOpen && code != kErrNotNextPart) throw;
            if (file.IsOpen()) file.Close();
            if (attempt != 0 && code != kErrInsertDisk) throw;
            if (!AskNextPart(name)) throw ErrCancel();
            name[kNameSize - 1] = 0;
        }
    }
    // The length includes the header, as does file.Tell(), so ReadRaw can compare the two
    // directly. The file now stands just behind the header, where the data begins.
    partLength = file.Size();
    if (type == kPlain) total = partLength;
    // A part found elsewhere keeps that name, and the next is made from it.
    partNames.SetAt(partCounter, name);
    ++partCounter;
    OnPartOpened(name);
}

// Reads bytes across part borders and comes up short only when the last part is used up. With 30
// bytes left in a part and 100 asked for, it takes 30, opens the next part, and takes 70 from
// behind its header.
uint32_t Archive::ReadRaw(void* buffer, uint32_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const uint32_t at = file.Tell();
        const uint32_t left = at < partLength ? partLength - at : 0;
        if (left == 0) {
            if (lastPart) break;
            OpenPart();
            continue;
        }
        const uint32_t n = std::min(count - done, left);
        file.Read(out + done, n, MustFill::Yes);
        done += n;
    }
    return done;
}

// Fills block with the next stretch of member data and returns 0 when there is none. blockLength
// is set only after the checks have passed, so an exception leaves the buffer counted as empty.
int Archive::LoadBlock() {
    blockLength = blockPos = 0;
    if (type == kBlocks) {
        uint8_t head[kBlockHeaderSize];
        if (ReadRaw(head, sizeof head) != sizeof head) EndOfData();
        const uint32_t unpacked = Get16(head), stored = Get16(head + 2);
        const uint16_t crc = Get16(head + 4);
        // A block of unpacked length 0 closes the member. endFlag then keeps Read from taking the
        // next member's header for a block.
        if (unpacked == 0) {
            endFlag = 1;
            return 0;
        }
        if (unpacked > kMaxBlock || stored > kMaxBlock) ThrowError(kErrBadArchive);
        // A stored size below the unpacked size marks a packed block; otherwise the bytes go
        // straight into block. The checksum covers the bytes as stored, so a packed block is
        // checked before it is unpacked.
        if (stored < unpacked) {
            // Two areas for one packed block, freed after it.
            std::unique_ptr<uint8_t[]> packed(new uint8_t[kMaxBlock]);
            std::unique_ptr<uint16_t[]> area(new uint16_t[kPackWorkSize / 2]);
            if (ReadRaw(packed.get(), stored) != stored) EndOfData();
            if (Crc16(packed.get(), stored, 0) != crc) ThrowError(kErrBadArchive);
            if (UnpackBlock(block.get(), unpacked, packed.get(), stored, area.get(), kPackWorkSize) !=
                int32_t(unpacked))
                ThrowError(kErrBadArchive);
        } else {
            if (ReadRaw(block.get(), unpacked) != unpacked) EndOfData();
            if (Crc16(block.get(), unpacked, 0) != crc) ThrowError(kErrBadArchive);
        }
        blockLength = unpacked;
    } else {
        blockLength = ReadRaw(block.get(), kMaxBlock);
        // The flag may be set while block still holds data. Read empties the buffer before it
        // looks at the flag, so that data is still delivered.
        if (lastPart && file.Tell() >= partLength) endFlag = 1;
    }
    return blockLength != 0;
}

// Copies from the loaded block and loads another when it runs out. A null buffer skips the data
// but still counts it in delivered. At the end of the member the count is short, or with
// MustFill::Yes an error is thrown.
uint32_t Archive::Read(void* buffer, uint32_t count, MustFill mustFill) {
    if (count == 0) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        if (blockPos < blockLength) {
            const uint32_t n = std::min(count - done, blockLength - blockPos);
            if (out) memcpy(out + done, block.get() + blockPos, n);
            blockPos += n;
            done += n;
            continue;
        }
        if (endFlag || !LoadBlock()) break;
    }
    delivered += done;
    if (done < count && mustFill == MustFill::Yes) EndOfData();
    return done;
}

// Moves to the next member and returns 0 when there are no more. In a block archive the header is
// read from where the file stands, so the member before must have been read through its closing
// block; a Read that came up short has done that.
int Archive::NextEntry(char* name) {
    if (name) name[0] = 0;
    // The first part must be open before type is tested, since an unknown type is settled there.
    if (partCounter == 0) {
        OpenPart();
    } else if (type != kBlocks) {
        // One member: it is over once its data has been read to the end.
        if (endFlag && blockPos >= blockLength && lastPart && file.Tell() >= partLength) return 0;
    }
    if (type == kBlocks) {
        if (archiveEnded) return 0;
        uint8_t head[kMemberHeaderSize];
        if (ReadRaw(head, sizeof head) != sizeof head) EndOfData();
        // The length is one byte, so a caller's buffer needs room for up to 255 characters and the
        // terminator. When name is null the characters are still read, into skipped, to bring the
        // file to the member's first block.
        const uint32_t length = head[kOffNameLength];
        if (length == 0) {
            archiveEnded = true;
            endFlag = 1;
            blockLength = blockPos = 0;
            return 0;
        }
        char skipped[kNameSize];
        char* into = name ? name : skipped;
        if (ReadRaw(into, length) != length) EndOfData();
        into[length] = 0;
    }
    endFlag = 0;
    blockLength = blockPos = 0;
    return 1;
}

// Takes a snapshot that later reads do not disturb. The offset lies behind the loaded block, so
// its undelivered rest is copied to work: with blockLength 1000 and blockPos 400, left is 600 and
// those bytes are kept.
void Archive::CapturePosition() {
    position.magic = kPositionMagic;
    position.part = uint16_t(partCounter ? partCounter - 1 : 0);
    position.offset = file.IsOpen() ? file.Tell() : 0;
    position.left = uint16_t(blockLength - blockPos);
    position.type = type;
    position.total = total;
    position.delivered = delivered;
    memcpy(work.get(), block.get() + blockPos, blockLength - blockPos);
}

// Writes the last captured position, not the current one, so CapturePosition has to come first.
// RestoreState expects the same order: record, leftover bytes, name count, names.
void Archive::SaveState(Stream& stream) {
    uint8_t record[kPositionSize];
    position.Store(record);
    stream.Write(record, sizeof record);
    stream.Write(work.get(), position.left);
    uint8_t count[4];
    Put32(count, partNames.Count());
    stream.Write(count, sizeof count);
    if (partNames.Count()) stream.Write(partNames.Data(), partNames.Count() * kNameSize);
}

void Archive::RestoreState(Stream& stream) {
    uint8_t record[kPositionSize];
    stream.Read(record, sizeof record, MustFill::Yes);
    ArchivePosition saved;
    saved.Load(record);
    if (saved.magic != kPositionMagic) ThrowError(kErrCantContinue);
    if (saved.left > kMaxBlock) ThrowError(kErrCantContinue);
    if (saved.type != kPlain && saved.type != kLongCopy && saved.type != kBlocks) ThrowError(kErrCantContinue);
    stream.Read(work.get(), saved.left, MustFill::Yes);
    uint8_t countBytes[4];
    stream.Read(countBytes, sizeof countBytes, MustFill::Yes);
    const uint32_t count = Get32(countBytes);
    // The part reopened is made from the name before it (or the first).
    const uint32_t needed = saved.part ? saved.part : 1u;
    // Fits is asked before the count is multiplied by kNameSize. Part index 2 needs two names, as
    // OpenPart derives the third from entry 1; index 0 still needs the first.
    if (!FileNameArray::Fits(count) || count < needed) ThrowError(kErrCantContinue);
    partNames.Free();
    partNames.Grow(count);
    if (count) stream.Read(partNames.Data(), count * kNameSize, MustFill::Yes);
    for (FileNameEntry& entry : partNames) entry.name[kNameSize - 1] = 0;

    if (file.IsOpen()) file.Close();
    // OpenPart opens the part with this index and raises the counter itself. The type is set
    // beforehand so that the file is checked against it.
    partCounter = saved.part;
    type = saved.type;
    restoring = true;
    try {
        OpenPart();
    } catch (...) {
        restoring = false;
        throw;
    }
    restoring = false;
    const uint32_t dataStart = type == kBlocks ? kPartHeaderSize : type == kLongCopy ? kCopyHeaderSize : 0;
    // An offset inside the header is refused. One equal to partLength is valid: the next ReadRaw
    // goes on to the following part or finds the end.
    if (saved.offset < dataStart || saved.offset > partLength) ThrowError(kErrCantContinue);
    // These come after OpenPart, which may set total itself.
    total = saved.total;
    delivered = saved.delivered;
    memcpy(block.get(), work.get(), saved.left);
    blockLength = saved.left;
    blockPos = 0;
    file.Seek(saved.offset);
    endFlag = 0;
    archiveEnded = false;
    position = saved;
}

void Archive::DeleteParts() {
    // The current part is closed first, since an open file can keep Windows from deleting it.
    if (file.IsOpen()) file.Close();
    partNames.RemoveFiles();
}

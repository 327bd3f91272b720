// Readers of archives: plain files, long-file-copy archives (one part per
// disk) and the system's block archives (packed blocks, split into part
// files), with prompts for further parts and a reading position that can be
// saved into a stream and restored later. The layouts are in
// admin/ArchiveFormat.h.
//
// States of an Archive:
//   built (no part open, end flag set)
//     --NextEntry: OpenPart of part 0--> inside a member (end flag clear)
//     --Read, LoadBlock at the member's last block--> member ended (end flag)
//     --NextEntry--> inside the next member, or 0 at the archive's end
//   built --RestoreState--> inside the member the saved position was in
//
// Errors: 640 a resume record that is none (or names a part of another
// kind), 642 damaged data (limits, CRC-16, unpacking), 643 a part of another
// kind or index (text: the file), 650 the data ended inside a read that must
// fill (text: the part), the files' 670-675; ErrCancel when a prompt for a
// part is cancelled. One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "admin/ArchiveFormat.h"
#include "core/Arrays.h"
#include "core/File.h"

// The reading position, stored as 22 bytes in this order.
struct ArchivePosition {
    uint16_t magic = 0;      // 0x6161
    uint16_t part = 0;       // index of the part being read
    uint32_t offset = 0;     // in that part file
    uint16_t left = 0;       // decoded bytes of the current block not yet read
    uint32_t type = 0;
    uint32_t total = 0;
    uint32_t delivered = 0;

    void Store(uint8_t* out) const;  // 22 bytes
    void Load(const uint8_t* in);
};

// Names of up to 255 characters, 256 bytes each; at most as many as 64 KB
// hold (617 beyond, 652 without memory).
struct FileNameEntry {
    char name[archive_format::kNameSize];
};
class FileNameArray : public UnsortCore<FileNameEntry, 10, 0> {
public:
    // Stores a copy (cut at 255 characters) at index (below the count), or
    // appends it as a new last element (index at or past the count).
    void SetAt(uint32_t index, const char* name);
    // Deletes the file of every name; failures are ignored.
    void RemoveFiles();
    // Whether count names fit the array's 64 KB.
    static bool Fits(uint32_t count) { return uint64_t(Capacity(count)) * sizeof(FileNameEntry) <= kMaxArrayBytes; }
};

// 3 when the first 66 bytes can be read and start with the block magic, 2
// when the first 70 start with the long-copy banner, else 1. The stream is
// at 0 before each test and is left there.
uint32_t DetectArchiveType(Stream& stream);

class Archive {
public:
    // name: the first part (copied). type 0: detected when the first part opens.
    Archive(const char* name, uint32_t type);
    virtual ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // --- Virtual operations, in their fixed order ---

    // A part has been opened; the base does nothing.
    virtual void OnPartOpened(const char* name);
    // Delivers up to count bytes of the current member (a null buffer skips
    // them); with mustFill fewer is error 650. 0 at the member's end.
    virtual uint32_t Read(void* buffer, uint32_t count, MustFill mustFill);
    // The base does nothing.
    virtual void Progress(uint32_t done, uint32_t total);
    // Writes the captured position, its leftover bytes, the name count and
    // the part names at the stream's position.
    virtual void SaveState(Stream& stream);
    // Reads what SaveState wrote and reopens the part at the saved offset.
    // Errors: 640 (checked before anything is read into a buffer: a leftover
    // over 65000, a name count past 64 KB, a part without a name, a type
    // that differs from the part's), 650, the part's.
    virtual void RestoreState(Stream& stream);
    // Asked when a part can't be opened: nonzero to try again with the name
    // now in the 256-byte buffer. The base answers 0 (ErrCancel follows).
    virtual int AskNextPart(char* name);

    // --- Reading ---

    // 1 and the member's name (NUL-terminated; none when null, at most 255
    // characters) when a further member begins, else 0. Opens the first part
    // when none is open.
    int NextEntry(char* name);
    // Read with mustFill.
    void ReadExact(void* buffer, uint32_t count) { Read(buffer, count, MustFill::Yes); }
    // Opens the next part (see the prompts in the source).
    void OpenPart();
    // Decodes the next block; 1 while data came.
    int LoadBlock();
    // Raw bytes of the data stream across parts, never across a part's end
    // in one file read; answers fewer only at the end of the last part.
    uint32_t ReadRaw(void* buffer, uint32_t count);
    // Fills the position record and keeps the unread bytes of the block.
    void CapturePosition();
    // Closes the open part and deletes every part file named.
    void DeleteParts();

    uint32_t Type() const { return type; }
    uint32_t Total() const { return total; }
    uint32_t Delivered() const { return delivered; }
    uint32_t PartCounter() const { return partCounter; }
    const FileNameArray& PartNames() const { return partNames; }
    const ArchivePosition& Position() const { return position; }
    // The name of the part open now (the first part before any is open).
    const char* CurrentName() const;

protected:
    // The name of part n of a block archive, made from the name of part n-1.
    static void NextPartName(char* name, uint32_t n);
    [[noreturn]] void EndOfData() const;

    ArchivePosition position;         // filled by CapturePosition
    uint32_t type;                    // archive_format types
    File file;                        // the part open now
    uint32_t partCounter = 0;         // parts opened so far
    std::unique_ptr<uint8_t[]> block; // the decoded block (65000 bytes)
    std::unique_ptr<uint8_t[]> work;  // leftover of a captured or restored block
    uint32_t blockLength = 0;
    uint32_t blockPos = 0;            // read position in the block
    int endFlag = 1;                  // the member (or the data) has ended
    uint32_t total = 0;               // data length (plain: file length; blocks: from part 0)
    uint32_t delivered = 0;           // bytes Read has delivered
    uint32_t partLength = 0;          // length of the open part file
    int lastPart = 0;                 // no part follows the open one
    bool restoring = false;           // RestoreState: a changed kind is 640
    bool archiveEnded = false;        // the member header of the end was read
    FileNameArray partNames;          // entry 0: the name given
};

// An archive whose members may be unpacked into temporary files; those
// files are deleted with the archive.
class BatchArchive : public Archive {
public:
    using Archive::Archive;
    ~BatchArchive() override;

    // Status-bar progress over total bytes; the base does nothing.
    virtual void BeginProgress(uint32_t total);
    virtual void EndProgress();
    // A new file in the temporary folder, named from the letters and digits
    // of the member name's base name (never a path), always created new and
    // kept until the archive goes. Errors: 671, 652.
    virtual std::unique_ptr<File> CreateMemberFile(const char* name);

    const FileNameArray& MemberFiles() const { return memberFiles; }

protected:
    FileNameArray memberFiles;  // deleted by the destructor
};

// The archive of the program's own runs: prompts through the next-file box,
// progress in the status bar, and the resume record at a stream's end.
class TavrixArchive : public BatchArchive {
public:
    // promptId: text of the next-part prompt (id + 1 its title; id + 2 the
    // prompt while no part has been opened). progressId: the progress text.
    TavrixArchive(const char* name, uint32_t type, int32_t promptId, int32_t progressId);

    // Writes the record at the stream's end, then the u32 offset where it began.
    void SaveState(Stream& stream) override;
    // Reads the u32 at the stream's last 4 bytes, the record there, and
    // leaves the stream at that offset. Errors: 640 as Archive's, and for an
    // offset that leaves no room for a record.
    void RestoreState(Stream& stream) override;
    int AskNextPart(char* name) override;
    void BeginProgress(uint32_t total) override;
    void EndProgress() override;
    // With a total: "%u %%" of Percent and the delivered count in the status
    // bar; then one pass of the message loop (which may raise what a window
    // stored, such as 666 from an Abort button).
    void ShowProgress(uint32_t done, uint32_t total);

protected:
    int32_t promptId;
    int32_t progressId;
};

class LongCopyDlg;

// The archive of a long copy: each part's name goes into the copy dialog.
class CopyArchive : public TavrixArchive {
public:
    CopyArchive(const char* name, uint32_t type, LongCopyDlg* dialog);
    void OnPartOpened(const char* name) override;

private:
    LongCopyDlg* dialog;  // not owned; outlives the archive
};

// Operating-system files as streams.
//
// A `File` names its file by the system path passed to the last create or
// open call (a Windows-style path such as "C:\base\x.db4" or "\\srv\share\x",
// translated by the platform layer); the name is kept so that every error
// names the file. Files are shared with other processes (deny-none) except
// those opened by `OpenExclusive`; processes coordinate through `LockRange`.
// Failures raise `Error`: 671 create, 672 open, 673 close, 674 read, 675
// write, 676 delete, 670 other calls, with the system error number as the
// argument and the name as the text; 607 for a range or file held by another
// process, 651 disk full or short write, 650 a short must-fill read or a seek
// that does not land.
#pragma once

#include <cstdint>

#include "core/Stream.h"

// Ends the unique name of a temporary file deleted on close: such a file
// is needed only while its handle is open (RemoveDeadTempFiles).
inline constexpr char kHandleLivedTempSuffix[] = ".TMP";

// Removes what killed processes left in the temporary folder: "DB4" files
// made unique and deleted on close (CreateTemp), writable by this user, that
// no process has open. One written in the last minute stays: a file just
// created is open only a moment later. Never fails; answers how many went.
int RemoveDeadTempFiles();

// What becomes of a file when it is closed: kept, or deleted.
enum class OnClose { Keep, Delete };
// Whether a temporary file's trailing X's become digits that make it unique.
enum class UniqueName { No, Yes };
// One buffer of a gathered write.
struct FilePiece {
    const void* data;
    uint32_t length;
};

class File : public Stream {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // Closes (deleting a temporary file); failures are dropped here.
    ~File() override;

    // The position is kept here: reads and writes go to it and move it, a
    // seek only sets it (the system's own file offset is never used).
    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    uint32_t Write(const void* buffer, uint32_t n) override;
    void Seek(uint32_t position) override;
    uint32_t Tell() override;
    uint32_t Size() override;
    // Writes the pieces one after the other from position, in one system
    // write, and leaves the position behind them. At most kMaxPieces pieces.
    static constexpr int kMaxPieces = 64;
    virtual void WriteGather(uint32_t position, const FilePiece* pieces, int count);

    // Opens read-write, creating a missing file; truncate empties it. 671.
    virtual void Create(const char* name, int truncate);
    // Opens read-write, or read-only when asked or when the file is not
    // writable for this user (a failed read-write open falls back to
    // read-only); ReadOnly() tells which. 672.
    virtual void Open(const char* name, int readOnly);

    void OpenReadWrite(const char* name);
    // Others can't open the file while it is open here; range locks on it do nothing.
    void OpenExclusive(const char* name);
    // Creates a new file in the temporary folder from nameTemplate ("DB4XXXXX"
    // when null), deleted on close or kept as onClose says. With a unique
    // name the trailing X's become digits, starting from the process id and
    // moving on when a file of that name exists; one deleted on close also
    // gets kHandleLivedTempSuffix. The file is always created new (never an
    // existing file or link), with read and write permission. 671.
    void CreateTemp(const char* nameTemplate = nullptr, OnClose onClose = OnClose::Delete,
                    UniqueName unique = UniqueName::Yes);

    void SetSize(uint32_t length);
    // Closes an owned handle; with OnClose::Delete also removes the file and
    // forgets the name. 673, 676.
    void Close(OnClose onClose = OnClose::Keep);

    // Byte-range locks below 4 GB; nothing on an exclusive file.
    // LockRange: 607 when another holds the range, else 670. UnlockRange: 607.
    void LockRange(uint32_t offset, uint32_t length);
    void UnlockRange(uint32_t offset, uint32_t length);

    // File times as DOS date and time (local time). SetTime sets creation,
    // last access and last write; GetTime answers the last write (0 and 0
    // when the system can't tell).
    void SetTime(uint16_t dosTime, uint16_t dosDate);
    void GetTime(uint16_t& dosTime, uint16_t& dosDate);

    // Raises the error for a failed system call: 607 for sharing and lock
    // violations, 651 for a full disk, else code with the system error number.
    [[noreturn]] void ThrowIoError(int32_t code);

    int Handle() const { return handle; }
    const char* Name() const { return name; }
    int IsOpen() const { return handle != -1; }
    int ReadOnly() const { return readOnly; }

protected:
    void SetName(const char* text);
    void OpenWith(const char* name, int oflag, int shflag, int32_t code);

    int handle = -1;        // run-time descriptor; -1 when closed
    char* name = nullptr;   // name of the last create or open call (owned)
    int deleteOnClose = 0;  // temporary file: removed when the object goes
    int ownsHandle = 1;     // 0: the handle belongs to someone else
    int readOnly = 0;       // the file ended up opened read-only
    int exclusive = 0;      // opened by OpenExclusive
    uint32_t position = 0;  // where the next read or write goes
};

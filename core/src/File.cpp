// File: an operating-system file as a Stream, opened by its Windows-style path through the platform layer, with
// temporary files and I/O errors thrown with the file's name.
#include "core/File.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TempName.h"
#include "core/Arrays.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

// The error number of a failed call; a failure is never taken for success.
DWORD FailureNumber() {
    DWORD e = GetLastError();
    return e ? e : ERROR_GEN_FAILURE;
}

}  // namespace

File::~File() {
    try {
        Close(deleteOnClose ? OnClose::Delete : OnClose::Keep);
    } catch (const Error&) {
        // A destructor must not throw: what it releases goes as far as it can.
    }
    free(name);
}

void File::SetName(const char* text) {
    char* copy = StrDup(text);
    free(name);
    name = copy;
}

void File::ThrowIoError(int32_t code) {
    DWORD e = FailureNumber();
    if (e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION) ThrowError(kErrSharing);
    if (e == ERROR_DISK_FULL) ThrowError(kErrDiskFull);
    ThrowError(code, int32_t(e), name);
}

void File::OpenWith(const char* fileName, int oflag, int shflag, int32_t code) {
    SetName(fileName);
    handle = _sopen(fileName, oflag | _O_BINARY, shflag, _S_IREAD | _S_IWRITE);
    if (handle == -1) ThrowIoError(code);
    position = 0;
}

void File::Create(const char* fileName, int truncate) {
    readOnly = 0;
    OpenWith(fileName, _O_RDWR | _O_CREAT | (truncate ? _O_TRUNC : 0), _SH_DENYNO, kErrCreate);
}

void File::Open(const char* fileName, int asReadOnly) {
    readOnly = asReadOnly || (_access(fileName, 0) == 0 && _access(fileName, 2) != 0);
    SetName(fileName);
    position = 0;
    if (!readOnly) {
        handle = _sopen(fileName, _O_RDWR | _O_BINARY, _SH_DENYNO);
        if (handle != -1) return;
        readOnly = 1;
    }
    handle = _sopen(fileName, _O_RDONLY | _O_BINARY, _SH_DENYNO);
    if (handle == -1) ThrowIoError(kErrOpen);
}

void File::OpenReadWrite(const char* fileName) {
    readOnly = 0;
    OpenWith(fileName, _O_RDWR, _SH_DENYNO, kErrOpen);
}

void File::OpenExclusive(const char* fileName) {
    readOnly = 0;
    OpenWith(fileName, _O_RDWR, _SH_DENYRW, kErrOpen);
    exclusive = 1;
}

void File::CreateTemp(const char* nameTemplate, OnClose onClose, UniqueName unique) {
    char path[256];
    MakeTempPath(nameTemplate ? nameTemplate : "DB4XXXXX", path, sizeof path, 0);
    readOnly = 0;
    // Always created new, so that neither another temporary file of this
    // process nor a file or link planted by someone else is ever opened.
    const int oflag = _O_RDWR | _O_BINARY | _O_CREAT | _O_EXCL | _O_SHORT_LIVED;  // private to this user
    const int pmode = _S_IREAD | _S_IWRITE;
    char* fileName = const_cast<char*>(FileNamePart(path));
    uint32_t number = GetCurrentProcessId() % 100000;
    int digits = unique == UniqueName::Yes ? FillTempDigits(fileName, number) : 0;
    char* digitsAt = fileName + strlen(fileName) - digits;
    // One deleted on close lives as long as its handle: the suffix tells a
    // later cleanup that such a file nobody has open is a dead process's.
    if (digits && onClose == OnClose::Delete) {
        if (strlen(path) + strlen(kHandleLivedTempSuffix) >= sizeof path) ThrowError(kErrCreate, 0, path);
        strcat(path, kHandleLivedTempSuffix);
    }
    uint32_t tries = 1;  // every suffix the digits can spell, once
    for (int i = 0; i < digits && i < 9; ++i) tries *= 10;
    for (uint32_t attempt = 0;; ++attempt) {
        SetName(path);
        handle = _sopen(path, oflag, _SH_DENYNO, pmode);
        if (handle != -1) break;
        DWORD e = GetLastError();
        bool exists = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS;
        if (!exists) ThrowIoError(kErrCreate);
        if (!digits) {
            // A fixed name: a leftover of ours is replaced; one we may not
            // remove stays and the create fails.
            if (attempt > 0 || _unlink(path) != 0) ThrowIoError(kErrCreate);
            continue;
        }
        if (attempt + 1 >= tries) ThrowIoError(kErrCreate);
        WriteTempDigits(digitsAt, digits, ++number);
    }
    position = 0;
    deleteOnClose = onClose == OnClose::Delete;
}

uint32_t File::Read(void* buffer, uint32_t n, MustFill mustFill) {
    int r = _readat(handle, buffer, n, position);
    if (r < 0) ThrowIoError(kErrRead);
    position += uint32_t(r);
    if (mustFill == MustFill::Yes && uint32_t(r) < n) ThrowError(kErrEof, 0, name);
    return uint32_t(r);
}

uint32_t File::Write(const void* buffer, uint32_t n) {
    int r = _writeat(handle, buffer, n, position);
    if (r < 0) ThrowIoError(kErrWrite);
    position += uint32_t(r);
    if (uint32_t(r) < n) ThrowError(kErrDiskFull);
    return uint32_t(r);
}

static_assert(File::kMaxPieces <= kMaxWriteSlices);

void File::WriteGather(uint32_t at, const FilePiece* pieces, int count) {
    WriteSlice slices[kMaxWriteSlices] = {};
    if (count < 0 || count > kMaxPieces) ThrowError(kErrInternal, count, name);
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        slices[i] = {pieces[i].data, pieces[i].length};
        total += pieces[i].length;
    }
    position = at;
    int r = _writegatherat(handle, slices, count, at);
    if (r < 0) ThrowIoError(kErrWrite);
    position += uint32_t(r);
    if (uint64_t(r) < total) ThrowError(kErrDiskFull);
}

void File::Seek(uint32_t to) { position = to; }

uint32_t File::Tell() { return position; }

uint32_t File::Size() {
    int64_t r = _filelengthi64(handle);
    if (r < 0) ThrowIoError(kErrDos);
    return uint32_t(r);
}

void File::SetSize(uint32_t length) {
    if (_chsize_s(handle, length) != 0) ThrowIoError(kErrDos);
}

void File::Close(OnClose onClose) {
    if (!ownsHandle) return;
    if (handle != -1) {
        int h = handle;
        handle = -1;
        exclusive = 0;
        if (_close(h) != 0) ThrowIoError(kErrClose);
    }
    if (onClose == OnClose::Delete && name) {
        // Gone already is deleted: the cleanup of dead processes' temporary
        // files may take one in the moment between the close and this.
        if (_unlink(name) != 0) {
            const DWORD e = GetLastError();
            if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) ThrowIoError(kErrDelete);
        }
        free(name);
        name = nullptr;
    }
}

void File::LockRange(uint32_t offset, uint32_t length) {
    if (exclusive) return;
    if (!LockFile(_get_osfhandle(handle), offset, 0, length, 0)) ThrowIoError(kErrDos);
}

void File::UnlockRange(uint32_t offset, uint32_t length) {
    if (exclusive) return;
    if (!UnlockFile(_get_osfhandle(handle), offset, 0, length, 0)) ThrowError(kErrSharing);
}

void File::SetTime(uint16_t dosTime, uint16_t dosDate) {
    FILETIME local, utc;
    if (!DosDateTimeToFileTime(dosDate, dosTime, &local) || !LocalFileTimeToFileTime(&local, &utc)) return;
    SetFileTime(_get_osfhandle(handle), &utc, &utc, &utc);
}

void File::GetTime(uint16_t& dosTime, uint16_t& dosDate) {
    dosTime = dosDate = 0;
    FILETIME write, local;
    if (!GetFileTime(_get_osfhandle(handle), nullptr, nullptr, &write)) return;
    if (!FileTimeToLocalFileTime(&write, &local)) return;
    WORD date = 0, time = 0;
    if (!FileTimeToDosDateTime(&local, &date, &time)) return;
    dosTime = time;
    dosDate = date;
}

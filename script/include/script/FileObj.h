// Files and directories for scripts: "File" (a stream over an open file, or
// a directory with its search), the listing entries "DirStat" and arrays
// "DirList", and the global functions "Output", "SetOutput", "FullPath",
// "Unlink", "rename" and "CopyFile".
//
// Every name a script gives is resolved against the program's folder unless
// it holds a drive or is a network name. A resolved path longer than the
// system's 255 characters is refused rather than cut, so that it never
// names another file.
//
// Writes collect in a 4096-byte buffer. It is written when full, by Flush
// (the loop checks flush the run's output), before any read, skip or reset,
// and when the object goes (errors then ignored). "length" counts only the
// bytes written to the file.
#pragma once

#include <cstdint>
#include <memory>

#include "core/File.h"
#include "core/FindFile.h"
#include "core/FreeDeleter.h"
#include "script/ClassObj.h"
#include "script/StreamObj.h"

class ClassGlobal;
extern ClassGlobal FileClass;     // "File"
extern ClassGlobal DirStatClass;  // "DirStat"
extern ClassGlobal DirListClass;  // "DirList"

// The program-folder form of name into out (256 bytes); false, with out
// empty, when the resolved path does not fit 255 characters.
bool ResolveProgramPath(const char* name, char* out);

class FileObj : public StreamObj {
public:
    enum : int32_t {
        kIdIsDirectory = 17,
        kIdList,
        kIdLastModified,
        kIdLength,
        kIdSetLastModified,
        kIdINode,
        kIdDevNode,
    };
    static constexpr uint32_t kBufferSize = 4096;

    // Opens (create: 1 creates or empties, 0 opens, -1 opens as without the
    // argument) the resolved path; a name that fails but lists as a
    // directory gives a directory object. Errors: 671, 672 (also for a path
    // that does not fit), 651, and the open's others.
    FileObj(const char* path, int create);
    // Writes what is buffered, errors ignored.
    ~FileObj() override;

    int32_t FindMember(const char* name, bool create) override;
    void CallMethod(int32_t id, Executor& ex) override;

    // Writes the buffered bytes. Errors: 675, 651 (the bytes are dropped).
    void Flush() override;
    void WriteRaw(const void* bytes, uint32_t n) override;
    uint32_t ReadRaw(void* buffer, uint32_t n) override;
    int Reset() override;

    bool IsDirectory() const { return search != nullptr; }

private:
    void List(Executor& ex);
    void LastModified(Executor& ex);

    std::unique_ptr<File> file;                 // the open file, or null
    std::unique_ptr<uint8_t[]> buffer;          // write buffer of an open file
    uint32_t buffered = 0;                      // bytes waiting in it
    std::unique_ptr<FindFile> search;           // a directory's search, or null
    std::unique_ptr<char, FreeDeleter> path;    // a directory's path, no trailing "\"
};

// One entry of a listing: "Name", "length", "lastModified".
class DObj : public ValObj {
public:
    // name: copied.
    DObj(const char* name, uint32_t size, double ms);
    ~DObj() override;

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    // Errors: 7010.
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    // "toString" gives the name; anything else 7010.
    void CallMethod(int32_t id, Executor& ex) override;

private:
    char* name;  // owned (malloc)
    uint32_t size;
    double ms;   // last write, ms since 1970; 0 when unknown
};

// "File" for scripts: FileObj, a stream over an open file or a directory with its search, with paths resolved
// against the program folder.
#include "script/FileObj.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "NativeText.h"
#include "core/DateTime.h"
#include "core/Error.h"
#include "core/Paths.h"
#include "platform/files.h"
#include "script/ArrObj.h"
#include "script/DateObj.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "script/StringObj.h"

namespace {

constexpr size_t kMaxPath = 255;            // characters a system path may hold
// 251 characters plus the four of "\*.*" come to 255, so the search pattern the constructor builds
// still fits kMaxPath.
constexpr size_t kDirectoryTryLimit = 251;  // longer names are not tried as directories
constexpr uint32_t kErrorNameTooLong = 206; // the system's "file name too long"

// FindMember turns a name's place in this list into an id, the first name giving kIdIsDirectory,
// so the order must match the kId constants.
const char kFileNames[] = "isDirectory\0list\0lastModified\0length\0setLastModified\0iNode\0devNode\0";
// The places 1, 2 and 3 of these names are the ids that DObj::GetMember switches on; a reordering
// must change both.
const char kDirStatNames[] = "Name\0length\0lastModified\0";

// Milliseconds since 1970 of a DOS date and time; 0 when it does not convert.
double DosMs(uint16_t time, uint16_t date) {
    try {
        DateTime value;
        // The date fills the high 16 bits and the time the low 16: date 0x5821 with time 0x6000
        // gives 0x58216000.
        value.SetDosTime(uint32_t(date) << 16 | time);
        return value.invalid ? 0 : value.UnixMs();
    } catch (const Error&) {
        // A time that throws counts like one marked invalid, so a single odd entry does not break
        // off a whole listing.
        return 0;
    }
}

// Methods end this way, with the result pushed before ReturnFromCall; the global functions further
// down only push.
void ReturnValue(Executor& ex, const Val& v) {
    ex.Push(v);
    ex.ReturnFromCall();
}

// Takes over the caller's reference from new: the Val holds its own, and the Release drops the
// first one.
void ReturnObject(Executor& ex, ValObj* obj) {
    Val v;
    v.SetObject(obj);
    obj->Release();
    ReturnValue(ex, v);
}

// new File(name, create)
void ConstructFile(Executor& ex) {
    NativeArgs args(ex);
    OwnedText name(args.GetString(0));
    // -1 stands for an omitted argument. The constructor tests only for 1, so -1 and 0 both open
    // an existing file.
    int create = -1;
    if (args.Count() > 1) create = args.GetBool(1) ? 1 : 0;
    args.SetInstance(new FileObj(name.get(), create));
}

}  // namespace

ClassGlobal FileClass("File", MakeClassObj<ConstructFile>);
namespace {
// Classes scripts receive but cannot make.
ValObj* MakeHostOnlyClass(const char* name) { return new ClassObj(nullptr, name); }
}  // namespace

ClassGlobal DirStatClass("DirStat", MakeHostOnlyClass);
ClassGlobal DirListClass("DirList", MakeHostOnlyClass);

// Writes the full path of name to out, which must have room for kMaxPath + 1 bytes. When the path
// would be too long, out becomes "" and the result is false, so callers must test it before using
// out.
bool ResolveProgramPath(const char* name, char* out) {
    size_t length = strlen(name);
    // A drive or a leading double backslash makes the name count by itself; other names add the
    // program folder's length. With a folder of 20 characters, a name of 236 makes 256 and is
    // refused.
    if (!((name[0] && name[1] == ':') || (name[0] == '\\' && name[1] == '\\'))) {
        char folder[kMaxPath + 1];
        MakeProgramPath("", folder, sizeof folder);
        length += strlen(folder);
    }
    if (length > kMaxPath) {
        out[0] = 0;
        return false;
    }
    MakeProgramPath(name, out, kMaxPath + 1);
    return true;
}

// ---- FileObj

FileObj::FileObj(const char* name, int create) : StreamObj(FileClass.GetClass()) {
    char resolved[kMaxPath + 1];
    // Keeps the error in step with what was asked for: a too long name fails as a create or as an
    // open.
    const int32_t failCode = create == 1 ? kErrCreate : kErrOpen;
    if (!ResolveProgramPath(name, resolved)) ThrowError(failCode, int32_t(kErrorNameTooLong), name);
    auto opened = std::make_unique<File>();
    try {
        // Create and Open report failure by throwing. Either failure leads to the directory
        // attempt below, so a name that cannot be opened as a file may still yield a directory
        // object.
        if (create == 1) {
            opened->Create(resolved, 1);
        } else {
            opened->Open(resolved, 0);
        }
    } catch (const Error&) {
        size_t length = strlen(resolved);
        // Rethrows the error of the create or open, as does the throw after the search, so the
        // script hears why its file failed.
        if (length > kDirectoryTryLimit) throw;
        std::string pattern(resolved);
        // Brings the endings to one form: "C:\data", "C:\data/" and "C:\data\" all become
        // "C:\data\*.*".
        if (!pattern.empty() && pattern.back() == '/') pattern.pop_back();
        if (pattern.empty() || pattern.back() != '\\') pattern += '\\';
        pattern += "*.*";
        auto found = std::make_unique<FindFile>(pattern.c_str());
        if (!found->Found()) throw;
        // Cuts the pattern at its last backslash, so "C:\data\*.*" leaves "C:\data" as the stored
        // path.
        pattern.resize(pattern.rfind('\\'));
        path.reset(StrDup(pattern.c_str()));
        search = std::move(found);
        // file and buffer stay null for a directory; the methods below tell the two kinds apart by
        // testing file.
        return;
    }
    // The buffer is allocated before file is set, so an object with a file also has a buffer to
    // write into.
    buffer.reset(new uint8_t[kBufferSize]);
    file = std::move(opened);
}

// Writes the bytes that no Flush has sent yet. An exception leaving a destructor would end the
// program, so a failed write is caught here.
FileObj::~FileObj() {
    if (file && buffered) {
        try {
            file->Write(buffer.get(), buffered);
        } catch (const Error& e) {
            // No script is left to hear of it (Flush reports to one): the
            // lost bytes are told in the log.
            char text[512];
            WriteLog(Error::GetText(e, text, sizeof text), 1);
        }
    }
}

// Needs no test of file, because only WriteRaw raises buffered and it returns early without one.
void FileObj::Flush() {
    if (!buffered) return;
    uint32_t n = buffered;
    buffered = 0;  // a failed write is reported once, not on every flush
    file->Write(buffer.get(), n);
}

// Copies into the buffer piece by piece and flushes whenever it is full. With 10 bytes free and n
// = 25, the first round copies 10 and flushes, and the next starts on the other 15. Without a file
// the bytes are dropped.
void FileObj::WriteRaw(const void* bytes, uint32_t n) {
    if (!file) return;
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (n) {
        uint32_t k = kBufferSize - buffered;
        if (k > n) k = n;
        memcpy(buffer.get() + buffered, p, k);
        buffered += k;
        p += k;
        n -= k;
        // Flushing at once keeps buffered below kBufferSize, so each round has room for at least
        // one byte and the loop ends.
        if (buffered == kBufferSize) Flush();
    }
}

uint32_t FileObj::ReadRaw(void* out, uint32_t n) {
    if (!file) return 0;
    Flush();  // buffered bytes belong before the position
    if (out) return file->Read(out, n, MustFill::No);
    // A null out skips bytes instead of reading them, but not beyond the end: at position 90 of
    // 100, n = 30 moves to 100 and returns 10.
    uint32_t pos = file->Tell(), size = file->Size();
    // The comparison guards the unsigned subtraction, which would wrap to a huge count if the
    // position lay past the end.
    uint32_t left = pos < size ? size - pos : 0;
    if (n > left) n = left;
    file->Seek(pos + n);
    return n;
}

int FileObj::Reset() {
    if (!file) return 0;
    // Must come before the Seek, or the buffered bytes would land at the start of the file.
    Flush();
    file->Seek(0);
    return 1;
}

int32_t FileObj::FindMember(const char* name, bool create) {
    // The file's own names are tried first and so win over equal names in StreamObj.
    if (int32_t pos = FindMemberName(kFileNames, name)) return kIdIsDirectory - 1 + pos;
    return StreamObj::FindMember(name, create);
}

void FileObj::CallMethod(int32_t id, Executor& ex) {
    if (id == kIdToString) {
        NativeArgs args(ex);
        ReturnText(ex, file ? file->Name() : path.get());
        return;
    }
    if (id < kIdIsDirectory || id > kIdSetLastModified) {
        StreamObj::CallMethod(id, ex);
        return;
    }
    Val self;
    // Keeps this object alive until the method is done, even if the call drops the last other
    // reference.
    self.SetObject(this);
    // List and LastModified make their own NativeArgs, so they are dispatched before the one below
    // is made.
    switch (id) {
    case kIdList:
        List(ex);
        return;
    case kIdLastModified:
        LastModified(ex);
        return;
    default:
        break;
    }
    NativeArgs args(ex);
    Val result;
    switch (id) {
    case kIdIsDirectory:
        result.SetBool(IsDirectory());
        break;
    case kIdLength:
        if (file) result.SetInt(int32_t(file->Size()));
        break;
    case kIdSetLastModified: {
        DateTime when;
        // Without an argument the present time is set. An argument must be a Date; another kind of
        // object or a null one throws kErrCannotCast.
        if (args.Count() > 0) {
            auto* date = dynamic_cast<DateObj*>(args.Get(0).Object());
            if (!date || args.Get(0).Tag() != kTagObject) ThrowError(kErrCannotCast);
            when = date->Value();
        } else {
            when.SetNow();
        }
        if (file) {
            Flush();  // a later write of the buffer would move the time again
            // The reverse of the packing in DosMs: the low half is the time, the high half the
            // date.
            uint32_t dos = when.ToDosTime();
            file->SetTime(uint16_t(dos & 0xFFFF), uint16_t(dos >> 16));
        }
        break;
    }
    default:
        break;
    }
    ReturnValue(ex, result);
}

void FileObj::LastModified(Executor& ex) {
    NativeArgs args(ex);
    uint16_t time = 0, date = 0;
    bool known = false;
    if (file) {
        file->GetTime(time, date);
        known = true;
    } else if (path) {
        // The stored path has no wildcard, so the search looks for the entry of the directory
        // itself. The first one not named "." supplies the time; if there is none, the result is
        // undefined.
        for (FindFile entry(path.get()); entry.Found(); entry.Next()) {
            if (strcmp(entry.Name(), ".") == 0) continue;
            entry.GetTime(time, date);
            known = true;
            break;
        }
    }
    if (!known) {
        ReturnValue(ex, Val::Undefined());
        return;
    }
    ReturnObject(ex, new DateObj(DosTime{uint32_t(date) << 16 | time}));
}

void FileObj::List(Executor& ex) {
    NativeArgs args(ex);
    if (!IsDirectory()) {
        ReturnValue(ex, Val::Undefined());
        return;
    }
    OwnedText mask(args.Count() > 0 ? args.GetString(0) : StrDup("*.*"));
    // Bit 1 selects files and bit 2 directories; the default 3 lists both.
    int32_t flags = args.Count() > 1 ? args.GetInt(1) : 3;
    std::string pattern(path.get());
    if (pattern.empty() || pattern.back() != '\\') pattern += '\\';
    pattern += mask.get();
    // The pattern is built in 256 bytes: a longer one is refused, not cut.
    if (pattern.size() > kMaxPath) ThrowError(kErrInvalidArgument);
    auto* list = new ArrObj(DirListClass.GetClass());
    // listed owns the array from here on, so an exception inside the loop frees it together with
    // the items already appended.
    Val listed;
    listed.SetObject(list);
    list->Release();
    for (FindFile entry(pattern.c_str()); entry.Found(); entry.Next()) {
        // With flags 1, a directory gives 1 & 2 = 0 and is passed over, while a file gives 1 & 1
        // and is kept.
        if (!(flags & (entry.IsDirectory() ? 2 : 1))) continue;
        uint16_t time = 0, date = 0;
        entry.GetTime(time, date);
        auto* item = new DObj(entry.Name(), entry.Size(), DosMs(time, date));
        Val v;
        v.SetObject(item);
        item->Release();
        list->Append(v);
    }
    ReturnValue(ex, listed);
}

// ---- DObj

DObj::DObj(const char* name_, uint32_t size_, double ms_)
    : ValObj(DirStatClass.GetClass()), name(StrDup(name_)), size(size_), ms(ms_) {}

// The name is a StrDup copy owned by this object.
DObj::~DObj() { free(name); }

int32_t DObj::FindMember(const char* member, bool create) {
    if (int32_t pos = FindMemberName(kDirStatNames, member)) return pos;
    return ValObj::FindMember(member, create);
}

void DObj::GetMember(int32_t id, Val& out) {
    switch (id) {
    case 1:
        out.SetString(name);
        return;
    case 2:
        out.SetInt(int32_t(size));
        return;
    case 3: {
        // Each read makes a new Date from ms, so a script that changes the Date leaves the entry
        // as it was.
        auto* date = new DateObj(ms);
        out.SetObject(date);
        date->Release();
        return;
    }
    default:
        ValObj::GetMember(id, out);
    }
}

// Entries are read-only: a write to whatever member throws.
void DObj::SetMember(int32_t, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

void DObj::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdToString) ThrowError(kErrUnknownMethod);
    NativeArgs args(ex);
    ReturnText(ex, name);
}

// ---- Global functions

namespace {

void Output(Executor& ex) {
    NativeArgs args(ex);
    Val v;
    v.SetObject(ex.Output());
    ex.Push(v);
}

void SetOutput(Executor& ex) {
    NativeArgs args(ex);
    const Val& v = args.Get(0);
    // A FileObj passes this test because it is a StreamObj. A value that is no stream hands null
    // to the executor.
    auto* stream = v.Tag() == kTagObject ? dynamic_cast<StreamObj*>(v.Object()) : nullptr;
    ex.SetOutput(stream);
    ex.Push(Val::Undefined());
}

void FullPath(Executor& ex) {
    NativeArgs args(ex);
    OwnedText name(args.GetString(0));
    char path[kMaxPath + 1];
    // A too long name throws here, whereas Unlink, rename and CopyFile answer false.
    if (!ResolveProgramPath(name.get(), path)) ThrowError(kErrInvalidArgument);
    Val result;
    result.SetString(path);
    ex.Push(result);
}

void Unlink(Executor& ex) {
    NativeArgs args(ex);
    OwnedText name(args.GetString(0));
    char path[kMaxPath + 1];
    // DeleteFileA runs only when the path resolved; it does not remove directories, so those give
    // false.
    bool done = ResolveProgramPath(name.get(), path) && DeleteFileA(path);
    ex.PushBool(done);
}

void Rename(Executor& ex) {
    NativeArgs args(ex);
    OwnedText from(args.GetString(0)), to(args.GetString(1));
    char source[kMaxPath + 1], target[kMaxPath + 1];
    // Nothing is moved unless both names resolve. An existing target is replaced, but without
    // MOVEFILE_COPY_ALLOWED a file cannot move to another volume, and the result is then false.
    bool done = ResolveProgramPath(from.get(), source) && ResolveProgramPath(to.get(), target) &&
                MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING);
    ex.PushBool(done);
}

void CopyFileGlobal(Executor& ex) {
    NativeArgs args(ex);
    if (args.Count() < 2) ThrowError(kErrArgumentCount);
    OwnedText from(args.GetString(0)), to(args.GetString(1));
    bool overwrite = args.Count() > 2 && args.GetBool(2);
    char source[kMaxPath + 1], target[kMaxPath + 1];
    // The last parameter of CopyFileA means "fail if it exists", hence the inversion. With
    // overwrite omitted, an existing target stays and the script gets false.
    bool done = ResolveProgramPath(from.get(), source) && ResolveProgramPath(to.get(), target) &&
                CopyFileA(source, target, overwrite ? FALSE : TRUE);
    ex.PushBool(done);
}

}  // namespace

// Constructing these objects at startup links them into GlobalReg's list, and a GlobalVars made
// afterwards installs each routine under the name given here.
FuncGlobal outputGlobal("Output", Output);
FuncGlobal setOutputGlobal("SetOutput", SetOutput);
FuncGlobal fullPathGlobal("FullPath", FullPath);
FuncGlobal unlinkGlobal("Unlink", Unlink);
FuncGlobal renameGlobal("rename", Rename);
FuncGlobal copyFileGlobal("CopyFile", CopyFileGlobal);

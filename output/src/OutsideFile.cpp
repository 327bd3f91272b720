// Outside files shown as screen documents: RecogniseOutsideFile tells a file's type from its content, and the
// loaders turn metafiles, bitmaps, RTF and plain text into a ScreenDoc.
#include "output/OutsideFile.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RtfReaderInternal.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/PictureData.h"
#include "core/Resources.h"
#include "core/Stream.h"
#include "database/app/AppDataBase.h"
#include "database/documents/DocCaches.h"
#include "database/fields/StringField.h"
#include "docwindows/SaveDocument.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjText.h"
#include "gui/FileDialog.h"
#include "gui/MDIframe.h"
#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "output/RtfReader.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "search/CharTableResource.h"
#include "viewer/OutsideFileHook.h"
#include "viewer/ScreenDoc.h"

namespace {

// Turns a named file into a ScreenDoc and passes that document to the registered shower.
// OpenFileCommand gets a name and type from the dialog, OpenOutsideFile calls LoadOutsideFile, and
// Load opens or creates the file, settles its type and runs the matching loader, which appends
// objects to the body field. The type goes down as the caller's wish and comes back as what the
// content proved to be. Until a load succeeds the document belongs to a unique_ptr, so a null
// result or an error frees it; after that the shower owns it.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

// Up to n bytes from the start; how many there were.
uint32_t Head(Stream& file, uint8_t* bytes, uint32_t n) {
    // Each test starts at offset 0 whatever was read before. The position is left after the bytes
    // read, so a loader must seek for itself before reading on.
    file.Seek(0);
    return file.Read(bytes, n, MustFill::No);
}

bool IsRtf(Stream& file) {
    uint8_t head[6];
    return Head(file, head, 6) == 6 && std::memcmp(head, "{\\rtf1", 6) == 0;
}

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
static_assert(kOwnDocumentSignature == kDocFileSignature, "one document file format");

}  // namespace

// A named type other than RTF is returned as given, without a look at the content. A file named as
// RTF is checked, and without the RTF opening it goes through the tests as if no type had been
// given. The OEM bit is masked off for the comparisons; when the tests choose the type, only a
// text result carries it.
uint32_t RecogniseOutsideFile(Stream& file, uint32_t type) {
    const uint32_t oem = type & kOutsideOem;
    if ((type & ~kOutsideOem) == kOutsideRtf) {
        if (IsRtf(file)) return type;
        type = kOutsideAny | oem;
    }
    if ((type & ~kOutsideOem) != kOutsideAny) return type;
    if (IsRtf(file)) return kOutsideRtf;
    uint8_t head[22] = {};
    const uint32_t n = Head(file, head, sizeof head);
    if (n >= 4 && U32(head) == kOwnDocumentSignature) return kOutsideOwnDocument;
    // A placeable header whose units per inch are 0 would size the picture
    // by a division by zero: such a file is not a metafile.
    if (n >= 22 && U32(head) == kPlaceableKey && U16(head + 14) != 0) return kOutsideMetafile;
    // A metafile without the placeable header begins with its own: type 1, then a header size of 9
    // words, which is why 18 bytes must be there.
    if (n >= 18 && U16(head) == 1 && U16(head + 2) == 9) return kOutsideMetafile;
    // The size field must equal the real file size, so a text that merely begins with the same two
    // bytes still counts as text.
    if (n >= 14 && U16(head) == 19778 && U32(head + 2) == file.Size()) return kOutsideBitmap;
    return kOutsideText | oem;
}

namespace {

constexpr int kAskCreate = 4038;    // "File %s\nis not found.\nAre you sure you want to create it?"
constexpr int kLoadingFile = 9019;  // "Loading file %s "
constexpr int kOpenFileTitle = 9017;
constexpr int kOpenTemplate = 2001;
constexpr uint16_t kBodyField = 4;
constexpr uint16_t kOemTable = 3;
constexpr uint16_t kPseudographic = 0x8000;
constexpr uint32_t kChunk = 4096;
constexpr uint32_t kLineFeedFrom = 3996;
constexpr uint32_t kOpenFileWindowFlags = 0x4000;
constexpr uint32_t kErrNotFound = 2;  // the system's "file not found"

// A shower takes ownership of the document. This default one shows nothing and therefore deletes
// it, so the pointer can be called at any time without a null test.
void ReleaseShown(int, ScreenDoc* doc, uint32_t, const char*, uint32_t) { delete doc; }
ScreenDocShower shower = ReleaseShown;

// The file's name without its folder.
const char* BareName(const char* path) {
    // The result points into path, so it lives no longer than path does; it is empty when path
    // ends in a separator.
    const char* bare = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') bare = p + 1;
    return bare;
}

// A new object of the code appended to the document's body field.
template <class Object>
Object* AppendObject(ScreenDoc& doc, uint16_t code) {
    // The new object is this function's to delete until InsertObject has succeeded; from then on
    // the field has it and the returned pointer is only for filling it in. A field or object of an
    // unexpected class ends in kErrInternal.
    auto* field = dynamic_cast<DocTextField*>(doc.GetTextField(kBodyField, 1));
    if (!field) ThrowError(kErrInternal, kBodyField);
    DocObject* made = field->CreateObject(code);
    auto* object = dynamic_cast<Object*>(made);
    if (!object) {
        delete made;
        ThrowError(kErrInternal, code);
    }
    try {
        // The field's count before the insertion is the index the paragraph will have once it is
        // appended, so the cursor has to be placed first.
        if (auto* paragraph = dynamic_cast<DocObjText*>(object))
            DocObjText::PlaceTextCursor(paragraph, field, int32_t(field->Count()));
        field->InsertObject(object, -1);
    } catch (...) {
        delete object;
        throw;
    }
    return object;
}

// Takes over the caller's reference to data, on failure too: the loaders must neither release nor
// use data after this call.
void AppendPicture(ScreenDoc& doc, PictureData* data) {
    DocObjPict* picture;
    try {
        picture = AppendObject<DocObjPict>(doc, kDocObjPict);
    } catch (...) {
        data->Release();
        throw;
    }
    picture->SetPicture(data);
    data->Release();
}

// The screen's pixels per inch across and down.
void ScreenResolution(int& x, int& y) {
    HDC screen = GetDC(nullptr);
    x = GetDeviceCaps(screen, LOGPIXELSX);
    y = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
}

// False when the file holds no metafile after its placeable header (or
// none): a type-1 header of 9 words.
bool LoadMetafile(Stream& file, ScreenDoc& doc) {
    uint8_t head[22] = {};
    uint32_t at = 0;
    int width = 100, height = 100;
    if (Head(file, head, sizeof head) == sizeof head && U32(head) == kPlaceableKey) {
        const uint16_t unitsPerInch = U16(head + 14);
        // Needed although RecogniseOutsideFile tests the same word: a caller that names the
        // metafile type skips those tests, and the divisions below would divide by 0.
        if (!unitsPerInch) return false;
        int x, y;
        ScreenResolution(x, y);
        // The box is in metafile units, so 2880 units at 1440 per inch on a 96-pixel screen give
        // 192 pixels. The cut to 16 bits makes edges of opposite sign work: from -100, stored as
        // 65436, to 100 the difference comes out as 200.
        width = int(uint16_t(U16(head + 10) - U16(head + 6)) * int64_t(x) / unitsPerInch);
        height = int(uint16_t(U16(head + 12) - U16(head + 8)) * int64_t(y) / unitsPerInch);
        at = sizeof head;
    }
    uint8_t header[18];
    file.Seek(at);
    if (file.Read(header, sizeof header, MustFill::No) != sizeof header || U16(header) != 1 || U16(header + 2) != 9)
        return false;
    // The check has read past the header, but LoadBits gets the metafile from its first byte, just
    // after a placeable header if there is one.
    file.Seek(at);
    auto* data = new PictureData;
    try {
        data->LoadBits(file, width, height);
    } catch (...) {
        data->Release();
        throw;
    }
    AppendPicture(doc, data);
    return true;
}

// False when the file holds no bitmap file header or its bits would lie
// outside the file.
bool LoadBitmap(Stream& file, ScreenDoc& doc) {
    uint8_t head[14];
    const uint32_t size = file.Size();
    if (Head(file, head, sizeof head) != sizeof head || U16(head) != 19778) return false;
    const uint32_t bits = U32(head + 10);
    // The pixel data can begin neither inside the 14-byte file header nor at or beyond the end of
    // the file.
    if (bits < sizeof head || bits >= size) return false;
    auto* data = new PictureData;
    try {
        file.Seek(sizeof head);
        data->ReadDIB(file, size);
    } catch (...) {
        data->Release();
        throw;
    }
    AppendPicture(doc, data);
    return true;
}

// Chunks of at most 4096 bytes, ending at a line feed near their end when
// there is one (the line feed is dropped), each a pseudographic paragraph.
void LoadText(Stream& file, ScreenDoc& doc, bool oem, DataBase* progress) {
    CharTableResource table;
    if (oem) table.Load(kOemTable, CharTableResource::Half::Second);
    std::vector<char> chunk(kChunk);
    uint32_t at = 0;
    file.Seek(0);
    for (;;) {
        const uint32_t n = file.Read(chunk.data(), kChunk, MustFill::No);
        if (!n) break;
        uint32_t length = n, next = at + n;
        if (n == kChunk) {
            // Only the last 100 bytes of a full chunk are searched. A feed at index 4000 gives a
            // paragraph of 4000 bytes and the next chunk starts at 4001; with no feed there the
            // text is cut at 4096, even inside a line. A shorter, final chunk is kept whole, with
            // its feeds.
            if (const void* feed = std::memchr(chunk.data() + kLineFeedFrom, '\n', kChunk - kLineFeedFrom)) {
                length = uint32_t(static_cast<const char*>(feed) - chunk.data());
                next = at + length + 1;
            }
        }
        auto* paragraph = AppendObject<DocObjText>(doc, kDocObjText);
        paragraph->SetStyle(kPseudographic);
        StringsUser& text = paragraph->Text();
        text.Seek(text.Length());
        text.Write(chunk.data(), length);
        // The write left the position at the end, so it goes back to the start for the
        // translation, which changes the bytes in place.
        text.Seek(0);
        text.ForEachLine([&](char* bytes, uint32_t count) {
            if (oem) table.Translate(bytes, count);
        });
        if (progress) progress->StepStatusProgress("", next);
        at = next;
        // Goes back over the bytes that were read but left for the next paragraph. An empty file
        // never gets here and adds no paragraph.
        file.Seek(at);
    }
}

void TellProgress(void* data, uint32_t passed) { static_cast<DataBase*>(data)->StepStatusProgress("", passed); }

// Ends the status-bar progress when the load ends, however it ends.
struct Progress {
    // Without a database nothing is begun, and the destructor tests the same pointer so that
    // nothing is ended either.
    Progress(DataBase* database, const char* fileName, uint32_t total) : database(database) {
        if (!database) return;
        char text[512];
        FormatResStringTo(kLoadingFile, text, sizeof text, BareName(fileName));
        database->BeginStatusProgress(text, "", total);
    }
    ~Progress() {
        if (database) database->EndStatusProgress();
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    DataBase* database;
};

// Opens the file, or after question 4038 creates it. False on a No.
bool OpenOrCreate(File& file, const char* fileName, uint32_t type, int creationAllowed, ScreenDoc& doc) {
    try {
        file.Open(fileName, 1);
        return true;
    } catch (const Error& e) {
        // Creation is offered only for a file the system could not find. Any other failure, such
        // as a denied access, goes on to the caller, as does a missing file named as an own
        // document without the OEM bit.
        if (!creationAllowed || type == kOutsideOwnDocument || e.Code() != kErrOpen ||
            uint32_t(e.Argument()) != kErrNotFound)
            throw;
    }
    if (!AskMessage(kAskCreate, 1, fileName)) return false;
    {
        // The inner block ends the life of created before the file is opened again through the
        // caller's object.
        File created;
        created.Create(fileName, 1);
        // An own document with the OEM bit gets the still empty doc written out, so that the load
        // that follows has a readable document; other types start as an empty file.
        if (type == (kOutsideOwnDocument | kOutsideOem)) WriteDocumentFile(created, doc);
    }
    file.Open(fileName, 1);
    return true;
}

ScreenDoc* Load(const char* fileName, uint32_t& type, int picturesAndRtfOnly, int creationAllowed,
                std::unique_ptr<ScreenDoc>& doc) {
    File file;
    if (!OpenOrCreate(file, fileName, type, creationAllowed, *doc)) return nullptr;
    // Written back to the caller before loading, so type is updated even when the result is null.
    type = RecogniseOutsideFile(file, type);
    rtf_reader::SetVolumeWord(*doc, Doc::kNoVolumeNumber);
    BusyCursor busy;
    const uint32_t kind = type & ~kOutsideOem;
    // Own documents return before Progress is built and before picturesAndRtfOnly is looked at, so
    // they show no progress and that flag does not refuse them.
    if (kind == kOutsideOwnDocument) {
        ReadDocumentFile(file, *doc);
        doc->ResetModified();
        return doc.release();
    }
    DataBase* database = doc->Database();
    Progress progress(database, fileName, file.Size());
    switch (kind) {
    case kOutsideRtf: {
        file.Seek(0);
        // The database travels as the callback's untyped data, so TellProgress may cast it back;
        // without a database there is no callback.
        const RtfProgress tell{database ? TellProgress : nullptr, database};
        std::unique_ptr<Doc> form = ReadRtf(*doc, file, &tell);
        // The file may name a volume ("#N"); a save of what is shown must not
        // go there on the file's word.
        rtf_reader::SetVolumeWord(*doc, Doc::kNoVolumeNumber);
        if (form) doc->shared = new SharedDoc(form.release());
        break;
    }
    case kOutsideMetafile:
        if (!LoadMetafile(file, *doc)) return nullptr;
        doc->ResetModified();
        return doc.release();
    case kOutsideBitmap:
        if (!LoadBitmap(file, *doc)) return nullptr;
        doc->ResetModified();
        return doc.release();
    case kOutsideText:
        // Text is what the recogniser falls back on for unknown content, so this flag refuses such
        // files with a null result and no error.
        if (picturesAndRtfOnly) return nullptr;
        LoadText(file, *doc, type & kOutsideOem, database);
        break;
    default: return nullptr;
    }
    doc->AttachFields(0);
    // Loading itself changes the document; the reset makes it start as unmodified.
    doc->ResetModified();
    return doc.release();
}

}  // namespace

// A null result means that the user declined creation, that the content did not suit the type or
// the flag, or that an error was already shown. With showErrors 0 errors are thrown on instead.
// The caller owns a document it gets.
ScreenDoc* LoadOutsideFile(const char* fileName, uint32_t& type, int showErrors, int picturesAndRtfOnly,
                           int creationAllowed) {
    auto doc = std::make_unique<ScreenDoc>(AppDataBase());
    try {
        return Load(fileName, type, picturesAndRtfOnly, creationAllowed, doc);
    } catch (const Error& e) {
        // Frees the half-filled document before the message is shown.
        doc.reset();
        if (!showErrors) throw;
        Shell().ShowError(e);
        return nullptr;
    }
}

void SetScreenDocShower(ScreenDocShower given) { shower = given ? given : ReleaseShown; }

void OpenOutsideFile(const char* fileName, uint32_t type, uint32_t windowFlags, const char* title, int keyState) {
    ScreenDoc* doc;
    try {
        // Errors are shown here, plain text is accepted and a missing file may be created. The
        // call also updates type, so the shower gets the recognised one.
        doc = LoadOutsideFile(fileName, type, 1, 0, 1);
    } catch (const ErrCancel&) {
        return;
    }
    if (!doc) return;
    if (title) {
        try {
            doc->AddField(new StringField(title, kNameField));
        } catch (const Error& e) {
            // The shower has not been called yet, so the document still has to be deleted here.
            delete doc;
            Shell().ShowError(e);
            return;
        }
    }
    shower(keyState, doc, windowFlags, fileName, type);
}

void OpenFileCommand() {
    // Read before the dialog runs, since the key may be up again by the time it closes.
    const int shift = GetKeyState(VK_SHIFT) < 0;
    static const int kTypes[] = {30030, 30010, 30004, 30000, 0};
    char name[ComDlgOpen::kMaxPath + 1] = "";
    ComDlgOpen dialog(name, kTypes, LoadResString(kOpenFileTitle), kOpenTemplate);
    dialog.checkShown = 1;
    const int chosen = dialog.Run();
    if (chosen <= 0) return;
    // Repaints the area the dialog covered at once, as the load that follows may keep the message
    // loop waiting.
    if (MDIframe* frame = Shell().MainWindow(); frame && frame->handle) RedrawWindow(frame->handle, nullptr, nullptr,
                                                                                   RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Run counts the entries from 1 and the types count from 0, so the first entry of kTypes gives
    // type 0: the order of kTypes has to follow the type numbers.
    const uint32_t type = uint32_t(chosen - 1) | (dialog.checkState ? uint32_t(kOutsideOem) : 0u);
    OpenOutsideFile(name, type, kOpenFileWindowFlags, nullptr, shift);
}

void RegisterOutsideFiles() { SetOutsideFileLoader(LoadOutsideFile); }

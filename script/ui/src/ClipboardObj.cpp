// "Clipboard": the formats on the clipboard, a format's data as an input stream, and an output stream handed to
// the clipboard when it closes.
#include "ClipboardObj.h"

#include <cstring>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "core/VirtualText.h"
#include "platform/bitmaps.h"
#include "platform/clipboard.h"
#include "platform/gdi.h"
#include "platform/globalmem.h"
#include "script/ArrObj.h"
#include "script/ClassObj.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "script/StreamObj.h"
#include "shell/MainWindow.h"
#include "viewer/ViewerClipboard.h"

namespace {

// Lets scripts list, read and replace what is on the clipboard. CallMethod settles the format
// first; the worker functions then open the clipboard through a scoped ClipboardOpen that ends
// with the call. Reading copies the data into a stream of its own, which stays valid afterwards.
// Writing only announces the formats and hands out a stream on the shared text from
// GetClipboardText.
constexpr int32_t kErrNoData = 755;
// The one-based position is the member id itself, so the order must match the enum:
// "GetOutputStream" is 2.
const char kClipboardNames[] = "Format\0GetOutputStream\0GetInputStream\0";

void ConstructClipboard(Executor& ex) {
    NativeArgs args(ex);
    if (args.Count() != 0) ThrowError(kErrArgumentCount);
    args.SetInstance(new ClipboardObj());
}

ValObj* MakeFormatsClass(const char* name) { return new ClassObj(nullptr, name); }

void ReturnClip(Executor& ex, const Val& v) {
    ex.Push(v);
    ex.ReturnFromCall();
}

// The format of the optional keyword; errors before the clipboard is
// touched.
UINT FormatOf(const NativeArgs& args) {
    if (args.Count() > 1) ThrowError(kErrArgumentCount);
    if (args.Count() == 0) return RtfClipboardFormat();
    std::unique_ptr<char, FreeDeleter> keyword(args.GetString(0));
    const char* k = keyword.get();
    if (!strcmp(k, "RTF")) return RtfClipboardFormat();
    if (!strcmp(k, "TEXT")) return CF_TEXT;
    // Both spellings are accepted because NameOf reports the CLIP_ ones, so an entry of the
    // "Format" list can be passed straight back.
    if (!strcmp(k, "BITMAP") || !strcmp(k, "CLIP_BITMAP")) return CF_BITMAP;
    if (!strcmp(k, "METAFILE") || !strcmp(k, "CLIP_METAFILE")) return CF_METAFILEPICT;
    if (!strcmp(k, "DIB")) return CF_DIB;
    // Known keywords without a clipboard format here: they report missing data, not an invalid
    // argument.
    if (!strcmp(k, "FILE_BITMAP") || !strcmp(k, "FILE_METAFILE")) ThrowError(kErrNoData);
    ThrowError(kErrInvalidArgument, 0, k);
}

const char* NameOf(UINT format) {
    if (format == RtfClipboardFormat()) return "RTF";
    switch (format) {
    case CF_TEXT: return "TEXT";
    case CF_BITMAP: return "CLIP_BITMAP";
    case CF_METAFILEPICT: return "CLIP_METAFILE";
    case CF_DIB: return "DIB";
    default: return nullptr;
    }
}

Val Formats() {
    auto* list = new ArrObj(FormatsClass.GetClass());
    Val result;
    result.SetObject(list);
    list->Release();
    ClipboardOpen clipboard;
    // A clipboard that cannot be opened gives an empty list, not an error.
    if (!clipboard.IsOpen()) return result;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
        if (const char* name = NameOf(f)) {
            Val text;
            text.SetString(name);
            list->Append(text);
        }
    }
    return result;
}

Val OutputStream(UINT format) {
    Val result;
    ClipboardOpen clipboard;
    if (clipboard.IsOpen()) {
        // Must come before the announcements: emptying makes the opening window the owner, and
        // Windows asks the owner for delayed data.
        EmptyClipboard();
        clipboard.DelayRender(format);
        clipboard.DelayRender(CF_LOCALE);
    }
    if (VirtualText* text = GetClipboardText()) {
        auto* stream = new OutputStreamRef(text);
        result.SetObject(stream);
        stream->Release();
    }
    return result;
}

Val InputStream(UINT format) {
    Val result;
    // Stays open until the return, since handles from GetClipboardData belong to the clipboard and
    // are only good for copying while it is open.
    ClipboardOpen clipboard;
    std::vector<uint8_t> bytes;
    if (format == CF_BITMAP) {
        HBITMAP bitmap = clipboard.IsOpen() ? static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)) : nullptr;
        BITMAP header{};
        // A missing bitmap yields undefined, whereas the other formats raise kErrNoData below.
        if (!bitmap || !GetObjectA(bitmap, sizeof header, &header)) return result;
        // Bytes per row times rows: 30 bytes in 4 rows make 120, and a stream of 140 with the
        // header.
        const size_t size = size_t(header.bmHeight) * size_t(header.bmWidthBytes);
        const uint32_t fields[] = {uint32_t(header.bmType), uint32_t(header.bmWidth), uint32_t(header.bmHeight),
                                   uint32_t(header.bmWidthBytes)};
        // A 20-byte header precedes the pixels: four 32-bit fields, then planes and bits per pixel
        // in 16 bits each, low byte first. A width of 300 is stored at offsets 4 to 7 as 2C 01 00
        // 00. Writing byte by byte keeps the layout free of the structure's padding and pointer.
        bytes.resize(20 + size);
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b) bytes[size_t(4 * i + b)] = uint8_t(fields[i] >> (8 * b));
        bytes[16] = uint8_t(header.bmPlanes);
        bytes[17] = uint8_t(header.bmPlanes >> 8);
        bytes[18] = uint8_t(header.bmBitsPixel);
        bytes[19] = uint8_t(header.bmBitsPixel >> 8);
        if (size) GetBitmapBits(bitmap, LONG(size), bytes.data() + 20);
    } else {
        ClipboardData data(clipboard, format);
        if (!data.Bytes()) ThrowError(kErrNoData);
        bytes.assign(data.Bytes(), data.Bytes() + data.Size());
    }
    auto* stream = new VirtualTextObj();
    result.SetObject(stream);
    stream->Release();
    if (!bytes.empty()) stream->Text().Write(bytes.data(), uint32_t(bytes.size()));
    // Writing moved the position to the end; the script must start reading at the first byte.
    stream->Text().Seek(0);
    return result;
}

}  // namespace

ClassGlobal ClipboardClass("Clipboard", MakeClassObj<ConstructClipboard>);
ClassGlobal FormatsClass("Formats", MakeFormatsClass);

ClipboardObj::ClipboardObj() : ValObj(ClipboardClass.GetClass()) {}

int32_t ClipboardObj::FindMember(const char* name, bool) {
    const int32_t pos = FindMemberName(kClipboardNames, name);
    return pos ? pos : kIdUnknown;
}

void ClipboardObj::SetMember(int32_t, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

void ClipboardObj::CallMethod(int32_t id, Executor& ex) {
    // The ids are consecutive, so this range test lets the default case below stand for
    // kIdGetInputStream.
    if (id < kIdFormat || id > kIdGetInputStream) ThrowError(kErrUnknownMethod);
    Val self;
    self.SetObject(this);
    NativeArgs args(ex);
    Val result;
    switch (id) {
    case kIdFormat: result = Formats(); break;
    case kIdGetOutputStream: result = OutputStream(FormatOf(args)); break;
    default: result = InputStream(FormatOf(args)); break;
    }
    ReturnClip(ex, result);
}

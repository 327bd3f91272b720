// "ToStream" and "FromStream" of text fields and table cells: their parts written to a script stream as RTF or
// plain text, and RTF, text or pictures read back in.
#include "TextFieldStreams.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ScriptValues.h"
#include "TextFieldPictures.h"
#include "core/CnvStream.h"
#include "core/PictureData.h"
#include "core/VirtualText.h"
#include "database/documents/Doc.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docmodel/RtfHooks.h"
#include "script/SelectionRanges.h"
#include "script/StreamObj.h"
#include "scriptlib/SObj.h"
#include "viewer/ScrObjText.h"
#include "viewer/ViewerClipboard.h"
#include "viewer/ViewerHooks.h"
#include "viewer/ViewerSelection.h"

namespace text_streams {

namespace {

enum : int { kRtf = 1, kText = 2 };
enum : int { kKoi8 = 1, kWindows1251 = 2, kCp866 = 3 };
constexpr int32_t kDefaultWidth = 68;
constexpr uint32_t kReadBlock = 256;

// The clipboard format of argument i (default "TEXT"). Errors: 7001.
int FormatArg(const NativeArgs& args, uint32_t i) {
    if (i >= args.Count() || args.Get(i).IsUndefined()) return kText;
    OwnedString keyword(args.GetString(i));
    const int format = keyword ? LookUpClipboardFormatName(keyword.get()) : 0;
    if (!format) ThrowError(kErrInvalidArgument);
    return format;
}

// The code page of argument i; a name not known keeps windows-1251.
int CodePageArg(const NativeArgs& args, uint32_t i) {
    if (i >= args.Count() || args.Get(i).IsUndefined()) return kWindows1251;
    const int page = CharSetIndex(args.Get(i));
    return page ? page : kWindows1251;
}

int32_t IntArg(const NativeArgs& args, uint32_t i, int32_t fallback) {
    return i < args.Count() && !args.Get(i).IsUndefined() ? args.GetInt(i) : fallback;
}

// One part of an export: its index and the offsets its text runs between
// (1-based as selections keep them; 0 and none for the whole part).
struct Piece {
    uint32_t index;
    uint32_t from = 0;
    int32_t limit = -1;
};

// The pieces the ranges of selection cover among count parts.
std::vector<Piece> SelectedPieces(const ViewerSelection& selection, uint32_t count) {
    std::vector<Piece> pieces;
    for (uint32_t r = 0; r < selection.Count(); ++r) {
        const SelectionEl& range = selection[r];
        if (range.startObject == SelectionEl::kOpenObject) continue;
        const uint32_t last = std::min<uint32_t>(range.endObject, count ? count - 1 : 0);
        for (uint32_t k = range.startObject; k <= last && k < count; ++k) {
            Piece piece{k};
            if (k == range.startObject) piece.from = range.startOffset;
            if (k == range.endObject && range.endOffset != SelectionEl::kOpenOffset)
                piece.limit = range.endOffset ? int32_t(range.endOffset - 1) : 0;
            pieces.push_back(piece);
        }
    }
    return pieces;
}

// Each piece's text form, width wide.
void WriteText(SObjOwner& owner, const std::vector<Piece>& pieces, Stream& out, uint32_t width) {
    for (const Piece& piece : pieces) {
        DocObject* part = owner.At(piece.index);
        if (!part) continue;
        auto* paragraph = part->TypeCode() == kDocObjText ? dynamic_cast<DocObjText*>(part) : nullptr;
        if (!paragraph || piece.limit < 0) {
            part->SaveAsText(out, piece.from, 0xFFFFFFFF, width, nullptr);
            continue;
        }
        // The screen's soft line ends are no part of the text.
        if (auto* shown = dynamic_cast<ScrObjText*>(paragraph)) shown->Unwrap();
        paragraph->SaveRangeAsText(out, piece.from, piece.limit, width, nullptr);
    }
}

// The text of a source: a "VirtualText" as it is, another stream read to
// its end into held. Errors: 7002 for any other value.
VMapText& SourceText(const Val& source, VirtualText& held) {
    if (auto* text = source.Tag() == kTagObject ? dynamic_cast<VirtualTextObj*>(source.Object()) : nullptr) {
        text->Text().Seek(0);
        return text->Text();
    }
    auto& stream = ObjectOf<StreamObj>(source);
    uint8_t block[kReadBlock];
    for (uint32_t n; (n = stream.ReadRaw(block, kReadBlock)) != 0;) held.Write(block, n);
    held.Seek(0);
    return held;
}

std::vector<uint8_t> BytesOf(VMapText& text) {
    std::vector<uint8_t> bytes(text.Size());
    text.Seek(0);
    if (!bytes.empty()) text.Read(bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

// Copies of every part of every text field of an RTF document, from index.
void ImportRtf(SObjOwner& owner, VMapText& text, uint32_t index, DataBase* database) {
    RtfDocReader reader = CurrentRtfDocReader();
    if (!reader) ThrowError(kErrInternal, 0);
    Doc read(database);
    reader(read, text, nullptr, RtfReadMode::kFull);
    for (TavrixField* f = read.FirstField(); f; f = read.NextField(f)) {
        auto* field = dynamic_cast<DocTextField*>(f);
        if (!field) continue;
        for (uint32_t i = 0; i < field->Count(); ++i)
            if (DocObject* copy = owner.InsertCopy(*field->ObjectAt(i), index)) {
                copy->SetModified(1);
                ++index;
            }
    }
}

// Plain text in code page, converted once into the text's own code page.
void ImportText(SObjOwner& owner, VMapText& text, uint32_t index, int flag, int page) {
    if (page != kKoi8 && page != kCp866) {
        owner.ImportText(text, int32_t(index), flag);
        return;
    }
    VirtualText converted;
    CnvStream reading(text, uint16_t(page));
    uint8_t block[kReadBlock];
    for (uint32_t n; (n = reading.Read(block, kReadBlock, MustFill::No)) != 0;) converted.Write(block, n);
    converted.Seek(0);
    owner.ImportText(converted, int32_t(index), flag);
}

void ImportPicture(SObjOwner& owner, int format, VMapText& text, uint32_t index) {
    PictureData* picture = text_pictures::PictureOf(format, BytesOf(text));
    if (!picture) return;
    try {
        text_pictures::InsertPicturePart(owner, *picture, index);
    } catch (...) {
        picture->Release();
        throw;
    }
    picture->Release();
}

}  // namespace

void ToStream(SObjOwner& owner, const NativeArgs& args, Executor& ex, bool textField) {
    auto& stream = ObjectOf<StreamObj>(args.Count() > 0 ? args.Get(0) : Val());
    const int format = FormatArg(args, 1);
    const uint32_t count = owner.Count();
    const ViewerSelection* selection = nullptr;
    uint32_t first = 0, n = count, next = 2;
    if (args.Count() > 2 && args.Get(2).Tag() == kTagObject) {
        if (textField) {
            SelectionRangesOf ranges = GetSelectionRangesHook();
            selection = ranges ? ranges(args.Get(2)) : nullptr;
            if (!selection) ThrowError(kErrInvalidArgument);
            next = 3;
        } else {
            next = args.Count();
        }
    } else if (args.Count() > 2) {
        first = uint32_t(std::max(IntArg(args, 2, 0), 0));
        const int32_t given = IntArg(args, 3, -1);
        n = given < 0 ? count : uint32_t(given);
        next = args.Count() == 3 ? 3 : 4;
    }
    const int page = CodePageArg(args, next);
    const int32_t width = IntArg(args, next + 1, kDefaultWidth);
    first = std::min(first, count);
    n = std::min(n, count - first);
    if (format == kRtf) {
        ObjStream out(&stream, ex);
        owner.WriteRtf(out, first, n, selection, ex.Context().database);
    } else if (format == kText) {
        std::vector<Piece> pieces;
        if (selection) pieces = SelectedPieces(*selection, count);
        else
            for (uint32_t i = first; i < first + n; ++i) pieces.push_back(Piece{i});
        ObjStream out(&stream, ex);
        CnvStream converted(out, uint16_t(page));
        WriteText(owner, pieces, converted, uint32_t(std::max(width, 1)));
    }
    if (auto* text = dynamic_cast<VirtualTextObj*>(&stream)) text->Reset();
    ReturnBool(ex, false);
}

void FromStream(SObjOwner& owner, const NativeArgs& args, Executor& ex) {
    if (args.Count() == 0) ThrowError(kErrArgumentCount);
    VirtualText held;
    VMapText& text = SourceText(args.Get(0), held);
    const int format = FormatArg(args, 1);
    const int32_t given = IntArg(args, 2, -1);
    const uint32_t index = given < 0 ? owner.Count() : std::min(uint32_t(given), owner.Count());
    const bool flag = OptionalBool(args, 3, true);
    const int page = CodePageArg(args, 4);
    if (format == kRtf) ImportRtf(owner, text, index, ex.Context().database);
    else if (format == kText) ImportText(owner, text, index, flag ? 1 : 0, page);
    else ImportPicture(owner, format, text, index);
    ReturnBool(ex, false);
}

}  // namespace text_streams

// ---- SObjOwner

void SObjOwner::WriteRtf(Stream& target, uint32_t first, uint32_t count, const ViewerSelection*, DataBase* database) {
    ScreenDocRtfWriter writer = CurrentScreenDocRtfWriter();
    if (!writer) return;
    // The chosen parts, copied into a list of their own.
    DocTextField parts;
    for (uint32_t i = first; i < first + count; ++i)
        if (DocObject* part = At(i)) part->CopyTo(parts, -1);
    writer(parts, target, nullptr, database, nullptr, 1, nullptr);
}

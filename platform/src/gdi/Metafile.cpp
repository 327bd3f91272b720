// The recording context, metafile handles and their bytes.
#include <algorithm>
#include <cstring>

#include "platform/byteorder.h"
#include "gdi/Dib.h"
#include "gdi/Metafile.h"

namespace platform::gdi {

// Records drawing into a block of 16-bit words and keeps finished blocks behind metafile handles.
// CreateMetaFileA puts a Recorder on a new context, and records gather there until CloseMetaFile
// has Finish add the header and end record, stores the bytes and deletes the context. Bytes from
// outside come in through SetMetaFileBitsEx, which keeps them only if CheckMetafile accepts their
// sizes. PlayMetaFile passes the stored bytes to PlayRecords between a save and a restore of the
// target context.
HDC NewDc(Dc::Role role);
bool DeleteOwnedDc(HDC handle);

namespace {

using byte_order::Get16;
using byte_order::Get32;

}  // namespace

// Packs two bytes into a word, the first in the low half, since a metafile stores words low byte
// first. The bytes 01 02 03 become 0x0201 and 0x0003.
Params& Params::Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; i += 2) {
        uint16_t lo = p[i], hi = i + 1 < size ? p[i + 1] : 0;
        words_.push_back(static_cast<uint16_t>(lo | (hi << 8)));
    }
    return *this;
}

void Recorder::Add(uint16_t function, std::initializer_list<int> shorts) {
    Params p;
    for (int v : shorts) p.Short(v);
    Add(function, p);
}

// The size counts words and includes the record's own header, two words of size and one of
// function, so two parameters give 5.
void Recorder::Add(uint16_t function, const Params& params) {
    uint32_t size = static_cast<uint32_t>(3 + params.Words().size());
    words_.push_back(static_cast<uint16_t>(size & 0xFFFF));
    words_.push_back(static_cast<uint16_t>(size >> 16));
    words_.push_back(function);
    words_.insert(words_.end(), params.Words().begin(), params.Words().end());
    largest_ = std::max(largest_, size);
}

// Numbers run from 0 in the order of the creation records, which is also how the player fills its
// table. A handle already in the map gets its old number and writes nothing.
int Recorder::Slot(HGDIOBJ object) {
    auto it = slots_.find(object);
    if (it != slots_.end()) return it->second;
    std::shared_ptr<Object> o = FindObject(object);
    if (!o) return -1;
    Params p;
    uint16_t function;
    switch (o->kind) {
        case OBJ_PEN: {
            const LOGPEN& pen = static_cast<PenObject&>(*o).pen;
            p.Short(static_cast<int>(pen.lopnStyle)).Short(pen.lopnWidth.x).Short(0).Long(pen.lopnColor);
            function = META_CREATEPENINDIRECT;
            break;
        }
        case OBJ_BRUSH: {
            const auto& b = static_cast<BrushObject&>(*o);
            if (b.brush.lbStyle == BS_PATTERN) {
                // Written as a DIB pattern: a monochrome one keeps black and white.
                std::vector<uint8_t> dib = PackBitmap(*b.pattern, b.pattern->Bounds(), b.monoPattern);
                // The style word 5 is not BS_PATTERN, so the player reads a DIB after the usage
                // word instead of a 16-bit bitmap.
                p.Short(5).Short(DIB_RGB_COLORS).Bytes(dib.data(), dib.size());
                function = META_DIBCREATEPATTERNBRUSH;
            } else {
                p.Short(static_cast<int>(b.brush.lbStyle))
                    .Long(b.brush.lbColor)
                    .Short(static_cast<int>(b.brush.lbHatch));
                function = META_CREATEBRUSHINDIRECT;
            }
            break;
        }
        case OBJ_FONT: {
            const LOGFONTA& f = static_cast<FontObject&>(*o).font;
            p.Short(f.lfHeight).Short(f.lfWidth).Short(f.lfEscapement).Short(f.lfOrientation).Short(f.lfWeight);
            // The eight one-byte members starting at lfItalic fill four words after the five
            // shorts, so the face name begins at word 9, where the player reads it.
            p.Bytes(&f.lfItalic, 8).Bytes(f.lfFaceName, LF_FACESIZE);
            function = META_CREATEFONTINDIRECT;
            break;
        }
        case OBJ_PAL: {
            const auto& pal = static_cast<PaletteObject&>(*o).entries;
            p.Short(0x300).Short(static_cast<int>(pal.size())).Bytes(pal.data(), pal.size() * sizeof(PALETTEENTRY));
            function = META_CREATEPALETTE;
            break;
        }
        // Leaves before Add, so a refused kind writes no record and uses up no number.
        default: return -1;
    }
    Add(function, p);
    int slot = slotCount_++;
    slots_[object] = slot;
    return slot;
}

// Each call appends an end record, so call it once, when recording closes. With nothing recorded
// the result is 9 + 3 = 12 words, or 24 bytes, and the largest record is 3 words.
std::vector<uint8_t> Recorder::Finish() {
    Add(kMetaEof, {});
    std::vector<uint8_t> out(kMetaHeaderBytes + words_.size() * 2);
    uint32_t total = static_cast<uint32_t>(kMetaHeaderWords + words_.size());
    uint8_t* h = out.data();
    auto put16 = [](uint8_t* p, uint32_t v) { byte_order::Put16(p, uint16_t(v)); };
    put16(h, 1);  // in memory
    put16(h + 2, kMetaHeaderWords);
    put16(h + 4, 0x300);
    put16(h + 6, total & 0xFFFF);
    put16(h + 8, total >> 16);
    put16(h + 10, static_cast<uint32_t>(slotCount_));
    put16(h + 12, largest_ & 0xFFFF);
    put16(h + 14, largest_ >> 16);
    put16(h + 16, 0);
    for (size_t i = 0; i < words_.size(); ++i) put16(h + kMetaHeaderBytes + 2 * i, words_[i]);
    return out;
}

size_t CheckMetafile(const uint8_t* data, size_t size) {
    if (!data || size < kMetaHeaderBytes) return 0;
    uint16_t type = Get16(data), headerWords = Get16(data + 2), version = Get16(data + 4);
    // Widened before doubling, so a huge word count cannot wrap round and pass the checks below.
    uint64_t total = uint64_t(Get32(data + 6)) * 2;
    if ((type != 1 && type != 2) || headerWords != kMetaHeaderWords || (version != 0x100 && version != 0x300)) return 0;
    // A size larger than the block means bytes are missing.
    if (total > size || total < kMetaHeaderBytes) return 0;
    size_t at = kMetaHeaderBytes;
    while (at < total) {
        if (total - at < kRecordHeaderBytes) return 0;
        uint64_t record = uint64_t(Get32(data + at)) * 2;
        // A record shorter than its own header is refused; a size of 0 would otherwise keep the
        // loop on the same spot.
        if (record < kRecordHeaderBytes || record > total - at) return 0;
        uint16_t function = Get16(data + at + 4);
        at += static_cast<size_t>(record);
        if (function == kMetaEof) return at;
    }
    // Records that fill the stated length exactly are accepted without an end record.
    return static_cast<size_t>(total);
}

}  // namespace platform::gdi

using namespace platform::gdi;

HDC CreateMetaFileA(const char* name) {
    if (name) return Fail<HDC>(nullptr, ERROR_NOT_SUPPORTED);
    HDC h = NewDc(Dc::Role::Metafile);
    Dc::From(h)->recorder = std::make_unique<Recorder>();
    return h;
}

HMETAFILE CloseMetaFile(HDC handle) {
    Dc* dc = Dc::From(handle);
    if (!dc) return nullptr;
    if (!dc->recorder) return Fail<HMETAFILE>(nullptr);
    auto m = std::make_shared<MetafileObject>();
    // Must come before the context is deleted, because the recorder belongs to it.
    m->bytes = dc->recorder->Finish();
    DeleteOwnedDc(handle);
    return static_cast<HMETAFILE>(AddObject(std::move(m)));
}

BOOL DeleteMetaFile(HMETAFILE metafile) {
    if (!Find<MetafileObject>(metafile, OBJ_METAFILE)) return Fail(FALSE);
    RemoveObject(metafile);
    return TRUE;
}

// Copies only the checked length, so bytes after the end record are dropped.
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data) {
    size_t length = CheckMetafile(data, size);
    if (!length) return Fail<HMETAFILE>(nullptr, ERROR_INVALID_DATA);
    auto m = std::make_shared<MetafileObject>();
    m->bytes.assign(data, data + length);
    return static_cast<HMETAFILE>(AddObject(std::move(m)));
}

UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, void* data) {
    auto m = Find<MetafileObject>(metafile, OBJ_METAFILE);
    if (!m) return Fail(0u);
    UINT n = static_cast<UINT>(m->bytes.size());
    // A null buffer asks for the size needed; a buffer that is too small gets nothing copied.
    if (!data) return n;
    if (size < n) return Fail(0u, ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(data, m->bytes.data(), n);
    return n;
}

BOOL PlayMetaFile(HDC handle, HMETAFILE metafile) {
    Dc* dc = Dc::From(handle);
    if (!dc) return FALSE;
    auto m = Find<MetafileObject>(metafile, OBJ_METAFILE);
    if (!m) return Fail(FALSE);
    int depth = SaveDC(handle);
    std::vector<HGDIOBJ> made;
    PlayRecords(*dc, m->bytes.data(), m->bytes.size(), made);
    // The records may have saved states of their own.
    if (depth > 0 && static_cast<int>(dc->saved.size()) >= depth) RestoreDC(handle, depth);
    // Runs after the restore, which puts back the caller's own objects in place of those the
    // records selected.
    for (HGDIOBJ object : made) DeleteObject(object);
    return TRUE;
}

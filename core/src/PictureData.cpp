// PictureData: one picture of a document shared by the screen objects that show it, kept as metafile, bits or
// screen bitmap, whichever is cheapest at the moment.
#include "core/PictureData.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/VirtualText.h"
#include "platform/paint.h"

namespace {


// Holds a picture in one of three forms: state 0 is metafile bytes, kept in memory or in a
// VirtualText when large; state 1 is a metafile handle; state 2 is a bitmap selected into a memory
// device context. SetState repeats Step until the wanted form is reached, and each step drops the
// form it came from. Storing and copying go through state 0, while drawing uses state 1 or 2. DIB
// input is checked, then recorded as a metafile so that it enters by the same path.
HBITMAP ScreenBitmap(int width, int height) {
    HDC screen = GetDC(nullptr);
    HBITMAP b = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    return b;
}

// Walks the records of metafile bytes; f(function, params, paramBytes).
template <class F>
void ForEachRecord(const std::vector<uint8_t>& mf, F f) {
    if (mf.size() < 18) return;
    // Metafile sizes count 16-bit words, hence the doubling: a header size of 9 puts the first
    // record at byte 18.
    size_t at = static_cast<size_t>(byte_order::Get16(&mf[2])) * 2;
    while (at + 6 <= mf.size()) {
        size_t bytes = static_cast<size_t>(byte_order::Get32(&mf[at])) * 2;
        uint16_t function = byte_order::Get16(&mf[at + 4]);
        // A record has at least a 4-byte size and a 2-byte function. The lower bound also
        // guarantees progress, and function 0 marks the end.
        if (bytes < 6 || bytes > mf.size() - at || function == 0) return;
        f(function, &mf[at + 6], bytes - 6);
        at += bytes;
    }
}

// The DIB header of a META_STRETCHDIB record (after its 22 bytes of
// arguments), or null when the record is too short.
const uint8_t* StretchDibHeader(const uint8_t* params, size_t n) {
    // The 22 bytes are a 4-byte raster operation, a 2-byte colour usage and eight 16-bit
    // coordinates. A header size below 40 also gives null, so callers can read the 40-byte layout.
    return n >= 22 + 40 && byte_order::Get32(params + 22) >= 40 ? params + 22 : nullptr;
}

}  // namespace

PictureData::PictureData() = default;

PictureData::PictureData(int width_, int height_)
    : state(2), width(static_cast<uint16_t>(width_)), height(static_cast<uint16_t>(height_)) {
    bitmap = ScreenBitmap(width, height);
    memoryDc = CreateCompatibleDC(nullptr);
    // The previous bitmap is kept because ours must be selected out again before it can be
    // deleted.
    oldBitmap = SelectObject(memoryDc, bitmap);
    PatBlt(memoryDc, 0, 0, width, height, WHITENESS);
}

PictureData::PictureData(PictureData& source) : width(source.width), height(source.height), extra(source.extra) {
    // Only state 0 has bytes to copy, so copying converts the source as well, which is why it
    // isn't const.
    source.SetState(0);
    std::vector<uint8_t> bits = source.Bits();
    SetBits(bits.data(), static_cast<uint32_t>(bits.size()));
}

PictureData::~PictureData() {
    if (metafile) DeleteMetaFile(metafile);
    if (memoryDc) {
        SelectObject(memoryDc, oldBitmap);
        DeleteDC(memoryDc);
    }
    if (bitmap) DeleteObject(bitmap);
}

void PictureData::Release() {
    // The last release destroys the object, so a caller mustn't touch it after giving up its
    // reference.
    if (--refCount == 0) delete this;
}

void PictureData::SetBits(const uint8_t* data, uint32_t count) {
    // The old bytes go first, so data must not point into this object's own memory.
    DropBits();
    size = count;
    inMemory = count <= kMemoryLimit;
    try {
        if (inMemory) {
            memory.assign(data, data + count);
        } else {
            paged = std::make_unique<VirtualText>();
            paged->Write(data, count);
        }
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
}

std::vector<uint8_t> PictureData::Bits() {
    // Once Step has dropped the bytes, both stores are empty and so is the result; callers switch
    // to state 0 first.
    if (inMemory || !paged) return memory;
    std::vector<uint8_t> out(paged->Size());
    paged->Seek(0);
    paged->Read(out.data(), static_cast<uint32_t>(out.size()), MustFill::Yes);
    return out;
}

void PictureData::DropBits() {
    memory.clear();
    memory.shrink_to_fit();
    paged.reset();
}

void PictureData::Read(Stream& stream) {
    DropBits();
    // The length isn't in the stream: size must be set before the call.
    inMemory = size <= kMemoryLimit;
    if (inMemory) {
        memory.resize(size);
        stream.Read(memory.data(), size, MustFill::Yes);
        return;
    }
    paged = std::make_unique<VirtualText>();
    // Large pictures pass through one small buffer, so they are never held whole in memory here.
    uint8_t page[kMemoryLimit];
    for (uint32_t left = size; left;) {
        uint32_t n = std::min(left, kMemoryLimit);
        stream.Read(page, n, MustFill::Yes);
        paged->Write(page, n);
        left -= n;
    }
}

void PictureData::Write(Stream& stream) {
    SetState(0);
    std::vector<uint8_t> bits = Bits();
    // Only the bytes are written, with no length before them.
    if (!bits.empty()) stream.Write(bits.data(), static_cast<uint32_t>(bits.size()));
}

void PictureData::LoadBits(Stream& stream, int width_, int height_) {
    uint32_t position = stream.Tell(), length = stream.Size();
    // Takes everything from the current position to the end of the stream; a position at or past
    // the end gives an empty picture.
    std::vector<uint8_t> bits(length > position ? length - position : 0);
    if (!bits.empty()) stream.Read(bits.data(), static_cast<uint32_t>(bits.size()), MustFill::Yes);
    SetBits(bits.data(), static_cast<uint32_t>(bits.size()));
    width = static_cast<uint16_t>(width_);
    height = static_cast<uint16_t>(height_);
}

// The first call only asks for the size. The handle stays the caller's to delete, and state isn't
// changed here.
void PictureData::SetMetafile(HMETAFILE mf) {
    UINT n = GetMetaFileBitsEx(mf, 0, nullptr);
    std::vector<uint8_t> bits(n);
    if (n) GetMetaFileBitsEx(mf, n, bits.data());
    SetBits(bits.data(), n);
}

// Checks sizes and formats before allocating, then rebuilds the DIB with a 40-byte header and
// 4-byte colour entries. The second argument of each kErrInternal tells which check failed.
void PictureData::ReadDIB(Stream& stream, uint32_t end) {
    uint32_t start = stream.Tell();
    if (end < start || end - start < 4) ThrowError(kErrInternal, 1);
    uint64_t avail = end - start;
    uint8_t raw[40] = {};
    stream.Read(raw, 4, MustFill::Yes);
    uint32_t headerSize = byte_order::Get32(raw);
    if (headerSize != 12 && (headerSize < 40 || headerSize > avail)) ThrowError(kErrInternal, 2);
    stream.Read(raw + 4, (headerSize == 12 ? 12 : 40) - 4, MustFill::Yes);
    BITMAPINFOHEADER h{};
    size_t entrySize = 4;
    if (headerSize == 12) {
        // A core header: 16-bit fields and 3-byte colour entries.
        h.biWidth = byte_order::Get16(raw + 4);
        h.biHeight = byte_order::Get16(raw + 6);
        h.biPlanes = byte_order::Get16(raw + 8);
        h.biBitCount = byte_order::Get16(raw + 10);
        h.biCompression = BI_RGB;
        entrySize = 3;
    } else {
        std::memcpy(&h, raw, 40);
        // Longer headers have their extra fields skipped, which puts the stream at the colour
        // table.
        if (headerSize > 40) stream.Seek(start + headerSize);
    }
    h.biSize = 40;
    int bpp = h.biBitCount;
    // A negative height marks a top-down image. It is negated in 64 bits because the lowest 32-bit
    // value has no positive counterpart.
    long long absHeight = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    bool rle = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
    // The upper limit is 0xFFFF because width and height are kept in 16 bits.
    if (h.biWidth <= 0 || h.biWidth > 0xFFFF || absHeight == 0 || absHeight > 0xFFFF) ThrowError(kErrInternal, 3);
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) ThrowError(kErrInternal, 4);
    if (h.biCompression > BI_BITFIELDS || (h.biCompression == BI_RLE8 && bpp != 8) ||
        (h.biCompression == BI_RLE4 && bpp != 4) || (rle && h.biHeight < 0))
        ThrowError(kErrInternal, 4);
    // A count of 0 means a full palette up to 8 bits per pixel, so 256 entries at 8 bits, and none
    // above that.
    uint64_t entries = h.biClrUsed ? h.biClrUsed : bpp <= 8 ? (1u << bpp) : 0;
    if (bpp <= 8 && entries > (1u << bpp)) entries = 1u << bpp;
    uint64_t masks = h.biCompression == BI_BITFIELDS ? 12 : 0;
    uint64_t tableBytes = entries * entrySize + masks;
    uint64_t used = (headerSize == 12 ? 12 : headerSize);
    if (tableBytes > avail - used) ThrowError(kErrInternal, 5);
    uint64_t bitsBytes = avail - used - tableBytes;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits make (240 + 31) / 32 * 4 = 32 bytes.
    uint64_t stride = (static_cast<uint64_t>(h.biWidth) * bpp + 31) / 32 * 4;
    // The length of run-length data can't be worked out from the dimensions, so the header's own
    // figure is used.
    uint64_t need = rle ? std::max<uint64_t>(h.biSizeImage, 2) : stride * static_cast<uint64_t>(absHeight);
    if (need > bitsBytes) ThrowError(kErrInternal, 6);
    h.biClrUsed = static_cast<DWORD>(entries);
    if (!rle) h.biSizeImage = static_cast<DWORD>(need);
    std::vector<uint8_t> block;
    try {
        block.assign(40 + entries * 4 + masks + need, 0);
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
    std::memcpy(block.data(), &h, 40);
    for (uint64_t i = 0; i < entries; ++i) {
        uint8_t e[4] = {};
        stream.Read(e, static_cast<uint32_t>(entrySize), MustFill::Yes);
        // 3-byte core entries are widened to 4 bytes with a zero last byte.
        e[3] = 0;
        std::memcpy(&block[40 + i * 4], e, 4);
    }
    if (masks) stream.Read(&block[40 + entries * 4], 12, MustFill::Yes);
    uint8_t* bits = &block[40 + entries * 4 + masks];
    stream.Read(bits, static_cast<uint32_t>(need), MustFill::Yes);
    // Leaves the stream at end even when unused bytes follow the pixels.
    stream.Seek(end);

    int w = static_cast<int>(h.biWidth), ht = static_cast<int>(absHeight);
    HDC rec = CreateMetaFileA(nullptr);
    SetWindowOrgEx(rec, 0, 0, nullptr);
    SetWindowExtEx(rec, w, ht, nullptr);
    SetStretchBltMode(rec, COLORONCOLOR);
    StretchDIBits(rec, 0, 0, w, ht, 0, 0, w, ht, bits, reinterpret_cast<BITMAPINFO*>(block.data()), DIB_RGB_COLORS,
                  SRCCOPY);
    HMETAFILE mf = CloseMetaFile(rec);
    if (!mf) ThrowError(kErrInternal, 7);
    // Only now does the object change.
    SetState(0);
    SetMetafile(mf);
    DeleteMetaFile(mf);
    width = static_cast<uint16_t>(w);
    height = static_cast<uint16_t>(ht);
    // Clearing both makes ScanRecords read the colours of the new picture.
    colours.clear();
    scanned = 0;
}

HMETAFILE PictureData::ToMetafile() {
    SetState(0);
    std::vector<uint8_t> bits = Bits();
    // The caller owns the returned handle; the object keeps its bytes and stays in state 0.
    return SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
}

// Moves one state at a time. Target matters only in state 1, the middle one: 0 goes back to bytes,
// anything else goes on to the bitmap.
void PictureData::Step(int target) {
    switch (state) {
        case 0: {
            std::vector<uint8_t> bits = Bits();
            metafile = SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
            if (!metafile) ThrowError(kErrInternal, 8);
            // The bytes are dropped only once the handle exists, so a failure leaves state 0
            // intact.
            DropBits();
            state = 1;
            return;
        }
        case 1:
            if (target == 0) {
                bool wasPaged = !inMemory;
                SetMetafile(metafile);
                (void)wasPaged;
                DeleteMetaFile(metafile);
                metafile = nullptr;
                state = 0;
                return;
            }
            // This is the last chance to read the colours, because the metafile and its records
            // are gone in state 2.
            ScanRecords();
            bitmap = ScreenBitmap(width, height);
            memoryDc = CreateCompatibleDC(nullptr);
            oldBitmap = SelectObject(memoryDc, bitmap);
            PatBlt(memoryDc, 0, 0, width, height, WHITENESS);
            // Anisotropic mapping stretches the window extents recorded in the metafile over the
            // whole bitmap. MM_TEXT is restored afterwards so that later blits from this context
            // count in pixels.
            SetMapMode(memoryDc, MM_ANISOTROPIC);
            SetViewportOrgEx(memoryDc, 0, 0, nullptr);
            SetViewportExtEx(memoryDc, width, height, nullptr);
            PlayMetaFile(memoryDc, metafile);
            SetMapMode(memoryDc, MM_TEXT);
            DeleteMetaFile(metafile);
            metafile = nullptr;
            state = 2;
            return;
        default: {
            HDC rec = CreateMetaFileA(nullptr);
            SetMapMode(rec, MM_ANISOTROPIC);
            SetWindowOrgEx(rec, 0, 0, nullptr);
            SetWindowExtEx(rec, width, height, nullptr);
            SetStretchBltMode(rec, COLORONCOLOR);
            StretchBlt(rec, 0, 0, width, height, memoryDc, 0, 0, width, height, SRCCOPY);
            metafile = CloseMetaFile(rec);
            // The bitmap can be deleted only after it is selected out of the context.
            SelectObject(memoryDc, oldBitmap);
            DeleteDC(memoryDc);
            DeleteObject(bitmap);
            memoryDc = nullptr;
            bitmap = nullptr;
            oldBitmap = nullptr;
            state = 1;
            return;
        }
    }
}

void PictureData::SetState(int target) {
    // Without bits there is nothing to make a metafile of.
    while (state != target) {
        // This also ends the loop for an empty picture, which stays in state 0. Otherwise going
        // from 2 to 0 takes two steps, through 1.
        if (state == 0 && size == 0) return;
        Step(target);
    }
}

void PictureData::Play(HDC dc, int w, int h) {
    if (state == 0) SetState(1);
    if (state == 2) {
        StretchBlt(dc, 0, 0, w, h, memoryDc, 0, 0, width, height, SRCCOPY);
        return;
    }
    // Still null when an empty picture couldn't leave state 0; nothing is drawn then.
    if (!metafile) return;
    // Playing changes the mapping mode and whatever else the records set, so the caller's context
    // is saved and restored.
    int saved = SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportExtEx(dc, w, h, nullptr);
    PlayMetaFile(dc, metafile);
    RestoreDC(dc, saved);
}

void PictureData::DrawUnscaled(HDC dc) {
    if (state == 2)
        BitBlt(dc, 0, 0, width, height, memoryDc, 0, 0, SRCCOPY);
    else
        Play(dc, width, height);
}

std::vector<uint8_t> PictureData::MetafileBytes() {
    if (state == 0) return Bits();
    // State 2 gives an empty result rather than a conversion, so asking for the bytes never
    // changes the form held.
    if (state != 1 || !metafile) return {};
    std::vector<uint8_t> mf(GetMetaFileBitsEx(metafile, 0, nullptr));
    if (!mf.empty()) GetMetaFileBitsEx(metafile, static_cast<UINT>(mf.size()), mf.data());
    return mf;
}

int PictureData::ColorBits() {
    if (state == 2) return 8;
    int bits = 0;
    ForEachRecord(MetafileBytes(), [&](uint16_t function, const uint8_t* p, size_t n) {
        if (function != META_STRETCHDIB) return;
        // Offset 14 is the bit count. If there are several DIB records the last one wins, and
        // without any the result is 0.
        if (const uint8_t* header = StretchDibHeader(p, n)) bits = byte_order::Get16(header + 14);
    });
    return bits;
}

void PictureData::ScanRecords() {
    if (scanned || state == 2) return;
    scanned = 1;
    ForEachRecord(MetafileBytes(), [&](uint16_t function, const uint8_t* p, size_t n) {
        if (function != META_STRETCHDIB) return;
        const uint8_t* header = StretchDibHeader(p, n);
        if (!header) return;
        uint32_t headerSize = byte_order::Get32(header);
        int bpp = byte_order::Get16(header + 14);
        uint32_t used = byte_order::Get32(header + 32);
        uint64_t entries = used ? used : bpp <= 8 ? (1u << bpp) : 0;
        // Can't wrap, because StretchDibHeader accepted only records of at least 62 bytes.
        size_t room = n - 22;
        // Dividing the room by 4 instead of multiplying the count keeps a huge entry count from
        // passing the test.
        if (headerSize > room || entries > (room - headerSize) / 4) return;
        // Each DIB record with a fitting table replaces the colours of the one before.
        colours.clear();
        for (uint64_t i = 0; i < entries; ++i) {
            const uint8_t* e = header + headerSize + i * 4;  // blue, green, red, 0
            // Red goes to the low byte: the entry 0, 128, 255 becomes 0x000080FF.
            colours.push_back(static_cast<uint32_t>(e[2]) | e[1] << 8 | e[0] << 16);
        }
    });
}

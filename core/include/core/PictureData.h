// The contents of one picture of a document, shared by reference counting
// among the screen objects that show it. Documents store pictures as
// metafiles; the object keeps whichever form is cheapest for the moment:
//
//   state 0  the stored metafile bits: in memory up to 4096 bytes, in paged
//            memory of the page pool above
//   state 1  a live metafile, for playing
//   state 2  a memory bitmap with the picture rendered (fast to redraw)
//
// SetState walks one step at a time: 0->1 makes the metafile from the bits
// and drops them; 1->0 takes the bits back; 1->2 renders into a white
// bitmap of width x height and drops the metafile; 2->1 records a new
// metafile holding one StretchBlt of the bitmap. So a rendered picture goes
// back to stored bits through a new metafile.
//
// DIB files are taken in by wrapping them in a metafile (ReadDIB). Their
// headers come from outside and are checked against the bytes there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/metafiles.h"

class Stream;
class VirtualText;

class PictureData {
public:
    static constexpr uint32_t kMemoryLimit = 4096;

    PictureData();
    // A white display-compatible bitmap (state 2).
    PictureData(int width, int height);
    // A copy of the source's stored bits (the source goes to state 0); the
    // colour entries are not copied.
    explicit PictureData(PictureData& source);
    PictureData& operator=(const PictureData&) = delete;

    void AddRef() { ++refCount; }
    // Deletes the object when the count reaches 0.
    void Release();

    // Reads size bytes (set beforehand) as the stored bits. Errors: the
    // stream's, 652.
    void Read(Stream& stream);
    // State 0 first, then writes the stored bits.
    void Write(Stream& stream);
    // The rest of the stream becomes the stored bits.
    void LoadBits(Stream& stream, int width, int height);
    // The metafile's bits become the stored bits; the caller keeps it.
    void SetMetafile(HMETAFILE metafile);
    // A DIB (40- or 12-byte header, colour table, rows) from the stream up
    // to end, recorded as a StretchDIBits metafile. A header, table or rows
    // that do not fit raise Error 600 and leave the object as it was.
    void ReadDIB(Stream& stream, uint32_t end);
    // A new metafile of the stored bits; the caller owns it.
    HMETAFILE ToMetafile();
    // Draws scaled to width x height at the context's origin / at the
    // picture's own size.
    void Play(HDC dc, int width, int height);
    void DrawUnscaled(HDC dc);
    // 8 in state 2; else the bit count of the last stretched DIB record, 0
    // when there is none.
    int ColorBits();
    // Once, not in state 2: the colour table of the last stretched DIB
    // record becomes the colour entries.
    void ScanRecords();
    void SetState(int target);

    int refCount = 1;
    int state = 0;
    uint16_t width = 0, height = 0;
    uint16_t extra = 0;
    uint32_t size = 0;                    // bytes of the stored bits
    int inMemory = 1;                     // the bits are in memory (<= 4096)
    std::unique_ptr<VirtualText> paged;   // bits above 4096 bytes
    std::vector<uint8_t> memory;          // bits up to 4096 bytes
    HBITMAP bitmap = nullptr;             // state 2
    HMETAFILE metafile = nullptr;         // state 1
    HDC memoryDc = nullptr;               // state 2, holding bitmap
    HGDIOBJ oldBitmap = nullptr;
    std::vector<uint32_t> colours;        // {red, green, blue, 0} entries
    int scanned = 0;

    // Replaces the stored bits (state 0) with count bytes of data.
    void SetBits(const uint8_t* data, uint32_t count);

private:
    ~PictureData();
    std::vector<uint8_t> Bits();
    void DropBits();
    std::vector<uint8_t> MetafileBytes();
    void Step(int target);
};

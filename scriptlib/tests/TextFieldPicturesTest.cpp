// Pictures a text field takes from a stream's bytes: bitmap files, packed
// bitmaps, clipboard bitmaps and metafiles, and bytes that hold none.
#include <gtest/gtest.h>

#include <cstring>

#include "ScriptDocumentFixture.h"
#include "core/ByteOrder.h"
#include "platform/gdi.h"
#include "platform/metafiles.h"
#include "platform/paint.h"
#include "script/StreamObj.h"

namespace {

using namespace scriptdoc;

// TestBytes(i): a "VirtualText" holding gBytes[i].
std::vector<std::vector<uint8_t>> gBytes;
// The script picks a byte array by its index in gBytes. The index is read in an inner scope, so
// args is gone before the result is pushed. A negative or too large index makes at() throw.
void TestBytes(Executor& ex) {
    size_t index;
    {
        NativeArgs args(ex);
        index = size_t(args.GetInt(0));
    }
    PushBytes(ex, gBytes.at(index).data(), gBytes.at(index).size());
}
FuncGlobal bytesGlobal("TestBytes", TestBytes);

// Appends the low byte first, so 0x1234 becomes 34 12, and bits above the sixteenth are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// The low half goes first, which keeps the whole value little-endian.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A packed 24-bit bitmap of width x height (rows padded to 4 bytes).
std::vector<uint8_t> Dib(int32_t width, int32_t height) {
    std::vector<uint8_t> out;
    Put32(out, 40);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, 24);
    // Six zero fields complete the header: 4 + 4 + 4 + 2 + 2 + 24 = 40 bytes, the size written in
    // its first field. 24-bit pixels need no palette, so the rows follow directly.
    for (int i = 0; i < 6; ++i) Put32(out, 0);
    // A row of 7 pixels takes 21 bytes and is padded to 24, so 7 x 5 needs 120 bytes; 3 pixels
    // take 9, padded to 12. All pixel bytes are equal, so the order of the rows does not matter.
    out.resize(out.size() + size_t((width * 3 + 3) / 4 * 4 * height), 0x80);
    return out;
}

// The same as a bitmap file.
std::vector<uint8_t> BitmapFile(int32_t width, int32_t height) {
    const std::vector<uint8_t> dib = Dib(width, height);
    std::vector<uint8_t> out{'B', 'M'};
    // The file header is 2 + 4 + 4 + 4 = 14 bytes. For 7 x 5 the total is 14 + 40 + 120 = 174.
    Put32(out, uint32_t(14 + dib.size()));
    Put32(out, 0);
    // Offset of the pixels from the start of the file: both headers, 54 bytes.
    Put32(out, 14 + 40);
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

// A description {type, width, height, row bytes, planes, bits} and rows.
std::vector<uint8_t> ClipBitmap(int32_t width, int32_t height, size_t rows) {
    std::vector<uint8_t> out;
    Put32(out, 0);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put32(out, uint32_t(width * 4));
    Put16(out, 1);
    Put16(out, 32);
    // The rows present are counted apart from the height in the description, so a caller can
    // promise more than it delivers: 4 x 3 with two rows holds 32 of the 48 bytes.
    out.resize(out.size() + size_t(width) * 4 * rows, 0x40);
    return out;
}

// A small recorded metafile, after a placeable header of the extents in
// twips when given.
std::vector<uint8_t> Metafile(int16_t right, int16_t bottom, bool placeable) {
    // A null name records the metafile in memory, so no file is left behind.
    HDC dc = CreateMetaFileA(nullptr);
    Rectangle(dc, 0, 0, 10, 10);
    HMETAFILE metafile = CloseMetaFile(dc);
    // The call without a buffer returns the size needed, and the second call copies the bits. The
    // handle can then be deleted because the vector has its own copy.
    std::vector<uint8_t> bits(GetMetaFileBitsEx(metafile, 0, nullptr));
    GetMetaFileBitsEx(metafile, UINT(bits.size()), bits.data());
    DeleteMetaFile(metafile);
    std::vector<uint8_t> out;
    if (placeable) {
        Put32(out, 0x9AC6CDD7);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, uint16_t(right));
        Put16(out, uint16_t(bottom));
        // Units per inch for the extents above: 1440 x 720 describes one inch by half an inch.
        Put16(out, 1440);
        Put32(out, 0);
        Put16(out, 0);
    }
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

class TextFieldPicturesTest : public ScriptDocumentTest {};

TEST_F(TextFieldPicturesTest, PicturesFromBytesAndBytesThatHoldNone) {
    OpenDocs();
    std::unique_ptr<Doc> doc = NewDoc("pictures");
    AddParagraph(*doc, kBody, "text");
    const std::string open = "d = new Document(" + N(Store(*doc)) + "); t = d.Attr(8); ";
    HDC screen = GetDC(nullptr);
    // The expected metafile size depends on the screen, so it is computed from its resolution. At
    // 96 dots per inch, case 4 must give 96 x 48.
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    std::vector<uint8_t> longMetafile = Metafile(1440, 720, false);
    // Offset 6 follows three 16-bit header fields and holds the metafile's size in words. Storing
    // the byte count there claims more data than the array has, and no picture may come of it.
    byte_order::Put32(longMetafile.data() + 6, uint32_t(longMetafile.size()));  // twice the words there are
    // The handle is an arbitrary number that no call here returned, so the record has plausible
    // extents but no metafile behind it.
    METAFILEPICT unknown{8, 100, 100, reinterpret_cast<HMETAFILE>(uintptr_t(0x7777))};
    std::vector<uint8_t> unknownRecord(sizeof unknown);
    std::memcpy(unknownRecord.data(), &unknown, sizeof unknown);
    // Scripts select these arrays through k, so their order must match the numbers in the case
    // table.
    gBytes = {
        BitmapFile(7, 5),                    // 0
        Dib(3, 9),                           // 1
        ClipBitmap(4, 3, 3),                 // 2
        ClipBitmap(4, 3, 2),                 // 3: rows missing
        Metafile(1440, 720, true),           // 4: an inch by half an inch
        Metafile(0, 720, true),              // 5: no width
        longMetafile,                        // 6
        unknownRecord,                       // 7
        {'B', 'X', 0, 0},                    // 8
        {},                                  // 9
        Metafile(0, 0, false),               // 10: no header: 100 x 100
    };
    // The new part is looked for at t[1], after the single paragraph. FromStream returns False
    // whether or not a picture was made, so the presence of t[1] tells the two outcomes apart.
    const std::string size = "r = t.FromStream(TestBytes(k), f, 1); p = t[1]; return r + ' ' + (p == undefined ? 'none' : "
                             "p.Type + ' ' + p.Image.Width + ' ' + p.Image.Height);";
    const struct {
        int bytes;
        const char* format;
        std::string expected;
    } cases[] = {
        {0, "BITMAP", "False 2 7 5"},
        {0, "FILE_BITMAP", "False 2 7 5"},
        {1, "DIB", "False 2 3 9"},
        {2, "CLIP_BITMAP", "False 2 4 3"},
        {3, "CLIP_BITMAP", "False none"},
        {4, "METAFILE", "False 2 " + N(uint32_t(dpi)) + " " + N(uint32_t(dpi / 2))},
        {5, "FILE_METAFILE", "False none"},
        {6, "METAFILE", "False none"},
        {7, "CLIP_METAFILE", "False none"},
        {8, "BITMAP", "False none"},
        {9, "DIB", "False none"},
        {10, "METAFILE", "False 2 100 100"},
        {0, "JPEG", "error 7001"},
    };
    // Array 0 is a good bitmap file, yet the format name "JPEG" raises error 7001: the name is
    // checked as well as the bytes.
    for (const auto& c : cases) {
        const std::string source = open + "k = " + std::to_string(c.bytes) + "; f = '" + c.format + "'; " + size;
        EXPECT_EQ(Text(source), c.expected) << c.bytes << " " << c.format;
    }
    // A call without arguments and a first argument that is no stream raise different errors.
    EXPECT_EQ(Text(open + "t.FromStream();"), "error 7020");
    EXPECT_EQ(Text(open + "t.FromStream(5, 'DIB');"), "error 7002");
    gBytes.clear();
}

}  // namespace

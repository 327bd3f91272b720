// "Picture" drawing on the headless backend and the GIF writer, with the
// files read back by a real decoder when ImageMagick is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "core/PictureData.h"
#include "platform/gdi.h"
#include "script/ImageObj.h"
#include "testsupport/TestFolder.h"
#include "testsupport/XvfbChild.h"

namespace {

using librarytest::SourceRun;

// A stream collecting raw bytes.
class ByteSink : public StreamObj {
public:
    ByteSink() : StreamObj(nullptr) {}
    void WriteRaw(const void* bytes, uint32_t n) override {
        data.append(static_cast<const char*>(bytes), n);
    }
    std::string data;
};

// A script error becomes a test failure that names the source, and -1 goes back so that the
// remaining checks still run.
int32_t IntOf(SourceRun& run, const std::string& source) {
    Val v;
    try {
        v = run.Eval(source);
    } catch (const Error& e) {
        ADD_FAILURE() << source << ": error " << e.Code();
        return -1;
    }
    EXPECT_EQ(v.Tag(), kTagInt) << source;
    return v.Int();
}

// "p" as a fresh 10 x 10 picture, then body; the value of the last line.
std::string P(const std::string& body) {
    // The split is at the last separator: for p.Width = 20; p.Width the head is the assignment,
    // and the return is put before the second p.Width. Without a separator the whole body is
    // returned. The last statement must not itself hold a semicolon followed by a space.
    const size_t last = body.rfind("; ");
    const std::string head = last == std::string::npos ? "" : body.substr(0, last + 2);
    return "var p = new Picture(10, 10);\n" + head + "return " + body.substr(head.size()) + ";";
}

TEST(PictureTest, PixelsColoursAndArguments) {
    SourceRun run;
    EXPECT_EQ(IntOf(run, P("p.getPixel(0, 0)")), 0xFFFFFF);
    // setColor answers the colour it replaces, which for a new picture is white.
    EXPECT_EQ(IntOf(run, P("p.setColor(0xFF0000)")), 0xFFFFFF);
    EXPECT_EQ(IntOf(run, P("p.setColor(0xFF0000); p.setColor(0x123456)")), 0xFF0000);
    EXPECT_EQ(IntOf(run, P("p.setColor(0xFF0000); p.setPixel(0, 0); p.getPixel(0, 0)")), 0xFF0000);
    EXPECT_EQ(IntOf(run, P("p.setPixel(3, 4, 0x0000FF); p.getPixel(3, 4)")), 0x0000FF);
    EXPECT_TRUE(run.Eval(P("p.getPixel(10, 0)")).IsUndefined());
    EXPECT_TRUE(run.Eval(P("p.getPixel(0, -1)")).IsUndefined());
    EXPECT_EQ(IntOf(run, P("p.Width")), 10);
    EXPECT_EQ(run.Text(P("p.Transparent")), "False");
    EXPECT_EQ(run.Text(P("p.Transparent = true; p.Transparent")), "True");
    // Written larger than the bitmap: the size changes, the pixels do not,
    // and pixels past the bitmap read as black.
    EXPECT_EQ(IntOf(run, P("p.Width = 20; p.Width")), 20);
    // 15 lies within the new Width of 20, so the answer is a number and not undefined, although
    // the bitmap has ten columns.
    EXPECT_EQ(IntOf(run, P("p.Width = 20; p.getPixel(15, 0)")), 0);
    EXPECT_EQ(IntOf(run, P("p.drawText(0, 8, 'Abc')")) > 0, true);
    EXPECT_EQ(IntOf(run, P("p.drawText(0, 8, '')")), 0);
    EXPECT_EQ(IntOf(run, P("p.nBits()")), 8);

    // Wrong counts and wrong types of arguments share one code. A number is not accepted for a
    // boolean, as Transparent = 1 and toGIF(1) show.
    const struct {
        const char* source;
        int32_t code;
    } failures[] = {
        {"p.toJPEG()", 7010},
        {"p.drawLine(1, 2, 3)", 7002},
        {"p.drawLine(1, 2, 3, 'x')", 7002},
        {"p.Transparent = 1", 7002},
        {"p.Width = 'a'", 7002},
        {"p.drawPolygon(new Array(1, 2), 5)", 7002},
        {"p.drawPolygon(new Array(1, 'a'), new Array(1, 2))", 7002},
        {"p.toGIF(true, 'x')", 7002},
        {"p.toGIF(1)", 7002},
        {"new Picture(10)", 7002},
    };
    for (const auto& f : failures) EXPECT_EQ(run.Fails(P(f.source)), f.code) << f.source;
}

// The pixels of a picture as a map of '#' (not white) and '.'.
std::string Map(SourceRun& run, const std::string& drawing, int size) {
    // The colour is set to black before the drawing, so that drawn pixels differ from the white
    // ground. A bar ends each row, which makes a row size + 1 characters long.
    std::string source = "var p = new Picture(" + std::to_string(size) + ", " + std::to_string(size) +
                         "); p.setColor(0); " + drawing +
                         "; var s = ''; for (var y = 0; y < p.Height; y++) { for (var x = 0; x < p.Width; x++)"
                         " s += p.getPixel(x, y) == 0xFFFFFF ? '.' : '#'; s += '|'; } return s;";
    return run.Text(source);
}

TEST(PictureTest, ShapesCoverWhatTheyShould) {
    SourceRun run;
    EXPECT_EQ(Map(run, "p.fillRect(1, 2, 3, 2)", 6),
              "......|"
              "......|"
              ".###..|"
              ".###..|"
              "......|"
              "......|");
    // The end point is not drawn, as with GDI lines: from 0 to 4 covers columns 0 to 3.
    EXPECT_EQ(Map(run, "p.drawLine(0, 1, 4, 1)", 5),
              ".....|"
              "####.|"
              ".....|"
              ".....|"
              ".....|");
    // Arrays of 3 and 5 elements: the triangle of the first three pairs.
    const std::string triangle = Map(run, "p.drawPolygon(new Array(1, 6, 1), new Array(1, 1, 6))", 8);
    EXPECT_EQ(triangle, Map(run, "p.drawPolygon(new Array(1, 6, 1), new Array(1, 1, 6, 7, 0))", 8));
    // Just the outline is drawn, and the side from the last point (1, 6) back to (1, 1) is closed.
    EXPECT_EQ(triangle,
              "........|"
              ".######.|"
              ".#...#..|"
              ".#..#...|"
              ".#.#....|"
              ".##.....|"
              ".#......|"
              "........|");
    EXPECT_EQ(Map(run, "p.drawPolygon(new Array(), new Array())", 4), "....|....|....|....|");
}

TEST(PictureTest, ArcRunsFromStartOverTheTopToEnd) {
    SourceRun run;
    // 0 to 90 degrees: the right point, over the top and the left, to the
    // bottom point; the lower right quarter stays empty.
    const std::string map = Map(run, "p.drawArc(10, 10, 16, 16, 0, 90)", 21);
    std::vector<std::string> rows;
    // The map ends in a bar, so the step after the last row puts at on map.size() and ends the
    // loop. Without that bar find would give npos, and npos + 1 is 0, a loop without end.
    for (size_t at = 0; at < map.size(); at = map.find('|', at) + 1) rows.push_back(map.substr(at, 21));
    auto set = [&](int x, int y) { return rows[y][x] == '#'; };
    auto anyIn = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (set(x, y)) return true;
        return false;
    };
    EXPECT_TRUE(anyIn(10, 0, 20, 8)) << map;   // upper right
    EXPECT_TRUE(anyIn(0, 0, 9, 8)) << map;     // upper left
    EXPECT_TRUE(anyIn(0, 12, 9, 20)) << map;   // lower left
    EXPECT_FALSE(anyIn(12, 12, 20, 20)) << map;  // lower right
    // Angles outside 0-359 come back into range: -270 is 90, 720 is 0.
    EXPECT_EQ(map, Map(run, "p.drawArc(10, 10, 16, 16, 720, -270)", 21));
}

// The parts of a GIF file the writer makes.
struct GifParts {
    // Set as the last step of the parser; after an early return it is false and the other fields
    // may be filled in part.
    bool ok = false;
    std::string version;
    int width = 0, height = 0, flags = 0, background = 0;
    bool extension = false;
    int transparentIndex = -1;
    int imageFlags = 0, codeSize = 0;
    size_t largestBlock = 0;
    bool trailer = false;
};

GifParts ParseGif(const std::string& d) {
    GifParts g;
    // at() throws when the position is past the end, so a cut-off file fails the test instead of
    // being read beyond its data.
    auto u8 = [&](size_t at) { return static_cast<uint8_t>(d.at(at)); };
    // Low byte first: a width of 300 is stored as 0x2C 0x01, and 0x2C | 0x01 << 8 is 300.
    auto u16 = [&](size_t at) { return u8(at) | u8(at + 1) << 8; };
    // The least a file can hold: 13 bytes of header and screen, a table of 256 colours with 3
    // bytes each, 10 of image descriptor, then code size, end of data and trailer.
    if (d.size() < 13 + 768 + 10 + 3) return g;
    g.version = d.substr(0, 6);
    g.width = u16(6);
    g.height = u16(8);
    g.flags = u8(10);
    g.background = u8(11);
    // The table is taken to have 256 entries without a look at the flags; GifLayout checks those
    // separately.
    size_t at = 13 + 768;
    if (u8(at) == 0x21) {
        // Accepts just one form of extension: a graphic control block of 4 bytes with the
        // transparency flag alone and no delay. The index is at +6 and the end byte at +7, so it
        // takes 8 bytes.
        if (u8(at + 1) != 0xF9 || u8(at + 2) != 4 || u8(at + 3) != 1 || u16(at + 4) != 0 || u8(at + 7) != 0) return g;
        g.extension = true;
        g.transparentIndex = u8(at + 6);
        at += 8;
    }
    if (u8(at) != 0x2C || u16(at + 1) || u16(at + 3) || u16(at + 5) != g.width || u16(at + 7) != g.height) return g;
    g.imageFlags = u8(at + 9);
    g.codeSize = u8(at + 10);
    at += 11;
    // Each block is a length byte followed by that many bytes; a length of 0 ends the data.
    while (at < d.size() && u8(at) != 0) {
        g.largestBlock = std::max<size_t>(g.largestBlock, u8(at));
        at += 1 + u8(at);
    }
    // The size is compared first, so the two reads do not take place when the walk has gone past
    // the end.
    g.trailer = at + 2 == d.size() && u8(at) == 0 && u8(at + 1) == 0x3B;
    g.ok = true;
    return g;
}

TEST(PictureTest, GifLayout) {
    SourceRun run;
    for (bool transparent : {true, false}) {
        // The run serves both flags and toGIF writes into its output, so the first file must go
        // before the second is made.
        run.output->text.clear();
        const std::string flag = transparent ? "true" : "false";
        EXPECT_EQ(run.Text("var p = new Picture(300, 2); p.setColor(0x33CC00); p.setPixel(0, 0);"
                           "p.setColor(0x0000FF); p.fillRect(1, 0, 299, 2); return p.toGIF(" + flag + ");"),
                  "True");
        const std::string& gif = run.output->text;
        GifParts g = ParseGif(gif);
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(g.version, transparent ? "GIF89a" : "GIF87a");
        EXPECT_EQ(g.width, 300);
        EXPECT_EQ(g.height, 2);
        // 0xE7 has the top bit set for a global table and 7 in its low three bits, which means 2
        // to the power 8 = 256 entries.
        EXPECT_EQ(g.flags, 0xE7);
        EXPECT_EQ(g.extension, transparent);
        if (transparent) {
            EXPECT_EQ(g.transparentIndex, g.background);
        }
        // The background is the entry of pixel (0, 0)'s colour.
        const size_t entry = 13 + 3 * size_t(g.background);
        // The length is given because the last byte is zero and would otherwise end the literal.
        EXPECT_EQ(gif.substr(entry, 3), std::string("\x33\xCC\x00", 3));
        EXPECT_EQ(g.imageFlags, 0);
        EXPECT_EQ(g.codeSize, 8);
        EXPECT_LE(g.largestBlock, 254u);
        EXPECT_TRUE(g.trailer);
    }
    // No stream and no run output: nothing written.
    SourceRun bare;
    bare.output->Release();
    bare.output = nullptr;
    EXPECT_EQ(bare.Text("var p = new Picture(2, 2); return p.toGIF();"), "False");
    bare.output = new librarytest::TextOutput();
}

// Random colours of the 6 x 6 x 6 cube, written to a file and decoded by
// ImageMagick: every pixel must come back as getPixel gives it.
class GifDecodeTest : public ::testing::TestWithParam<bool> {};

TEST_P(GifDecodeTest, ImageMagickReadsEveryPixel) {
    if (!InPath("convert") || !InPath("identify")) GTEST_SKIP() << "ImageMagick is not installed";
    const bool interlaced = GetParam();
    const int size = 200;
    auto* contents = new PictureData(size, size);
    // The fixed seed repeats the same numbers in each run. The order of the three random() calls
    // below is up to the compiler, but the expected colours are read back from the bitmap, so
    // nothing depends on it.
    std::mt19937 random(7);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            SetPixel(contents->memoryDc, x, y,
                     RGB(0x33 * (random() % 6), 0x33 * (random() % 6), 0x33 * (random() % 6)));
    // The picture keeps contents alive after the release that follows. contents is read until the
    // end of the test, so the picture has to be released last.
    auto* picture = new ImageObj(contents);
    contents->Release();
    picture->interlaced = interlaced;
    auto* sink = new ByteSink();
    picture->WriteGif(*sink, true);
    GifParts parts = ParseGif(sink->data);
    ASSERT_TRUE(parts.ok);
    EXPECT_EQ(parts.imageFlags, interlaced ? 0x40 : 0);
    // Random pixels give far more than 4096 strings, so the table restarts.
    EXPECT_GT(sink->data.size(), 40000u);

    TestFolder folder;
    const std::string file = folder.HostPath("p.gif").string();
    // The temporary stream closes at the end of the statement, so the file is complete before
    // identify opens it.
    std::ofstream(file, std::ios::binary) << sink->data;
    sink->Release();
    const std::string raw = folder.HostPath("p.rgba").string();
    ASSERT_EQ(std::system(("identify '" + file + "' > /dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("convert '" + file + "' -depth 8 rgba:'" + raw + "'").c_str()), 0);
    std::ifstream in(raw, std::ios::binary);
    std::string rgba((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Stops the test here, because the loop below reads 4 bytes for each of the 40000 pixels
    // without a check of its own.
    ASSERT_EQ(rgba.size(), size_t(size * size * 4));
    // Every pixel of pixel (0, 0)'s colour is the transparent one.
    const COLORREF c0 = GetPixel(contents->memoryDc, 0, 0);
    int wrong = 0, transparentPixels = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const COLORREF c = GetPixel(contents->memoryDc, x, y);
            const auto* p = reinterpret_cast<const uint8_t*>(rgba.data()) + 4 * (y * size + x);
            const bool clear = p[3] == 0;
            transparentPixels += clear;
            // Transparency must match in both directions; the colour bytes of a clear pixel are
            // not compared.
            if (clear != (c == c0)) ++wrong;
            if (!clear && (p[0] != GetRValue(c) || p[1] != GetGValue(c) || p[2] != GetBValue(c))) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(transparentPixels, 0);
    picture->Release();
}

INSTANTIATE_TEST_SUITE_P(Orders, GifDecodeTest, ::testing::Values(false, true));

}  // namespace

// The PDF text reader: small files written here for the structure and text
// rules, files made by Ghostscript and groff and normalised by qpdf against
// pdftotext's words, and damaged files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "PdfToolsFixture.h"
#include "output/PdfFilters.h"

namespace {

using pdf_test::ReadResult;
using pdf_test::ReadWords;

std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

using pdf_test::Flate;

// LZW of byte codes only, widths as the decoder grows them.
std::string Lzw(const std::string& data) {
    std::string out;
    uint32_t buffer = 0;
    int used = 0;
    auto put = [&](uint32_t code, int width) {
        buffer = (buffer << width) | code;
        used += width;
        while (used >= 8) {
            out += char(buffer >> (used - 8));
            used -= 8;
        }
        buffer &= (1u << used) - 1;
    };
    put(256, 9);
    uint32_t next = 258;
    for (size_t i = 0; i < data.size(); ++i) {
        if (i > 1 && next < 4096) ++next;
        put(uint8_t(data[i]), next < 511 ? 9 : next < 1023 ? 10 : next < 2047 ? 11 : 12);
        if (i == 0) continue;
    }
    if (data.size() > 1 && next < 4096) ++next;
    put(257, next < 511 ? 9 : next < 1023 ? 10 : next < 2047 ? 11 : 12);
    if (used) out += char(buffer << (8 - used));
    return out;
}

using pdf_test::OnePage;
using pdf_test::PdfFile;
using pdf_test::StreamObject;

class PdfTextTest : public testing::Test {
protected:
    ReadResult Read(const std::string& bytes) {
        folder.Write("t.pdf", bytes);
        return ReadWords(folder, "t.pdf");
    }
    std::string Words(const std::string& content) {
        const ReadResult r = Read(OnePage(StreamObject(content)).Bytes());
        EXPECT_EQ(r.result, 0) << content;
        return Join(r.words);
    }
    TestFolder folder;
};

}  // namespace

TEST_F(PdfTextTest, TextOperatorsMakeWords) {
    struct Case {
        const char* content;
        const char* words;
    } cases[] = {
        {"BT (Hello World) Tj ET\n", "HELLO WORLD"},
        {"BT (Hello World)Tj ET", "HELLO WORLD"},
        {"BT [(Wor)-1000(ld)] TJ ET\n", "WOR LD"},
        {"BT [(Wor)-50(ld)] TJ ET\n", "WORLD"},
        {"BT (a\\(b) Tj ET\n", "AB"},
        {"BT (\\101) Tj ET\n", ""},
        {"BT (Hel) Tj 0 -20 Td (lo) Tj ET\n", "HEL LO"},
        {"BT 20 TL (Hel) Tj T* (lo) Tj ET\n", "HEL LO"},
        {"BT (Hel) Tj 1 0 Td (lo) Tj ET\n", "HELLO"},
        {"BT (Hel) Tj 0 -14 TD (lo) Tj T* (x) Tj ET\n", "HEL LO X"},
        {"BT 1 0 0 1 72 720 Tm (Hel) Tj 1 0 0 1 72 700 Tm (lo) Tj ET\n", "HEL LO"},
        {"BT /F1 12 Tf 1 0 0 1 72 720 Tm (art. 7-bis, a/b) Tj ET\n", "ART 7-BIS A/B"},
        {"BT (ab\xC0\xC1" "cd \xEF) Tj ET\n", "AB CD"},
        {"(outside) Tj BT (in) Tj ET (after) Tj\n", "IN"},
        {"BT 12.5 Tc (ab) Tj ET\n", "A B"},
        {"BT 0 Tz 5 Tc (ab) Tj ET\n", "AB"},
    };
    for (const Case& c : cases) EXPECT_EQ(Words(c.content), c.words) << c.content;

    // Words are numbered from 1 and upper-cased; a word stops at 999 bytes.
    const ReadResult r = Read(OnePage(StreamObject("BT (one Two ) Tj (" + std::string(1500, 'q') + ") Tj ET\n")).Bytes());
    ASSERT_EQ(r.words.size(), 4u);
    EXPECT_EQ(r.numbers, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(r.words[1], "TWO");
    EXPECT_EQ(r.words[2], std::string(999, 'Q'));
    EXPECT_EQ(r.words[3], std::string(501, 'Q'));
}

TEST_F(PdfTextTest, StructureOfTheFile) {
    {
        // A file of 400 bytes or less is searched from its start.
        const std::string small = PdfFile{{"<</Pages 2 0 R>>", "<</Type /Pages/Kids[3 0 R]>>",
                                           "<</Type /Page/Contents 4 0 R>>", StreamObject("BT (Hello World) Tj ET")},
                                          ""}
                                      .Bytes();
        ASSERT_LE(small.size(), 400u);
        const ReadResult r = Read(small);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(Join(r.words), "HELLO WORLD");
    }
    {
        // Compressed streams, "/Length 12 0 R", and a filter array skipped.
        PdfFile file{{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R 9 0 R] /Count 4 >>",
                      "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", StreamObject(Flate("BT (Flate text) Tj ET\n"), " /Filter /FlateDecode"),
                      "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>", StreamObject(Lzw("BT (LZW text) Tj ET\n"), " /Filter /LZWDecode"),
                      "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>", StreamObject(Flate("BT (Skipped) Tj ET\n"), " /Filter [/FlateDecode]"),
                      "<< /Type /Page /Parent 2 0 R /Contents 10 0 R >>", "<< /Length 12 0 R >>\nstream\nBT (By reference) Tj ET\nendstream",
                      "null", "22"}, ""};
        const ReadResult r = Read(file.Bytes());
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(Join(r.words), "FLATE TEXT LZW TEXT BY REFERENCE");
    }
    {
        // "/Type/Pages" without a blank is taken for a page (the root's
        // "/Pages" is a node untested).
        PdfFile file{{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 5 0 R /Contents 4 0 R >>", StreamObject("BT (Kid) Tj ET\n"),
                      "<< /Type/Pages /Kids [3 0 R] /Count 1 /Contents 6 0 R >>", StreamObject("BT (Node) Tj ET\n")},
                     ""};
        EXPECT_EQ(Join(Read(file.Bytes()).words), "NODE");
    }
    {
        // A page whose "/Contents" lies beyond 399 bytes fails the file.
        PdfFile file = OnePage(StreamObject("BT (Late) Tj ET\n"));
        file.objects[2] = "<< /Type /Page /Parent 2 0 R /Pad (" + std::string(400, '.') + ") /Contents 4 0 R >>";
        const ReadResult r = Read(file.Bytes());
        EXPECT_EQ(r.result, 1);
        EXPECT_TRUE(r.words.empty());
    }
    // An incremental update: the sections are searched from the /Prev of the
    // last trailer on, and the first that holds the object wins.
    for (bool inBoth : {true, false}) {
        PdfFile base = OnePage(StreamObject("BT (Older) Tj ET\n"));
        if (!inBoth) base.objects.pop_back();
        size_t baseXref = 0;
        std::string bytes = base.Bytes(&baseXref);
        if (!inBoth) {
            // The base table lists objects 0-3 only.
            const size_t count = bytes.find("0 4\n", baseXref);
            ASSERT_NE(count, std::string::npos);
        }
        const size_t object = bytes.size();
        bytes += "4 0 obj\n" + StreamObject("BT (Newer) Tj ET\n") + "\nendobj\n";
        const size_t xref = bytes.size();
        char entry[32];
        snprintf(entry, sizeof entry, "%010zu 00000 n \n", object);
        bytes += "xref\n4 1\n" + std::string(entry) + "trailer\n<< /Size 5 /Root 1 0 R /Prev " +
                 std::to_string(baseXref) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        const ReadResult r = Read(bytes);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(Join(r.words), inBoth ? "OLDER" : "NEWER");
    }
}

TEST_F(PdfTextTest, DamagedFilesEndQuickly) {
    const auto started = std::chrono::steady_clock::now();
    auto endsWithOneOrFileError = [&](const std::string& bytes, const char* what) {
        try {
            EXPECT_EQ(Read(bytes).result, 1) << what;
        } catch (const Error&) {
        }
    };
    PdfFile flate = OnePage(StreamObject(Flate("BT (Hello World) Tj ET\n"), " /Filter /FlateDecode"));
    const std::string whole = flate.Bytes();
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        try {
            const ReadResult r = Read(whole.substr(0, cut));
            EXPECT_TRUE(r.result == 0 || r.result == 1);
        } catch (const Error&) {
        } catch (const UnpackError&) {
        }
    }
    // A length beyond the file ends the reading; it sizes nothing.
    EXPECT_EQ(Read(OnePage("<< /Length 4294967295 >>\nstream\nBT (x) Tj ET\nendstream").Bytes()).result, 1);

    // A cycle in "/Kids".
    PdfFile cycle = OnePage(StreamObject("BT (Once) Tj ET\n"));
    cycle.objects[1] = "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 1 >>";
    const ReadResult cyclic = Read(cycle.Bytes());
    EXPECT_EQ(cyclic.result, 1);
    EXPECT_EQ(Join(cyclic.words), "ONCE");

    // Twenty levels of kids, each shared twice.
    PdfFile shared{{"<< /Type /Catalog /Pages 2 0 R >>"}, ""};
    for (int level = 2; level < 22; ++level)
        shared.objects.push_back("<< /Type /Pages /Kids [" + std::to_string(level + 1) + " 0 R " +
                                 std::to_string(level + 1) + " 0 R] >>");
    shared.objects.push_back("<< /Type /Page /Contents 23 0 R >>");
    shared.objects.push_back(StreamObject("BT (Deep) Tj ET\n"));
    EXPECT_EQ(Read(shared.Bytes()).result, 1);

    // A dynamic block with HDIST 32 using distance symbol 30.
    std::string hdist32 = {0x78, char(0x9C)};
    {
        // Header bits built by hand: BFINAL 1, BTYPE 2, HLIT 257, HDIST 32,
        // HCLEN 19 with every code length four bits, then garbage codes.
        std::vector<int> bits;
        auto put = [&](uint32_t v, int n) {
            for (int i = 0; i < n; ++i) bits.push_back((v >> i) & 1);
        };
        auto code = [&](uint32_t v, int n) {
            for (int i = n - 1; i >= 0; --i) bits.push_back((v >> i) & 1);
        };
        put(1, 1), put(2, 2), put(0, 5), put(31, 5), put(15, 4);
        static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        for (int s : order) put(s < 16 ? 4 : 0, 3);
        // Literals: 'A' 2, 256 2, 257 1; distances: 0 and 30, one bit each.
        for (int s = 0; s < 257; ++s) code(s == 'A' || s == 256 ? 2 : 0, 4);
        for (int s = 0; s < 32; ++s) code(s == 0 || s == 30 ? 1 : 0, 4);
        // 257 is 0, 'A' 10, 256 11; distance 0 is 0, 30 is 1.
        code(2, 2), code(0, 1), code(1, 1), code(3, 2);
        uint8_t byte = 0;
        int used = 0;
        for (int b : bits) {
            byte |= uint8_t(b << used);
            if (++used == 8) {
                hdist32 += char(byte);
                byte = 0;
                used = 0;
            }
        }
        if (used) hdist32 += char(byte);
    }
    endsWithOneOrFileError(OnePage(StreamObject(hdist32, " /Filter /FlateDecode")).Bytes(), "HDIST 32");

    // No trailer, and no root.
    endsWithOneOrFileError(std::string(5000, 'x'), "no trailer");
    endsWithOneOrFileError("%PDF\ntrailer\n<< /Size 1 >>\nstartxref\n0\n%%EOF\n" + std::string(500, ' '), "no root");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

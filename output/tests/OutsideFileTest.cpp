#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/File.h"
#include "output/OutsideFile.h"
#include "testsupport/TestFolder.h"

namespace {

std::string Le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(uint16_t(v)) + Le16(uint16_t(v >> 16)); }

std::string Placeable(uint16_t unitsPerInch) {
    return Le32(0x9AC6CDD7) + Le16(0) + Le16(0) + Le16(0) + Le16(200) + Le16(100) + Le16(unitsPerInch) + Le32(0) +
           Le16(0) + Le16(1) + Le16(9) + std::string(14, '\0');
}

TEST(OutsideFileTest, TypeFromContent) {
    const std::string bitmapBody(40, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t chosen, recognised;
    };
    const std::vector<Case> cases = {
        {"rtf chosen as rtf", "{\\rtf1 x}", kOutsideRtf, kOutsideRtf},
        {"rtf among any", "{\\rtf1 x}", kOutsideAny | kOutsideOem, kOutsideRtf},
        {"own document chosen as rtf", Le32(kOwnDocumentSignature) + Le32(7), kOutsideRtf, kOutsideOwnDocument},
        {"short file chosen as rtf", "{\\rt", kOutsideRtf, kOutsideText},
        {"placeable metafile", Placeable(1440), kOutsideAny, kOutsideMetafile},
        {"placeable metafile of 0 units per inch", Placeable(0), kOutsideAny, kOutsideText},
        {"bare metafile", Le16(1) + Le16(9) + std::string(14, '\0'), kOutsideAny, kOutsideMetafile},
        {"bitmap", "BM" + Le32(54) + std::string(48, '\0'), kOutsideAny, kOutsideBitmap},
        {"bitmap with a wrong size", "BM" + Le32(55) + std::string(48, '\0'), kOutsideAny, kOutsideText},
        {"oem text", "plain", kOutsideAny | kOutsideOem, kOutsideText | kOutsideOem},
        {"empty file", "", kOutsideAny, kOutsideText},
        {"text chosen as text", "{\\rtf1 x}", kOutsideText, kOutsideText},
        {"own document chosen", "anything", kOutsideOwnDocument, kOutsideOwnDocument},
    };
    TestFolder folder;
    for (const Case& c : cases) {
        folder.Write("f.bin", c.bytes);
        File file;
        file.Open(folder.SystemPath("f.bin").c_str(), 1);
        EXPECT_EQ(RecogniseOutsideFile(file, c.chosen), c.recognised) << c.name;
    }
}

}  // namespace

// DataBaseVolume: a new volume reopened with its records and language tables, structure rewrites, the standard
// geometry, header checks, titles, user slots and damaged references.
#include <cstring>

#include "VolumeFixture.h"
#include "core/Crc16.h"
#include "volume/VolumeInternals.h"

using namespace volume_format;

namespace {

using DataBaseVolumeTest = VolumeTest;

TEST_F(DataBaseVolumeTest, NewVolumeReopensWithItsRecordsAndLanguageTables) {
    // The returned volume is dropped at once and so closed, which means that the checks below see
    // what reached the file.
    CreateWithStructure("v.db4", 42);
    auto v = Open();
    EXPECT_EQ(v->Version(), kVersionCurrent);
    EXPECT_EQ(v->SpansGroups(), 1);

    // The language record stays off block 0, which offset 29 could not name.
    const std::vector<WalkedRecord> expected = {{0, 'K', 60}, {1, 'X', 1342}, {12, 'A', 20}};
    // Six key roots of 10 bytes make the 60 of 'K'. The language record takes 1342 + 7 = 1349
    // bytes, or 11 blocks of 128, so it fills blocks 1 to 11 and the structure starts at 12.
    EXPECT_EQ(Walk(*v), expected);
    EXPECT_EQ(v->ReadHeaderLong(kOffKeyRoots), 0u);
    EXPECT_EQ(v->ReadHeaderLong(kOffLanguage), 1u);
    EXPECT_EQ(v->ReadHeaderLong(kOffStructure), 12u);
    EXPECT_EQ(memcmp(v->LanguageBlock(), Tables(42).LanguageBlock(), kLanguageBlockSize), 0);

    // Key roots: the indexed attributes and the volume's own trees, sorted.
    v->LoadKeyRoots(kDetailKeyRootsCheck);
    // The offset points past the record's frame, at the first root: block 0 starts at 2337 and the
    // frame takes 7 bytes.
    EXPECT_EQ(VolumeInternals::KeyRootsOffset(*v), 2337u + kFrameSize);
    ASSERT_EQ(VolumeInternals::KeyRootsCount(*v), 6u);
    std::vector<uint8_t> roots = ReadRecord(*v, 0, 'K');
    const uint16_t names[6][2] = {{3, 9}, {5, 1}, {0xFFFF, 0}, {0xFFFF, 1}, {0xFFFF, 2}, {0xFFFF, 3}};
    // The roots are ordered by area, then by attribute. The volume's own four trees use area
    // 0xFFFF and therefore follow the two indexed attributes.
    for (int i = 0; i < 6; ++i) {
        const uint8_t* e = roots.data() + i * kKeyRootSize;
        EXPECT_EQ(Get16(e + kKeyRootCounter), 7);
        EXPECT_EQ(Get32(e + kKeyRootBlock), 0u);
        EXPECT_EQ(Get16(e + kKeyRootArea), names[i][0]);
        EXPECT_EQ(Get16(e + kKeyRootAttribute), names[i][1]);
    }

    std::vector<uint8_t> structure = ReadRecord(*v, 12, 'A');
    EXPECT_EQ(std::string(structure.begin(), structure.end()), "areas and attributes");
    DataBaseVolumeIO io(v.get(), 12, 'A', DataBaseVolumeIO::Frame::kRead);
    // The check covers the record's data without its frame.
    EXPECT_EQ(io.Check(), Crc16(structure.data(), uint32_t(structure.size())));

    std::vector<uint8_t> x = ReadRecord(*v, 1, 'X');
    EXPECT_EQ(Get16(&x[kLanguageMark1]), kLanguageMark);
    EXPECT_EQ(Get16(&x[kLanguageMark2]), kLanguageMark);
    EXPECT_EQ(Get16(&x[kLanguageMark3]), kLanguageMark);
    EXPECT_EQ(memcmp(&x[kLanguageCopy], x.data(), kLanguageCopySize), 0);
}

TEST_F(DataBaseVolumeTest, StructureRewriteKeepsEntriesAndLanguageRecordPlace) {
    const std::string longer(300, 's');
    {
        auto v = CreateWithStructure();
        // This changes the tables in memory; the structure rewrite below is what brings them into
        // the file.
        v->SetLanguageBlock(Tables(9).LanguageBlock());
        WriteStructure(*v, longer);
    }
    auto v = Open();
    EXPECT_EQ(v->ReadHeaderLong(kOffLanguage), 1u);  // same length: rewritten in place
    EXPECT_EQ(memcmp(v->LanguageBlock(), Tables(9).LanguageBlock(), kLanguageBlockSize), 0);
    std::vector<uint8_t> x = ReadRecord(*v, 1, 'X');
    DataBaseVolumeIO io(v.get(), 1, 'X', DataBaseVolumeIO::Frame::kRead);
    EXPECT_EQ(io.Check(), Crc16(x.data(), uint32_t(x.size())));
    v->LoadKeyRoots(kDetailKeyRootsCheck);
    EXPECT_EQ(VolumeInternals::KeyRootsCount(*v), 6u);  // nothing added twice
    // The structure grew from 20 to 300 bytes and now needs three blocks instead of one, so its
    // place is taken from the header and not assumed to be 12 still.
    std::vector<uint8_t> a = ReadRecord(*v, v->ReadHeaderLong(kOffStructure), 'A');
    EXPECT_EQ(std::string(a.begin(), a.end()), longer);
}

TEST_F(DataBaseVolumeTest, OffsetFiguresOfTheStandardGeometry) {
    auto v = Create();
    // A group is a map of 2048 bytes, one bit for each of its 16384 blocks, followed by blocks of
    // 128 bytes. The first map starts at 289, so block 0 lies at 289 + 2048 = 2337. Block 16384
    // opens the second group and lies behind that group's map, at 2099489 + 2048 = 2101537.
    EXPECT_EQ(v->BlockOffset(0), 2337u);
    EXPECT_EQ(v->BlockOffset(16383), 2099361u);
    EXPECT_EQ(v->BlockOffset(16384), 2101537u);
    EXPECT_EQ(v->MapOffset(1), 2099489u);
    EXPECT_EQ(v->SeekBlock(16384), 2101537u);
    EXPECT_EQ(v->GroupSize(), 2099200u);
    EXPECT_EQ(v->DataBytesPerGroup(), 2097152u);
    EXPECT_EQ(v->BlocksForLength(121), 1u);
    EXPECT_EQ(v->BlocksForLength(122), 2u);
    // Adding the 7-byte frame to this length in 32 bits would wrap to 6 and give a single block.
    EXPECT_EQ(v->BlocksForLength(0xFFFFFFFF), 33554433u);  // no wrap for damaged lengths
}

TEST_F(DataBaseVolumeTest, HeaderChecksOnOpening) {
    struct Case {
        const char* what;
        uint32_t offset;
        std::string bytes;
        int32_t code;
        int32_t argument;
    };
    // A code of 0 means that the volume must open. A block has to be larger than its 7-byte frame,
    // so 7 is refused and 8 accepted. Block size and map blocks are neighbours in the header,
    // which lets one string set both.
    const Case cases[] = {
        {"signature", 0, "DB41", kErrCorrupted, kDetailHeader},
        {"signature without its zero", 4, "!", kErrCorrupted, kDetailHeader},
        {"version 1555", kOffVersion, Le16(1555), kErrUnsupportedVersion, 0},
        {"version 1551", kOffVersion, Le16(1551), kErrUnsupportedVersion, 0},
        {"version 1552", kOffVersion, Le16(1552), 0, 0},
        {"zero block size", kOffBlockSize, Le16(0), kErrCorrupted, kDetailHeader},
        {"block size 7", kOffBlockSize, Le16(7), kErrCorrupted, kDetailHeader},
        {"negative block size", kOffBlockSize, Le16(0xFF80), kErrCorrupted, kDetailHeader},
        {"no map blocks", kOffMapBlocks, Le16(0), kErrCorrupted, kDetailHeader},
        {"negative map blocks", kOffMapBlocks, Le16(0x8000), kErrCorrupted, kDetailHeader},
        {"group past 32 bits", kOffBlockSize, Le16(0x7FFF) + Le16(2), kErrCorrupted, kDetailHeader},
        {"smallest geometry", kOffBlockSize, Le16(8) + Le16(1), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a newly made volume, closed again before its bytes are changed, so
        // that no damage carries over to the next.
        Create();
        Poke(c.offset, c.bytes);
        Raised r = RaisedBy([&] { Open(); });
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.argument, c.argument);
        // A damaged header names the file in its error, while an unsupported version comes without
        // a name.
        if (c.code == kErrCorrupted) {
            EXPECT_EQ(r.text, Path());
        }
        if (c.code == kErrUnsupportedVersion) {
            EXPECT_EQ(r.text, "");
        }
    }

    Create();
    // 100 bytes are less than a header, so reading it hits the end of the file.
    folder.Write("v.db4", Bytes().substr(0, 100));
    EXPECT_EQ(RaisedBy([&] { Open(); }).code, kErrEof);
}

TEST_F(DataBaseVolumeTest, TitleEndsAtTheFirstControlByte) {
    uint8_t header[kHeaderSize] = {};
    char title[kTitleSize + 1];
    // A title that fills its field has no zero behind it, so the length must be limited by the
    // field; the buffer has one byte more for the terminator.
    memset(header + kOffTitle, 'T', kTitleSize);
    DataBaseVolume::TitleFromHeader(header, title);
    EXPECT_EQ(std::string(title), std::string(kTitleSize, 'T'));
    // All ten bytes are copied, the zero and the text after it included, to show that what follows
    // a control byte is left out.
    memcpy(header + kOffTitle, "Codes\0rest", 10);
    DataBaseVolume::TitleFromHeader(header, title);
    EXPECT_STREQ(title, "Codes");
}

TEST_F(DataBaseVolumeTest, EachOpeningHoldsItsOwnUserSlot) {
    auto first = Create();
    auto second = Open();
    EXPECT_EQ(first->UserSlot(), 0);
    EXPECT_EQ(second->UserSlot(), 1);
    first.reset();
    // The second opening still holds slot 1, so a new one gets the lowest free slot and not the
    // next higher number.
    EXPECT_EQ(Open()->UserSlot(), 0);
}

TEST_F(DataBaseVolumeTest, DamagedReferencesAreReported) {
    auto v = CreateWithStructure();
    // The structure record is no language record.
    uint16_t check;
    Raised r = RaisedBy([&] { v->ReadRecordHeader(12, 'X', check); });
    EXPECT_EQ(r.code, kErrCorrupted);
    EXPECT_EQ(r.argument, kDetailRecordType);
    EXPECT_EQ(r.text, Path());

    uint8_t header[kFrameSize];
    uint32_t block = kNoRecord, length = 0;
    // The walk starts from kNoRecord, as if it had already ended, so there is no record to go on
    // from.
    EXPECT_EQ(RaisedBy([&] { v->NextRecord(check, header, 0, block, length); }).argument, kDetailWalkEnded);

    // A block whose place lies past 4 GB is never sought to: such a number
    // can only come from damage.
    r = RaisedBy([&] { v->SeekBlock(0xFFFFFFF0); });
    EXPECT_EQ(r.code, kErrCorrupted);
    EXPECT_EQ(r.argument, kDetailBlockNumber);
}

}  // namespace

// The archive reader over files in a temporary folder: kinds, block
// archives in several parts, long-copy disks, prompts, damaged input, and
// the saved reading position.
#include <cstring>

#include "ArchiveFixture.h"
#include "core/File.h"
#include "core/Paths.h"

namespace archive_test {
namespace {

using namespace archive_format;

// The sizes sit on both sides of each limit: a file that starts with the right magic but is one
// byte too short counts as plain, not as damaged.
TEST_F(ArchiveTest, DetectsTheKindOfAFile) {
    const std::string magic(kBlockMagic, kBlockMagicSize);
    const std::string banner(kCopyBanner, kCopyBannerSize);
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t type;
    };
    const Case cases[] = {
        {"empty", "", kPlain},
        {"text", std::string(5000, 't'), kPlain},
        {"block magic, 65 bytes", magic + std::string(44, 0), kPlain},
        {"block magic, 66 bytes", magic + std::string(45, 0), kBlocks},
        {"banner, 69 bytes", banner + std::string(20, ' '), kPlain},
        {"banner, 70 bytes", banner + std::string(21, ' '), kLongCopy},
        {"magic with another byte", "667" + magic.substr(3) + std::string(100, 0), kPlain},
    };
    for (const Case& c : cases) {
        folder.Write("f", c.bytes);
        File f;
        f.Open(Path("f").c_str(), 1);
        // Starting from the middle shows that detection does not depend on the caller's position;
        // the Tell check below shows that it leaves the file at 0, ready for reading.
        f.Seek(c.bytes.size() / 2);
        EXPECT_EQ(DetectArchiveType(f), c.type) << c.what;
        EXPECT_EQ(f.Tell(), 0u) << c.what;
    }
}

TEST_F(ArchiveTest, ThreePartsReadBackByteForByte) {
    const std::vector<Member> members = {
        {"LAWS.DB4", Sample(150000, 1), {65000}, true},  // packed blocks
        {"STORED", Sample(70000, 2), {30000, 12345}, false},
        {"EMPTY", "", {}, true},
    };
    std::vector<uint32_t> starts;
    // The member header with a 0-length name ends the archive: what follows
    // it is never read.
    const std::string stream = BlockStream(members, &starts) + Sample(1000, 3);
    // Part 1 starts inside a block; part 2 exactly at a block header.
    const uint32_t inside = starts[1] + 3000, exact = starts[4];
    // The split points have to ascend, or the parts would not be the case described above.
    ASSERT_LT(inside, exact);
    const std::string first = WriteParts(BlockParts(stream, {{inside, exact}}));

    ScriptedArchive archive(first.c_str(), kUnknown);
    const auto got = ReadAll(archive);
    ASSERT_EQ(got.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(got[i].first, members[i].name) << i;
        // Compared inside EXPECT_TRUE so that a failure prints the index and not 150000 bytes of
        // data.
        EXPECT_TRUE(got[i].second == members[i].data) << i;
    }
    EXPECT_EQ(archive.Type(), kBlocks);
    EXPECT_EQ(archive.PartCounter(), 3u);
    // Total counts the whole stream, including the 1000 bytes behind the end mark that are never
    // delivered.
    EXPECT_EQ(archive.Total(), stream.size());
    // The following parts lie beside the first under the expected names, so the reader opens them
    // without a prompt.
    EXPECT_TRUE(archive.asked.empty());
    // Asking again after the end keeps answering 0.
    EXPECT_EQ(archive.NextEntry(nullptr), 0);
}

// A plain file reads as an archive with one member holding its whole content, here 14 bytes. A
// block archive without members is valid and ends at the first NextEntry.
TEST_F(ArchiveTest, SmallAndEmptyArchives) {
    folder.Write("small.txt", "under 66 bytes");
    ScriptedArchive plain(Path("small.txt").c_str(), kUnknown);
    const auto got = ReadAll(plain);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second, "under 66 bytes");
    EXPECT_EQ(plain.Type(), kPlain);
    EXPECT_EQ(plain.Total(), 14u);

    const std::string first = WriteParts(BlockParts(BlockStream({})));
    ScriptedArchive empty(first.c_str(), kUnknown);
    EXPECT_EQ(empty.NextEntry(nullptr), 0);
}

// The first character of the extension stays and the number follows with at least two digits, so 1
// gives U01 and 100 gives U100. A name without an extension is left alone, and the dot in the
// folder a.b does not count as one. An empty extension receives just the digits.
TEST_F(ArchiveTest, PartNames) {
    const struct {
        const char* name;
        uint32_t n;
        const char* next;
    } cases[] = {{"C:\\u\\X.UP4", 1, "C:\\u\\X.U01"},   {"C:\\u\\X.U98", 99, "C:\\u\\X.U99"},
                 {"C:\\u\\X.U99", 100, "C:\\u\\X.U100"}, {"C:\\u\\PACK", 1, "C:\\u\\PACK"},
                 {"C:\\a.b\\PACK", 2, "C:\\a.b\\PACK"},  {"C:\\u\\X.", 3, "C:\\u\\X.03"}};
    for (const auto& c : cases) {
        char name[256];
        strcpy(name, c.name);
        ScriptedArchive::NextPartName(name, c.n);
        EXPECT_STREQ(name, c.next) << c.name;
    }
}

TEST_F(ArchiveTest, MissingPartIsAskedForAndCancelStops) {
    const std::string stream = BlockStream({{"M", Sample(90000, 4), {20000}, true}});
    const auto parts = BlockParts(stream, {{20000, 50000}});
    // Only the first part is beside the archive's name, so the reader has to ask for X.U01.
    const std::string first = WriteParts({parts[0]});
    WriteParts({parts[1], parts[2]}, "Y.UP4", "disk2");  // found elsewhere, under other names
    folder.Write("disk2/X.U01", parts[1]);
    folder.Write("disk2/X.U02", parts[2]);

    ScriptedArchive found(first.c_str(), kUnknown);
    // One answer is enough for two absent parts, because X.U02 is then looked for in disk2, where
    // X.U01 was found.
    found.answers = {Path("disk2/X.U01")};
    const auto got = ReadAll(found);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].second == Sample(90000, 4));
    // The next name is made from the one the part was found under.
    ASSERT_EQ(found.asked.size(), 1u);
    EXPECT_EQ(found.asked[0], Path("X.U01"));
    EXPECT_STREQ(found.PartNames()[2].name, Path("disk2/X.U02").c_str());

    // With no answers listed, AskNextPart returns 0, which has to surface as ErrCancel after a
    // single prompt, not as a file error.
    ScriptedArchive cancelled(first.c_str(), kUnknown);
    bool cancel = false;
    try {
        ReadAll(cancelled);
    } catch (const ErrCancel&) {
        cancel = true;
    }
    EXPECT_TRUE(cancel);
    EXPECT_EQ(cancelled.asked.size(), 1u);
}

TEST_F(ArchiveTest, WrongPartsAreRefused) {
    const std::string stream = BlockStream({{"M", Sample(90000, 5), {20000}, true}});
    const auto parts = BlockParts(stream, {{20000, 50000}});
    // The second and third parts change places, so X.U01 exists and is a real part, but not the
    // one that follows.
    const std::string first = WriteParts({parts[0], parts[2], parts[1]});  // X.U01 holds part 2

    // Asked once; the same file again is 643 with its name.
    ScriptedArchive archive(first.c_str(), kUnknown);
    archive.answers = {Path("X.U01")};
    const Raised r = RaisedBy([&] { ReadAll(archive); });
    EXPECT_EQ(r.code, kErrNotNextPart);
    EXPECT_EQ(r.text, Path("X.U01"));

    // A part of another kind, and a missing file named after a prompt.
    folder.Write("plain.U01", "not an archive part");
    // A missing file yields kErrOpen, as the next case shows, so kErrNotNextPart here means that
    // plain.U01 itself was refused.
    ScriptedArchive other(first.c_str(), kUnknown);
    other.answers = {Path("plain.U01"), Path("nothing.U01")};
    EXPECT_EQ(CodeOf([&] { ReadAll(other); }), kErrNotNextPart);
    ScriptedArchive missing(first.c_str(), kUnknown);
    missing.answers = {Path("nothing.U01")};
    EXPECT_EQ(CodeOf([&] { ReadAll(missing); }), kErrOpen);
}

TEST_F(ArchiveTest, DamagedBlocksAre642) {
    const std::string data = Sample(20000, 6);
    const std::string packed = BlockStream({{"P", data, {}, true}});
    const std::string stored = BlockStream({{"S", data, {}, false}});
    // The member's name is one character long, hence the 1 after the fixed header.
    const uint32_t body = kMemberHeaderSize + 1;  // the block header of the one block
    // Makes sure the block really is smaller than its data. If it had been stored unpacked, the
    // unpacker case below would not reach the unpacker.
    ASSERT_LT(byte_order::Get16(reinterpret_cast<const uint8_t*>(packed.data()) + body + 2), data.size());

    auto flip = [](std::string s, size_t at) {
        s[at] = char(s[at] ^ 0x5A);
        return s;
    };
    // Packed bytes damaged with their CRC-16 made right: the unpacker fails.
    std::string unpackable = flip(packed, body + kBlockHeaderSize + 1);
    {
        auto* p = reinterpret_cast<uint8_t*>(unpackable.data()) + body;
        // The length at offset 2 of the block header gives the extent of the packed bytes. All of
        // them become 0xFF and the checksum at offset 4 is computed anew, so the CRC test passes
        // and only unpacking can fail.
        const uint32_t n = byte_order::Get16(p + 2);
        for (uint32_t at = kBlockHeaderSize; at < n + kBlockHeaderSize; ++at) p[at] = 0xFF;
        byte_order::Put16(p + 4, Crc16(p + kBlockHeaderSize, n, 0));
    }
    std::string tooLong = packed;
    // One above the largest block of 65000 bytes; the reader has to refuse the number itself
    // instead of relying on the checksum.
    byte_order::Put16(reinterpret_cast<uint8_t*>(tooLong.data()) + body, 65001);
    std::vector<std::string> limit = BlockParts(packed);
    // The same excess, but in the part's own header, while the block behind it stays intact.
    byte_order::Put16(reinterpret_cast<uint8_t*>(limit[0].data()) + kOffLimitB, 65001);

    const struct {
        const char* what;
        std::vector<std::string> parts;
    } cases[] = {{"CRC of packed bytes", BlockParts(flip(packed, body + kBlockHeaderSize + 5))},
                 {"CRC of stored bytes", BlockParts(flip(stored, body + kBlockHeaderSize + 5))},
                 {"unpacker", BlockParts(unpackable)},
                 {"block over 65000", BlockParts(tooLong)},
                 {"part header limit", limit}};
    for (const auto& c : cases) {
        const std::string first = WriteParts(c.parts);
        ScriptedArchive archive(first.c_str(), kUnknown);
        // Different damage has to end in one error code, so callers need not tell the causes
        // apart.
        EXPECT_EQ(CodeOf([&] { ReadAll(archive); }), kErrBadArchive) << c.what;
    }
}

TEST_F(ArchiveTest, ReadPastTheDataIs650) {
    const std::string first = WriteParts(BlockParts(BlockStream({{"M", "twelve bytes", {}, true}})));
    ScriptedArchive archive(first.c_str(), kUnknown);
    ASSERT_EQ(archive.NextEntry(nullptr), 1);
    char buffer[32];
    // The member has 12 bytes, so an exact read of 13 has to fail and name the file it was
    // reading.
    const Raised r = RaisedBy([&] { archive.ReadExact(buffer, 13); });
    EXPECT_EQ(r.code, kErrEof);
    EXPECT_EQ(r.text, first);
    // The failed read used up the 12 bytes, so a tolerant read finds nothing left and returns 0
    // without an error.
    EXPECT_EQ(archive.Read(buffer, 5, MustFill::No), 0u);

    // A stream cut inside a block.
    const std::string stream = BlockStream({{"M", Sample(5000, 7), {}, false}});
    // The 5000 bytes are stored unpacked, so 3000 bytes of stream end within the block. That is an
    // error even for ReadAll, whose reads accept short results at a member's end.
    const std::string cut = WriteParts(BlockParts(stream.substr(0, 3000)), "C.UP4");
    ScriptedArchive truncated(cut.c_str(), kUnknown);
    EXPECT_EQ(CodeOf([&] { ReadAll(truncated); }), kErrEof);
}

// The disks share one file name in separate folders, so only the content can tell them apart. A
// wrong disk leads to another prompt here, whereas a block archive gives up when the same wrong
// part is offered again.
TEST_F(ArchiveTest, LongCopyDisksWithTheWrongNumberPromptAgain) {
    const std::string data = Sample(200000, 8);
    const auto disks = LongCopyDisks(data, {70000, 80000});
    for (int i = 0; i < 3; ++i) {
        std::filesystem::create_directories(folder.HostPath("d" + std::to_string(i + 1)));
        folder.Write("d" + std::to_string(i + 1) + "/VOL.DB4", disks[size_t(i)]);
    }
    ScriptedArchive archive(Path("d1/VOL.DB4").c_str(), kUnknown);
    // Disk 1 again, disk 3, then disk 2; then disk 3 for the last.
    archive.answers = {Path("d1/VOL.DB4"), Path("d3/VOL.DB4"), Path("d2/VOL.DB4"), Path("d3/VOL.DB4")};
    const auto got = ReadAll(archive);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].second == data);
    EXPECT_EQ(archive.Type(), kLongCopy);
    // Disks 1 and 3 are turned down and disk 2 is taken, which makes three prompts; the fourth
    // asks for the last disk.
    EXPECT_EQ(archive.asked.size(), 4u);  // once for each wrong disk and each next one
    EXPECT_EQ(archive.NextEntry(nullptr), 0);
}

TEST_F(ArchiveTest, SavedPositionContinuesInsideABlock) {
    const std::string data = Sample(180000, 9);
    const std::string stream = BlockStream({{"M", data, {40000}, true}});
    const std::string first = WriteParts(BlockParts(stream, {{30000, 90000}}));
    // The positions cover the untouched start, the first byte, both sides of the 40000 given to
    // BlockStream, a place further on and the point before the last byte.
    for (uint32_t at : {0u, 1u, 39999u, 40000u, 65000u, 179999u}) {
        ScriptedArchive reader(first.c_str(), kUnknown);
        ASSERT_EQ(reader.NextEntry(nullptr), 1);
        std::string head(at, '\0');
        reader.ReadExact(head.data(), at);
        // The position is captured first and saved as a separate step; SaveState then writes the
        // record to the file.
        reader.CapturePosition();
        File record;
        record.CreateTemp();
        reader.SaveState(record);
        record.Seek(0);

        // This reader is never told the path in first, so the part names have to come out of the
        // record.
        ScriptedArchive resumed("", kUnknown);
        resumed.RestoreState(record);
        EXPECT_EQ(resumed.Delivered(), at);
        std::string rest;
        char chunk[10000];
        while (uint32_t n = resumed.Read(chunk, sizeof chunk, MustFill::No)) rest.append(chunk, n);
        // The part read before saving and the part read after restoring must join without a gap or
        // a repeated byte.
        EXPECT_TRUE(head + rest == data) << at;
        EXPECT_EQ(resumed.NextEntry(nullptr), 0) << at;
    }
}

TEST_F(ArchiveTest, DamagedResumeRecordsAre640) {
    const std::string first = WriteParts(BlockParts(BlockStream({{"M", Sample(1000, 10), {}, true}})));
    // Builds a record in the order RestoreState reads it: the position, the count of names, then
    // names of kNameSize bytes filled up with zeros. The parameters let a case spoil one value
    // while the rest stays plausible.
    auto record = [&](uint16_t magic, uint16_t left, uint32_t type, uint32_t count, bool names) {
        std::string r;
        uint8_t position[kPositionSize];
        ArchivePosition p;
        p.magic = magic;
        p.offset = kPartHeaderSize;
        p.left = left;
        p.type = type;
        p.Store(position);
        r.append(reinterpret_cast<const char*>(position), sizeof position);
        Append32(r, count);  // read as leftover bytes when left is nonzero: never reached
        if (names) {
            std::string name = first;
            name.resize(kNameSize, '\0');
            for (uint32_t i = 0; i < count; ++i) r += name;
        }
        return r;
    };
    // The count of 300 is refused by its size alone: 300 names of 256 bytes are 76800 bytes, above
    // 65536. In the last case the type is a known one, but the file it names is a block part.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"magic", record(0x6162, 0, kBlocks, 1, true)},
                 {"leftover over 65000", record(kPositionMagic, 65001, kBlocks, 1, false)},
                 {"name count past 64 KB", record(kPositionMagic, 0, kBlocks, 300, false)},
                 {"no names", record(kPositionMagic, 0, kBlocks, 0, false)},
                 {"unknown type", record(kPositionMagic, 0, 7, 1, true)},
                 {"part of another kind", record(kPositionMagic, 0, kLongCopy, 1, true)}};
    for (const auto& c : cases) {
        folder.Write("record", c.bytes);
        File f;
        f.Open(Path("record").c_str(), 1);
        ScriptedArchive archive("", kUnknown);
        // Whatever is wrong with the record, the caller sees kErrCantContinue and not the error of
        // the step that noticed it.
        EXPECT_EQ(CodeOf([&] { archive.RestoreState(f); }), kErrCantContinue) << c.what;
    }

    // A name without its NUL ends inside its 256 bytes.
    std::string unterminated = record(kPositionMagic, 0, kBlocks, 1, false);
    unterminated += std::string(kNameSize, 'N');
    folder.Write("record", unterminated);
    File f;
    f.Open(Path("record").c_str(), 1);
    ScriptedArchive archive("", kUnknown);
    // The record itself is accepted here; no such file exists and the prompt has no answer, so the
    // restore ends as a cancellation.
    EXPECT_THROW(archive.RestoreState(f), ErrCancel);
    // The last of the 256 bytes is given up for the terminator, which leaves 255 characters.
    EXPECT_EQ(strlen(archive.PartNames()[0].name), kNameSize - 1);
}

TEST_F(ArchiveTest, MemberFilesStayInTheTemporaryFolder) {
    char temp[260];
    MakeTempPath("X", temp, sizeof temp, 0);
    // The path made for "X" minus its last character is the folder prefix that the member files
    // must share.
    const std::string tempFolder(temp, strlen(temp) - 1);
    std::vector<std::string> made;
    {
        BatchArchive archive("", kUnknown);
        // The names try parent steps, a drive, a network path, no name at all and bytes outside
        // ASCII; none of them may steer where the file goes.
        for (const char* name : {"..\\..\\evil.exe", "C:\\x\\..\\Ab9-c.def", "", "\\\\srv\\s\\..\\..", "\xC0\xC1.txt"}) {
            std::unique_ptr<File> member = archive.CreateMemberFile(name);
            const std::string path = member->Name();
            EXPECT_EQ(path.substr(0, tempFolder.size()), tempFolder) << name;
            const std::string base = FileNamePart(path.c_str());
            // Letters and digits only means that no separator or dot from the member's name
            // survives. The cast matters because isalnum is undefined for negative char values.
            for (char ch : base) EXPECT_TRUE(isalnum(static_cast<unsigned char>(ch))) << path;
            member->Write("x", 1);
            made.push_back(path);
        }
        EXPECT_EQ(archive.MemberFiles().Count(), made.size());
        // The handles are closed by now, yet the files must still exist while the archive does.
        for (const std::string& path : made) EXPECT_EQ(CheckFileAccess(path.c_str(), 0), 0) << path;
    }
    // Leaving the block destroyed the archive, and its member files have to go with it.
    for (const std::string& path : made) EXPECT_NE(CheckFileAccess(path.c_str(), 0), 0) << path;
}

}  // namespace
}  // namespace archive_test

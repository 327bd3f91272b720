// The stored volume list: every generation read and generation two written byte by byte, overlong names and bad
// update folders refused with 600.
#include <gtest/gtest.h>

#include <memory>

#include "ListBytes.h"
#include "core/VirtualText.h"
#include "database/app/VolumeListFile.h"
#include "testsupport/RaisedBy.h"

namespace {

// Rewinds after writing, because the reads start at the text's current position and would
// otherwise begin behind the last byte.
void Fill(VirtualText& text, const std::string& bytes) {
    text.Write(bytes.data(), uint32_t(bytes.size()));
    text.Seek(0);
}

// What one ReadVolumeList call fills in. The folder is owned here and freed by FreeDeleter; it
// stays null when the list carries none.
struct Read {
    DBvolRecs entries;
    std::unique_ptr<char, FreeDeleter> folder;
};

}  // namespace

TEST(VolumeListFile, EveryGenerationReadsAndTheWriterWritesGenerationTwo) {
    const std::vector<ListedVolume> volumes = {{"C:\\base\\a.db4", 0x83, 7}, {"\\\\srv\\share\\b.db4", 0x01, 9}};
    for (int generation : {0, 1, 2}) {
        SCOPED_TRACE(generation);
        uint8_t signature[4];
        memcpy(signature, SharedList(0, {}, generation).data(), 4);
        EXPECT_EQ(VolumeListGeneration(signature), generation);

        VirtualText text;
        Fill(text, ListBody(volumes, generation, "D:\\upd"));
        Read r;
        ReadVolumeList(text, generation, r.entries, r.folder);
        ASSERT_EQ(r.entries.Count(), 2u);
        EXPECT_STREQ(r.entries[1].name, "\\\\srv\\share\\b.db4");
        EXPECT_EQ(r.entries[0].flags, 0x83u);
        // Generation 0 yields no value for an entry, so the 7 given for the first volume comes
        // back as 0; generations 1 and 2 return it.
        EXPECT_EQ(r.entries[0].value, generation ? 7 : 0);
        EXPECT_EQ(r.entries[0].state, DBvolRec::kNotAttached);
        EXPECT_EQ(r.entries[0].errorText, nullptr);
        if (generation == 2) {
            EXPECT_STREQ(r.folder.get(), "D:\\upd");
        } else {
            EXPECT_EQ(r.folder, nullptr);
        }
        // The reader must end exactly on the last byte. A field skipped or misjudged in size at
        // the end of one generation's layout shows here even when the entries look right.
        EXPECT_EQ(text.Tell(), text.Size());
    }
    const uint8_t unknown[4] = {'C', 'B', '4', '3'};
    EXPECT_EQ(VolumeListGeneration(unknown), -1);

    Read r;
    VirtualText in;
    Fill(in, ListBody(volumes, 2));
    ReadVolumeList(in, 2, r.entries, r.folder);
    VirtualText out;
    // The writer puts this 16-bit number ahead of the body, while ReadVolumeList above is handed
    // the body alone. The expected bytes are therefore the two of 0x1234, then the same body that
    // was read.
    WriteVolumeList(out, 0x1234, r.entries, r.folder.get());
    std::string bytes(out.Size(), 0);
    out.Seek(0);
    out.Read(bytes.data(), out.Size());
    EXPECT_EQ(bytes, Le16(0x1234) + ListBody(volumes, 2));
}

TEST(VolumeListFile, OverlongNamesAndBadUpdateFoldersAre600) {
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"name of 256", Le16(256) + std::string(256, 'x') + Le32(0) + Le16(0) + Le16(0)},
        {"empty update folder", ListBody({{"a", 0, 0}}, 2, "")},
        {"update folder of 257", ListBody({}, 2, std::string(257, 'u'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualText text;
        Fill(text, c.body);
        // Fresh for each case, so nothing left by a refused read reaches the next one.
        Read r;
        EXPECT_EQ(RaisedBy([&] { ReadVolumeList(text, 2, r.entries, r.folder); }).code, kErrInternal);
    }
    // Insert holds names to the same bound as the reader, refusing 256 characters, and refuses an
    // empty name too.
    DBvolRecs entries;
    EXPECT_EQ(RaisedBy([&] { entries.Insert(0, std::string(256, 'n').c_str(), 0); }).code, kErrInternal);
    EXPECT_EQ(RaisedBy([&] { entries.Insert(0, "", 0); }).code, kErrInternal);
    VirtualText out;
    // An empty folder is refused on writing as on reading.
    EXPECT_EQ(RaisedBy([&] { WriteVolumeList(out, 0, entries, ""); }).code, kErrInternal);
}

// Volume patches made by the test maker from two volumes of the database
// engine, and made by hand where one command matters, applied to copies of
// a volume in a temporary folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ArchiveWriter.h"
#include "DataBaseFixture.h"
#include "PatchMaker.h"
#include "admin/Archive.h"
#include "admin/VolumePatch.h"
#include "database/app/DataBaseYield.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"

namespace patch_test {
namespace {

using namespace patch_format;

constexpr uint16_t kArea = 10, kName = 1, kIssuer = 2;

// Records the progress kinds and the last step.
class Recorder : public DataBaseYield {
public:
    void Progress(uint32_t kind, uint32_t done, uint32_t total) override {
        if (kind == kProgressStep) {
            lastDone = done;
            lastTotal = total;
        } else {
            kinds.push_back(kind);
        }
    }
    std::vector<uint32_t> kinds;
    uint32_t lastDone = 0, lastTotal = 0;
};

// Volume files shared by the tests: a thousand documents, then some
// changed, added and deleted (names word-indexed, an indexed link).
struct Volumes {
    TestFolder folder;
    std::string oldBytes, newBytes;
    std::vector<std::pair<uint32_t, std::string>> documents;  // of the new volume
};

std::string Words(std::mt19937& random, int n) {
    static const char* const syllables[] = {"PRO", "ZA", "KON", "DEK", "RET", "PRI", "KAZ", "NOR", "MA", "TIV"};
    std::string s;
    for (int w = 0; w < n; ++w) {
        for (int k = 2 + int(random() % 2); k > 0; --k) s += syllables[random() % 10];
        s += ' ';
    }
    return s;
}

uint32_t Save(Doc& doc) {
    doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    doc.Store(nullptr);
    doc.EndSave();
    return doc.Number();
}

const Volumes& TheVolumes() {
    static const Volumes& volumes = *[] {
        auto* v = new Volumes;
        std::mt19937 random(73);
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, 0));
        fields->AddAttribute(kIssuer, new DefNumField("issuer", kLinkFieldType, DefNumField::kIndexed));
        structure->AddArea(kArea, fields);
        const IndexedAttribute indexed[] = {{kArea, kIssuer}};
        const std::string path = v->folder.SystemPath("build.db4");
        MakeVolumeFile(path, structure, indexed, 1);
        structure->Release();
        std::map<uint32_t, std::string> names;
        std::vector<uint32_t> numbers;
        auto saveNew = [&](DataBase& db, const std::string& name) {
            Doc doc(&db);
            doc.SetArea(kArea);
            doc.SetStringField(kName, name.c_str());
            if (!numbers.empty()) {
                auto link = std::make_unique<LinkField>(kIssuer, numbers[random() % numbers.size()]);
                doc.AddField(link.get());
                link.release();
            }
            const uint32_t n = Save(doc);
            numbers.push_back(n);
            names[n] = name;
        };
        {
            DataBase db;
            db.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
            for (int i = 0; i < 1000; ++i) saveNew(db, Words(random, 4));
        }
        v->oldBytes = patch_test::ReadFile(path);
        {
            DataBase db;
            db.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
            for (int i = 0; i < 60; ++i) {
                const uint32_t n = numbers[random() % 1000];
                Doc doc(&db);
                doc.Read(n);
                names[n] = Words(random, 6);
                doc.SetStringField(kName, names[n].c_str());
                Save(doc);
            }
            for (int i = 0; i < 120; ++i) saveNew(db, Words(random, 3));
            for (int i = 0; i < 40; ++i) {
                const uint32_t n = numbers[random() % numbers.size()];
                if (!names.count(n)) continue;
                DeleteDocument(n, &db, nullptr, nullptr, 1);
                names.erase(n);
            }
        }
        v->newBytes = patch_test::ReadFile(path);
        v->documents.assign(names.begin(), names.end());
        return v;
    }();
    return volumes;
}

class VolumePatchTest : public DataBaseTest {
protected:
    void SetUp() override {
        volumes = &TheVolumes();
        WriteFile(Path("old.db4"), volumes->oldBytes);
        WriteFile(Path("new.db4"), volumes->newBytes);
    }

    // The patch as the first member of a block archive in two parts.
    std::string Package(const std::string& patch, const std::string& name = "P.UP4") {
        const std::string stream = archive_test::BlockStream({{"PATCH", patch, {30000}, true}});
        const auto parts = archive_test::BlockParts(stream, {{uint32_t(stream.size() / 2)}});
        for (size_t i = 0; i < parts.size(); ++i) folder.Write(archive_test::PartName(name, uint32_t(i)), parts[i]);
        return Path(name);
    }

    // Applies the package to a copy of the old volume named work; answers
    // the error code (0 for none).
    // the error code (0 for none). The file's bytes as the patch left them
    // (before the volume closes) go to left when given.
    int32_t Apply(const std::string& package, const std::string& work, int check, Recorder* recorder = nullptr,
                  std::string* left = nullptr) {
        DataBase db;
        db.AddVolume(Path(work).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        Archive archive(package.c_str(), archive_format::kUnknown);
        if (!archive.NextEntry(nullptr)) return -1;
        const int32_t code = CodeOf([&] { ApplyVolumePatch(db.GetVolume(0), archive, recorder, check); });
        if (left) *left = ReadFile(Path(work));
        return code;
    }

    // CheckVolumePatch over the package, with the volume's trees.
    int32_t Check(const std::string& package, const std::string& work) {
        DataBase db;
        db.AddVolume(Path(work).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        BatchArchive archive(package.c_str(), archive_format::kUnknown);
        return CodeOf([&] { CheckVolumePatch(archive, db.GetVolume(0)); });
    }

    // A page of the old volume in a tree of plain pages, with keys past
    // its first 64 bytes: its tree, block and the record's data.
    struct PlainPage {
        uint16_t area = 0, attribute = 0;
        uint32_t root = 0;    // the page's block
        uint64_t offset = 0;  // of the record's data
        uint32_t length = 0;
    };
    PlainPage FindPlainRoot(const std::string& name) {
        DataBase db;
        db.AddVolume(Path(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly, 0);
        const std::string bytes = ReadFile(Path(name));
        for (BTree* t : TreesOf(*db.GetVolume(0))) {
            if (t->Compressed()) continue;
            for (uint32_t block : PagesOf(*t)) {
                const uint64_t at = t->Volume()->BlockOffset(block) + volume_format::kFrameSize;
                if (bytes.substr(size_t(at), kPageContent).find_first_not_of('\0', 64) == std::string::npos) continue;
                return {t->Area(), t->Attribute(), block, at, FrameLength(*t, block)};
            }
        }
        ADD_FAILURE() << "no plain page with keys";
        return {};
    }

    const Volumes* volumes = nullptr;
};

TEST_F(VolumePatchTest, BothVersionsGiveTheNewFile) {
    for (uint16_t version : {kVersionRaw, kVersionPages}) {
        WriteFile(Path("work.db4"), volumes->oldBytes);
        const std::string patch = MakePatch(version, Path("old.db4"), Path("new.db4"), Path("scratch.db4"));
        const std::string package = Package(patch);
        ASSERT_EQ(Check(package, "work.db4"), 0) << version;
        Recorder recorder;
        ASSERT_EQ(Apply(package, "work.db4", 1, &recorder), 0) << version;
        EXPECT_TRUE(ReadFile(Path("work.db4")) == volumes->newBytes) << version;
        EXPECT_EQ(recorder.kinds, (std::vector<uint32_t>{kProgressCheck, kProgressEnd, kProgressUpdate, kProgressEnd}));
        EXPECT_EQ(recorder.lastDone, recorder.lastTotal) << version;

        DataBase db;
        db.AddVolume(Path("work.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly, 0);
        for (const auto& [number, name] : volumes->documents) {
            Doc doc(&db);
            doc.Read(number);
            const char* got = doc.GetNameText(0);
            ASSERT_STREQ(got ? got : "", name.c_str()) << number;
        }
    }
}

TEST_F(VolumePatchTest, AnotherOldVolumeIs606AndStaysAsItWas) {
    const std::string patch = MakePatch(kVersionRaw, Path("old.db4"), Path("new.db4"));
    std::string longer = patch;  // made for an old file one byte longer
    auto* h = reinterpret_cast<uint8_t*>(longer.data());
    byte_order::Put32(h + kOffOldLength, byte_order::Get32(h + kOffOldLength) + 1);
    std::string changed = volumes->oldBytes;
    changed[200] = char(changed[200] ^ 1);  // inside the volume's title
    const struct {
        const char* what;
        std::string patch, volume;
    } cases[] = {{"shorter", longer, volumes->oldBytes}, {"a changed byte", patch, changed}};
    for (const auto& c : cases) {
        WriteFile(Path("work.db4"), c.volume);
        EXPECT_EQ(Apply(Package(c.patch), "work.db4", 1), kErrVolumeCorrupted) << c.what;
        EXPECT_TRUE(ReadFile(Path("work.db4")) == c.volume) << c.what;
    }
}

TEST_F(VolumePatchTest, MovesAndZerosOverlappingEitherWay) {
    std::string expected = volumes->oldBytes;
    const uint32_t size = uint32_t(expected.size());
    ASSERT_GT(size, 195000u);
    expected.resize(size + 1000);
    PatchWriter w;
    auto move = [&](uint32_t from, uint32_t to, uint32_t length) {
        w.Move(from, to, length);
        memmove(expected.data() + to, expected.data() + from, length);
    };
    move(4000, 4100, 5000);          // target above, overlapping
    move(20000, 19800, 5000);        // target below, overlapping
    move(40000, 40100, 70000);       // above, over several 32768-byte steps
    move(150000, 149000, 40000);     // below, over several steps
    move(size - 1000, size, 1000);   // past the old end, to the new one
    w.Zero(1000, 40000);
    memset(expected.data() + 1000, 0, 40000);
    w.Data(size + 500, "tail");
    expected.replace(size + 500, 4, "tail");
    WriteFile(Path("work.db4"), volumes->oldBytes);
    // Compared before the volume closes: closing cuts unused blocks off the
    // end of the file, and these bytes are no volume's.
    std::string got;
    ASSERT_EQ(Apply(Package(w.Build(kVersionRaw, volumes->oldBytes, size + 1000)), "work.db4", 1, nullptr, &got), 0);
    EXPECT_TRUE(got == expected);
}

TEST_F(VolumePatchTest, PageEntriesStartFromTheOldPageOrFromZeros) {
    const PlainPage r = FindPlainRoot("old.db4");
    ASSERT_NE(r.root, 0u);
    const std::string before = volumes->oldBytes.substr(size_t(r.offset), kPageContent);
    ASSERT_NE(before.find_first_not_of('\0', 64), std::string::npos);
    for (uint32_t source : {r.root, kNoPage}) {
        PatchWriter w;
        w.Tree(r.area, r.attribute);
        w.Page(source, r.root, uint16_t(r.length));
        w.Copy(8, 4000, 16);  // a copy out of the old page
        w.EndCopies();
        w.PageData(0, before.substr(0, 64));
        w.EndPageData();
        w.EndPages();
        w.EndTrees();
        WriteFile(Path("work.db4"), volumes->oldBytes);
        ASSERT_EQ(Apply(Package(w.Build(kVersionPages, volumes->oldBytes, uint32_t(volumes->oldBytes.size()))),
                        "work.db4", 1),
                  0);
        const std::string page = ReadFile(Path("work.db4")).substr(size_t(r.offset), kPageContent);
        std::string expected = source == kNoPage ? std::string(kPageContent, '\0') : before;
        expected.replace(4000, 16, source == kNoPage ? std::string(16, '\0') : before.substr(8, 16));
        expected.replace(0, 64, before.substr(0, 64));
        EXPECT_TRUE(page == expected) << source;
    }
}

TEST_F(VolumePatchTest, DamagedPatchesAre951AndWriteNothing) {
    const PlainPage r = FindPlainRoot("old.db4");
    const std::string& old = volumes->oldBytes;
    const uint32_t size = uint32_t(old.size());
    auto pageEdit = [&](std::function<void(PatchWriter&)> edit, uint16_t area, uint32_t target, uint16_t length) {
        PatchWriter w;
        w.Tree(area, r.attribute);
        w.Page(r.root, target, length);
        edit(w);
        w.EndPages();
        w.EndTrees();
        return w.Build(kVersionPages, old, size);
    };
    auto raw = [&](std::function<void(PatchWriter&)> edit) {
        PatchWriter w;
        edit(w);
        return w.Build(kVersionRaw, old, size);
    };
    std::string badMagic = raw([](PatchWriter&) {});
    badMagic[0] = 5;
    std::string badVersion = raw([](PatchWriter&) {});
    badVersion[kOffVersion] = 4;
    const uint16_t len = uint16_t(r.length);
    const struct {
        const char* what;
        std::string patch;
    } cases[] = {
        {"magic", badMagic},
        {"version", badVersion},
        {"copy from past the page",
         pageEdit([](PatchWriter& w) { w.Copy(4080, 0, 10), w.EndCopies(), w.EndPageData(); }, r.area, r.root, len)},
        {"copy to past the page",
         pageEdit([](PatchWriter& w) { w.Copy(0, 4085, 5), w.EndCopies(), w.EndPageData(); }, r.area, r.root, len)},
        {"data past the page",
         pageEdit([](PatchWriter& w) { w.EndCopies(), w.PageData(4088, "xy"), w.EndPageData(); }, r.area, r.root,
                  len)},
        {"unknown tree", pageEdit([](PatchWriter& w) { w.EndCopies(), w.EndPageData(); }, 77, r.root, len)},
        {"page past the file",
         pageEdit([](PatchWriter& w) { w.EndCopies(), w.EndPageData(); }, r.area, 0x7FFFFFF0, len)},
        {"plain page record too short",
         pageEdit([](PatchWriter& w) { w.EndCopies(), w.EndPageData(); }, r.area, r.root, 100)},
        {"raw move that wraps", raw([](PatchWriter& w) { w.Move(0xFFFFFF00, 0, 0x200); })},
        {"raw target that wraps", raw([](PatchWriter& w) { w.Move(0, 0xFFFFFF00, 0x200); })},
        {"zeros past both lengths", raw([&](PatchWriter& w) { w.Zero(size - 10, 11); })},
        {"move past both lengths", raw([&](PatchWriter& w) { w.Move(size - 10, 0, 11); })},
        {"data past both lengths", raw([&](PatchWriter& w) { w.Data(size - 1, "ab"); })},
        {"data that wraps", raw([&](PatchWriter& w) { w.Data(0xFFFFFFFF, "ab"); })},
    };
    for (const auto& c : cases) {
        WriteFile(Path("work.db4"), old);
        const std::string package = Package(c.patch);
        EXPECT_EQ(Check(package, "work.db4"), kErrPatchStructure) << c.what;
        EXPECT_EQ(Apply(package, "work.db4", 1), kErrPatchStructure) << c.what;
        EXPECT_TRUE(ReadFile(Path("work.db4")) == old) << c.what;
    }
}

// A new length beyond the old volume and what the commands write would grow
// the file by bytes nobody sent: refused before the length is set, by the
// test pass before anything is written. Growth the commands write is kept.
TEST_F(VolumePatchTest, NewLengthBeyondWhatTheCommandsWriteIs951) {
    const std::string& old = volumes->oldBytes;
    const uint32_t size = uint32_t(old.size());
    auto raw = [&](uint32_t newLength, std::function<void(PatchWriter&)> edit) {
        PatchWriter w;
        edit(w);
        return w.Build(kVersionRaw, old, newLength);
    };
    const struct {
        const char* what;
        std::string patch;
        int32_t code;
        uint32_t length;  // of the file afterwards
    } cases[] = {
        {"4 GB without commands", raw(4294949664u, [](PatchWriter&) {}), kErrPatchStructure, size},
        {"one byte more without commands", raw(size + 1, [](PatchWriter&) {}), kErrPatchStructure, size},
        {"more than the data written", raw(size + 64, [&](PatchWriter& w) { w.Data(size, "abcd"); }),
         kErrPatchStructure, size + 4},
        {"as far as zeros written", raw(size + 16, [&](PatchWriter& w) { w.Zero(size, 16); }), 0, size + 16},
        {"shorter", raw(size - 16, [](PatchWriter&) {}), 0, size - 16},
    };
    for (const auto& c : cases) {
        WriteFile(Path("work.db4"), old);
        const std::string package = Package(c.patch);
        EXPECT_EQ(Check(package, "work.db4"), c.code) << c.what;
        EXPECT_TRUE(ReadFile(Path("work.db4")) == old) << c.what;
        std::string left;
        EXPECT_EQ(Apply(package, "work.db4", 0, nullptr, &left), c.code) << c.what;
        EXPECT_EQ(left.size(), c.length) << c.what;
    }
}

// A volume cut short while it is open, by a patch or from outside, must end
// in errors, never a signal: the header and group 0's map are read through a
// shared view that the cut leaves without pages. A patch that would cut the
// file below a volume header is refused before anything is written.
TEST_F(VolumePatchTest, VolumeCutShortWhileOpenEndsInErrorsNotASignal) {
    const std::string& old = volumes->oldBytes;
    const uint32_t mapEnd = [&] {
        DataBase db;
        db.AddVolume(Path("old.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly, 0);
        return volume_format::kHeaderSize + db.GetVolume(0)->MapSize();
    }();
    const uint32_t inMap = volume_format::kHeaderSize + 100;
    auto raw = [&](const std::string& from, uint32_t newLength) { return PatchWriter().Build(kVersionRaw, from, newLength); };
    enum class By { kPatch, kOutside };
    const struct {
        const char* what;
        By by;
        std::string patch;  // for a patch
        uint32_t length;    // of the file after the cut
        int32_t code;       // of the patch's test pass and application
    } cases[] = {
        {"patch of an empty old volume to 0", By::kPatch, raw("", 0), 0, kErrPatchStructure},
        {"patch to 0", By::kPatch, raw(old, 0), 0, kErrPatchStructure},
        {"patch to below the header", By::kPatch, raw(old, volume_format::kHeaderSize - 1), 0, kErrPatchStructure},
        {"patch to inside the first map", By::kPatch, raw(old, inMap), inMap, 0},
        {"patch to the end of the first map", By::kPatch, raw(old, mapEnd), mapEnd, 0},
        {"outside cut to 0", By::kOutside, {}, 0, 0},
        {"outside cut to below the header", By::kOutside, {}, 100, 0},
        {"outside cut to inside the first map", By::kOutside, {}, inMap, 0},
    };
    const uint32_t number = volumes->documents.front().first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Path("work.db4"), old);
        if (c.by == By::kPatch) {
            const std::string package = Package(c.patch);
            EXPECT_EQ(Check(package, "work.db4"), c.code);
            EXPECT_TRUE(ReadFile(Path("work.db4")) == old);
            std::string left;
            // The volume closes inside: with the file cut, that must not kill.
            EXPECT_EQ(Apply(package, "work.db4", 0, nullptr, &left), c.code);
            EXPECT_EQ(left.size(), c.code ? old.size() : c.length);
        } else {
            DataBase db;
            db.AddVolume(Path("work.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
            {
                Doc doc(&db);
                ASSERT_EQ(CodeOf([&] { doc.Read(number); }), 0);
            }
            std::filesystem::resize_file(folder.HostPath("work.db4"), c.length);
            // A save reads the map and the header through the view; what it
            // makes of a file cut under it is no matter here.
            Doc doc(&db);
            doc.SetArea(kArea);
            doc.SetStringField(kName, "CUT");
            CodeOf([&] { Save(doc); });
            doc.EndSave();
        }
        if (c.code) continue;
        // What is left is no volume; opening it says so.
        DataBase db;
        EXPECT_NE(CodeOf([&] { db.AddVolume(Path("work.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0); }), 0);
    }
}

TEST_F(VolumePatchTest, PackedPageInATooShortRecordIsRefusedUnwritten) {
    // The page writer measures a packed page only when it packs it: a
    // record length below that is refused before a byte is written.
    uint16_t area = 0, attribute = 0;
    uint32_t root = 0;
    {
        DataBase db;
        db.AddVolume(Path("old.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly, 0);
        for (BTree* t : TreesOf(*db.GetVolume(0))) {
            BTreeReadLock lock(t);
            if (!t->Compressed() || !t->Root()) continue;
            area = t->Area(), attribute = t->Attribute(), root = t->Root();
            break;
        }
    }
    if (!root) GTEST_SKIP() << "no tree with packed pages";
    PatchWriter w;
    w.Tree(area, attribute);
    w.Page(root, root, 8);
    w.EndCopies();
    w.EndPageData();
    w.EndPages();
    w.EndTrees();
    WriteFile(Path("work.db4"), volumes->oldBytes);
    const std::string package = Package(w.Build(kVersionPages, volumes->oldBytes, uint32_t(volumes->oldBytes.size())));
    EXPECT_EQ(Check(package, "work.db4"), 0);  // the check can't pack
    std::string left;
    EXPECT_EQ(Apply(package, "work.db4", 1, nullptr, &left), kErrCorrupted);
    EXPECT_TRUE(left == volumes->oldBytes);
}

}  // namespace
}  // namespace patch_test

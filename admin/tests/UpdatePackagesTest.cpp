// Update packages: chains over files made in both orders, the setting's
// record, and packages made by the test writers from two volume states
// applied to a volume file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "UpdateFixture.h"
#include "admin/UpdatePackages.h"
#include "admin/VolumePatch.h"
#include "core/ByteOrder.h"
#include "core/FindFile.h"
#include "core/StreamInts.h"
#include "core/VirtualText.h"
#include "gui/FolderDialogs.h"
#include "testsupport/RaisedBy.h"

namespace update_test {
namespace {

namespace headless = platform::headless;

// A package file: a part header with from and to, and a stream.
std::string PackageBytes(uint16_t from, uint16_t to, const std::string& patch = "x") {
    // The stream has one entry, PATCH, and no cut is asked for, so the first part is the whole
    // package.
    const std::string stream = archive_test::BlockStream({{"PATCH", patch, {}, true}});
    archive_test::PartOptions options;
    options.from = from;
    options.to = to;
    return archive_test::BlockParts(stream, options)[0];
}

struct PkgFile {
    const char* name;
    uint16_t from, to;
};

// Runs ChainUpdatePackages and writes each step as text, such as "u12_6.UP4 5>6", so a chain can
// be compared as a list of strings.
std::vector<std::string> Chain(const std::string& folder, uint32_t volume, uint32_t current) {
    NUpdArray list;
    std::vector<std::string> chain;
    ChainUpdatePackages(folder.c_str(), volume, current, "u*.UP4",
                        [](const char* path, uint32_t, uint32_t from, uint32_t to, NUpdArray& l) {
                            const char* base = strrchr(path, '\\');
                            // The starting number goes into the place of the volume number, since
                            // the entry has no field of its own for it; the text below reads it
                            // back from there.
                            l.Append(base ? base + 1 : path, from, to, 0);
                        },
                        list);
    for (uint32_t i = 0; i < list.Count(); ++i)
        chain.push_back(std::string(list[i].name) + " " + std::to_string(list[i].volumeNumber) + ">" +
                        std::to_string(list[i].to));
    return chain;
}

TEST(UpdateChains, FirstMatchingFileWinsWhateverTheOrder) {
    struct Case {
        const char* title;
        uint32_t current;
        std::vector<PkgFile> files;
        std::vector<std::string> chain;
    };
    // With 0/0 in the header the suffix is the target, and the file fits when it is one above the
    // current number: at 5, u12_6 gives 5>6, then u12_7 gives 6>7. A header such as 3/9 is taken
    // as it stands and the chain goes on from 9. The entry 0>0 is listed but does not move the
    // number, so u12_5 still goes 4>5.
    const Case cases[] = {
        {"two 0/0 packages", 5, {{"u12_6.UP4", 0, 0}, {"u12_7.UP4", 0, 0}}, {"u12_6.UP4 5>6", "u12_7.UP4 6>7"}},
        {"3 to 9, then on from 9", 3, {{"u12_a.UP4", 3, 9}, {"u12_10.UP4", 0, 0}}, {"u12_a.UP4 3>9", "u12_10.UP4 9>10"}},
        {"a suffix from 0 is used up with 0/0", 4, {{"u12_05.UP4", 0, 0}, {"u12_5.up4", 0, 0}},
         {"u12_05.UP4 0>0", "u12_5.up4 4>5"}},
        {"other volumes and long names are no candidates", 1,
         {{"u13_2.UP4", 0, 0}, {"u120_2.UP4", 0, 0}, {"u12_0000002.UP4", 1, 2}, {"u12_2.UP4", 0, 0}},
         {"u12_2.UP4 1>2"}},
        {"a package that fits later", 1, {{"u12_x.UP4", 2, 3}, {"u12_y.UP4", 1, 2}}, {"u12_y.UP4 1>2", "u12_x.UP4 2>3"}},
    };
    for (const Case& c : cases) {
        // The second round creates the files in reverse in a new folder, so a result that hangs on
        // the order of creation shows up.
        for (int order = 0; order < 2; ++order) {
            TestFolder folder;
            std::vector<PkgFile> files = c.files;
            if (order) std::reverse(files.begin(), files.end());
            for (const PkgFile& f : files) folder.Write(f.name, PackageBytes(f.from, f.to));
            // The pattern must match the end of the name too: this file holds no header and would
            // spoil the chain if it were taken.
            folder.Write("u12_9.UP4.txt", "not a package");
            EXPECT_EQ(Chain(folder.SystemPath(), 12, c.current), c.chain) << c.title << ", order " << order;
        }
    }
}

TEST(UpdateChains, OfTwoPackagesWithOneFromTheFirstListedWins) {
    TestFolder folder;
    // Both packages start from 4, so the directory order decides. Neither 5 nor 6 is the start of
    // the other, so the chain has one step.
    folder.Write("u12_p.UP4", PackageBytes(4, 5));
    folder.Write("u12_q.UP4", PackageBytes(4, 6));
    // A file with no package header has to be passed over without ending the search.
    folder.Write("u12_r.UP4", "no archive");
    std::string pattern = folder.SystemPath("u*.UP4");
    // The order of a directory listing differs between file systems, so the test asks the same
    // search which file comes first instead of assuming one.
    FindFile find(pattern.c_str());
    ASSERT_TRUE(find.Found());
    std::string first = find.Name();
    // The broken file may be listed first; the expected winner is then the next one.
    if (first == "u12_r.UP4") {
        find.Next();
        first = find.Name();
    }
    const std::vector<std::string> chain = Chain(folder.SystemPath(), 12, 4);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].substr(0, chain[0].find(' ')), first);
}

TEST(UpdateChains, HeadersAndSuffixes) {
    TestFolder folder;
    // The four bytes all differ, so swapped bytes or swapped words would give a wrong number.
    folder.Write("u1_7.UP4", PackageBytes(0x0102, 0x0304));
    // The right magic followed by just three bytes: the file passes for a package but ends inside
    // the header.
    folder.Write("short.UP4", std::string(archive_format::kBlockMagic, 21) + "abc");
    folder.Write("plain.UP4", std::string(100, 'x'));
    uint8_t header[kUpdateHeaderSize];
    ReadUpdateHeader(header, folder.SystemPath("u1_7.UP4").c_str());
    EXPECT_EQ(UpdateHeaderWord(header, 0), 0x0102);
    EXPECT_EQ(UpdateHeaderWord(header, 1), 0x0304);
    EXPECT_EQ(CodeOf([&] { ReadUpdateHeader(header, folder.SystemPath("plain.UP4").c_str()); }), 600);
    // Any error will do here; CodeOf gives 0 when nothing is raised.
    EXPECT_NE(CodeOf([&] { ReadUpdateHeader(header, folder.SystemPath("short.UP4").c_str()); }), 0);
    // The update-folder dialog reads the same header once registered.
    RegisterUpdateHooks();
    EXPECT_NE(GetDataBaseHooks().attachUpdateVolumes, nullptr);
    UpdateHeader dialogHeader;
    ReadUpdateHeader(folder.SystemPath("u1_7.UP4").c_str(), dialogHeader);
    EXPECT_EQ(dialogHeader.GetWord(1), 0x0304);
    // Registration changed global hooks; both are cleared so that later tests start without them.
    SetUpdateHeaderReader(nullptr);
    GetDataBaseHooks().attachUpdateVolumes = nullptr;
}

TEST(UpdPathRecord, StoredAndRead) {
    UpdPath setting;
    strcpy(setting.folder, "D:\\updates");
    setting.deleteFlag = 0;
    setting.secondFlag = 7;
    VirtualText text;
    SavedHeader header{};
    ASSERT_EQ(setting.Save(header, text), 1);
    // Save notes the record's version in this field, and Load chooses the layout by it.
    EXPECT_EQ(header.zero, 2);
    UpdPath read;
    // Writing leaves the position at the end, so the text is wound back before it is read.
    text.Seek(0);
    ASSERT_EQ(read.Load(header, text), 1);
    EXPECT_STREQ(read.folder, "D:\\updates");
    EXPECT_EQ(read.deleteFlag, 0);
    EXPECT_EQ(read.secondFlag, 7);
    // Version 0 has no second flag.
    VirtualText old;
    WriteU16(old, 1);
    // The second word is the length of the folder text, which follows without a closing zero.
    WriteU16(old, 3);
    old.Write("abc", 3);
    old.Seek(0);
    header.zero = 0;
    ASSERT_EQ(read.Load(header, old), 1);
    EXPECT_STREQ(read.folder, "abc");
    // The older layout leaves the field alone, so it still holds the 7 from the load before.
    EXPECT_EQ(read.secondFlag, 7);
    // A folder of 256 bytes or more is refused, nothing taken.
    VirtualText bad;
    WriteU16(bad, 0);
    // One byte too many: 255 is the longest folder that is accepted.
    WriteU16(bad, 256);
    bad.Write(std::string(256, 'a').data(), 256);
    bad.Seek(0);
    // Set back to the current version, since the load of the old record had set it to 0.
    header.zero = 2;
    EXPECT_EQ(CodeOf([&] { read.Load(header, bad); }), 600);
    // The length is checked before the folder is touched, so the value of the previous load
    // remains.
    EXPECT_STREQ(read.folder, "abc");
    // Nothing written with the option "config".
    DataBaseHooks saved = GetDataBaseHooks();
    // The hooks are global; the copy taken above is put back at the end of the test.
    GetDataBaseHooks().configOption = [] { return true; };
    VirtualText none;
    EXPECT_EQ(setting.Save(header, none), 0);
    GetDataBaseHooks() = saved;
}

// --- Finding packages for the volumes of a database ---

class FindPackagesTest : public UpdateTest {};

TEST_F(FindPackagesTest, OnlyVolumesThatTakeUpdates) {
    for (const char* name : {"12.db4", "13.db4"}) {
        MakeUpdateVolumeFile(Path(name));
        std::string bytes = folder.Read(name);
        // The 16-bit number at offset 33 is the volume's update number. With 5 there, u12_6 and
        // u12_7 follow on as 5>6 and 6>7.
        byte_order::Put16(reinterpret_cast<uint8_t*>(bytes.data()) + 33, 5);
        folder.Write(name, bytes);
    }
    std::filesystem::permissions(folder.HostPath("13.db4"), std::filesystem::perms::owner_read);
    // u13_6 would fit its volume by number, so only the missing write access keeps it out. u12_05
    // has a suffix from 0 and must not be listed, though the bare chain above shows such a file as
    // 0>0.
    for (const char* name : {"u12_6.UP4", "u12_7.UP4", "u13_6.UP4", "u12_05.UP4"})
        folder.Write(std::string("operup/") + name, PackageBytes(0, 0));
    database = std::make_unique<DataBase>();
    database->AddVolume(Path("12.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    database->AddVolume(Path("13.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly, 0);
    // A precondition: were volume 13 writable, the test would check something else.
    ASSERT_FALSE(database->GetVolume(1)->Flags() & kVolumeWritable);
    NUpdArray list;
    FindUpdatePackages(Path("operup").c_str(), list, database.get());
    // Asserted, not expected, because the lines below index two entries.
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_STREQ(list[0].name, "u12_6.UP4");
    EXPECT_STREQ(list[1].name, "u12_7.UP4");
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(list[i].volumeNumber, database->VolumeNumber(database->GetVolume(0)));
        // The two steps bring the volume to 6 and then to 7.
        EXPECT_EQ(list[i].to, 6 + i);
        EXPECT_EQ(list[i].kind, 0u);
        EXPECT_EQ(list[i].error, nullptr);
    }
}

// --- Applying packages ---

class ApplyPackageTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        LoadMainResourceLibrary();  // the next-part box's button pictures
        // The old state at update 4, the new one with more documents at 5.
        MakeVolume(Path("old.db4"), {Plain(100, "one"), Plain(101, "two")});
        SetUpdateNumber("old.db4", 4);
        // The new state starts as a copy of the old one, so the two files differ just by the
        // changes made below.
        std::filesystem::copy_file(folder.HostPath("old.db4"), folder.HostPath("new.db4"));
        {
            // The block closes the database before the update number is written straight into the
            // file.
            DataBase db;
            db.AddVolume(Path("new.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
            Store(db, Plain(101, "two changed"));
            for (uint32_t n = 200; n < 260; ++n) Store(db, Plain(n, "new " + std::to_string(n)));
        }
        SetUpdateNumber("new.db4", 5);
        // Both states are kept in memory, so a test can reset 12.db4 and compare it without
        // reading the source files again.
        oldBytes = folder.Read("old.db4");
        newBytes = folder.Read("new.db4");
        folder.Write("12.db4", oldBytes);
    }
    // Rewrites the whole file around the two bytes at offset 33, so no database may have it open.
    void SetUpdateNumber(const std::string& name, uint16_t n) {
        std::string bytes = folder.Read(name);
        byte_order::Put16(reinterpret_cast<uint8_t*>(bytes.data()) + 33, n);
        folder.Write(name, bytes);
    }
    // The package of a patch in two parts.
    std::string Package(const std::string& patch, const std::string& name = "u12_5.UP4") {
        const std::string stream = archive_test::BlockStream({{"PATCH", patch, {20000}, true}});
        // The one cut, at half the stream, gives two parts; the numbers 4 and 5 say that the
        // package leads from update 4 to 5.
        archive_test::PartOptions options{{uint32_t(stream.size() / 2)}, 0xFFFFFFFF, 4, 5};
        const auto parts = archive_test::BlockParts(stream, options);
        // Part 0 keeps the package name and part 1 becomes u12_5.U01, the name the tests use to
        // damage or remove it.
        for (size_t i = 0; i < parts.size(); ++i) folder.Write(archive_test::PartName(name, uint32_t(i)), parts[i]);
        return Path(name);
    }
    // Opens the volume anew for each call and closes it on return, so the tests can read the file
    // directly. Gives 0 on success, otherwise the error code. With deleteParts set, the part files
    // go after a successful run.
    int32_t Apply(const std::string& package, int deleteParts, UpdateButton* button = nullptr) {
        DataBase db;
        db.AddVolume(Path("12.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        return CodeOf([&] { ApplyUpdatePackage(button, package.c_str(), db.GetVolume(0), deleteParts); });
    }

    std::string oldBytes, newBytes;
};

// Notes the button's states.
class Button : public UpdateButton {
public:
    void Enable(bool on) override { states += on ? '1' : '0'; }
    std::string states;
};

TEST_F(ApplyPackageTest, ButtonDisabledWhileTheVolumeChanges) {
    Button button;
    const std::string package =
        Package(patch_test::MakePatch(patch_format::kVersionRaw, Path("old.db4"), Path("new.db4")));
    EXPECT_EQ(Apply(package, 0, &button), 0);
    // Enabled during the test pass, disabled while the volume is written, then enabled again.
    EXPECT_EQ(button.states, "101");
    // A failing package: enabled again, and the status-bar progress ended.
    Button failed;
    // The successful run above has already counted, so the counter starts again for the failing
    // one.
    Log().ended = 0;
    std::string part = folder.Read("u12_5.U01");
    // Forty bytes before the end lies inside the last block, and an XOR with a nonzero value is
    // sure to change the byte.
    part[part.size() - 40] ^= 0x55;
    folder.Write("u12_5.U01", part);
    EXPECT_NE(Apply(package, 0, &failed), 0);
    // No 0 between the two: the error comes up in the test pass, before the button would be
    // disabled.
    EXPECT_EQ(failed.states, "11");
    EXPECT_GE(Log().ended, 1);
}

TEST_F(ApplyPackageTest, PatchedFileIsTheNewStateAndPartsGo) {
    const std::string package =
        Package(patch_test::MakePatch(patch_format::kVersionPages, Path("old.db4"), Path("new.db4"), Path("scratch")));
    // Without a second part the later check that it was deleted would pass for nothing.
    ASSERT_TRUE(folder.Exists("u12_5.U01"));
    EXPECT_EQ(Apply(package, 0), 0);
    // Compared inside EXPECT_TRUE, so a failure does not print two whole volume files.
    EXPECT_TRUE(folder.Read("12.db4") == newBytes);
    EXPECT_TRUE(folder.Exists("u12_5.UP4"));
    // The first run has changed the volume; the second must start from the old state again.
    folder.Write("12.db4", oldBytes);
    EXPECT_EQ(Apply(package, 1), 0);
    const std::string now = folder.Read("12.db4");
    EXPECT_TRUE(now == newBytes);
    EXPECT_EQ(byte_order::Get16(reinterpret_cast<const uint8_t*>(now.data()) + 33), 5);
    EXPECT_FALSE(folder.Exists("u12_5.UP4"));
    EXPECT_FALSE(folder.Exists("u12_5.U01"));
    // Beyond equal bytes, the patched file must open as a volume and give both the changed
    // document and the last of the added ones.
    database = std::make_unique<DataBase>();
    database->AddVolume(Path("12.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    EXPECT_EQ(NameOf(101), "two changed");
    EXPECT_EQ(NameOf(259), "new 259");
}

TEST_F(ApplyPackageTest, FailedTestPassLeavesTheVolumeAsItWas) {
    struct Case {
        const char* title;
        // A function and not a ready package, because both cases write the same file names; each
        // is built right before it is applied.
        std::function<std::string()> make;
    };
    const Case cases[] = {
        {"a block with a bad CRC",
         [&] {
             const std::string package = Package(patch_test::MakePatch(patch_format::kVersionRaw, Path("old.db4"),
                                                                       Path("new.db4")));
             // A byte of the second part's last block goes wrong.
             std::string part = folder.Read("u12_5.U01");
             part[part.size() - 40] ^= 0x55;
             folder.Write("u12_5.U01", part);
             return package;
         }},
        {"a command past the end",
         [&] {
             patch_test::PatchWriter w;
             // The first command is valid, so the error turns up only after a write that a single
             // pass would already have made.
             w.Data(0, "DB40");
             w.Data(uint32_t(newBytes.size()) + 10, "late");
             return Package(w.Build(patch_format::kVersionRaw, oldBytes, uint32_t(newBytes.size())));
         }},
    };
    for (const Case& c : cases) {
        folder.Write("12.db4", oldBytes);
        const std::string package = c.make();
        EXPECT_NE(Apply(package, 1), 0) << c.title;
        EXPECT_TRUE(folder.Read("12.db4") == oldBytes) << c.title;
        // Deleting was asked for, but the parts may go only after success, so the package must
        // still be there.
        EXPECT_TRUE(folder.Exists("u12_5.UP4")) << c.title;
    }
}

TEST_F(ApplyPackageTest, CancelledPartConfirmedIsFatal) {
    const std::string package =
        Package(patch_test::MakePatch(patch_format::kVersionRaw, Path("old.db4"), Path("new.db4")));
    // The first part opens normally, and the archive asks for the second one when reading runs
    // into its end.
    std::filesystem::remove(folder.HostPath("u12_5.U01"));
    // The next-part prompt is cancelled; 4028 is answered No once, then Yes.
    int prompts = 0;
    headless::SetIdleHook([&] {
        // Returns false while no dialog is up, so the hook acts on nothing but the prompt.
        if (!ModalDialog()) return false;
        ++prompts;
        headless::PressKey(VK_ESCAPE);
        return true;
    });
    // The sequence is prompt, Esc, question answered 0, prompt again, Esc, question answered 1,
    // and then the fatal error.
    Log().answers = {0, 1};
    UpdateArchive archive(package.c_str(), archive_format::kUnknown);
    ASSERT_EQ(archive.NextEntry(nullptr), 1);
    bool fatal = false;
    try {
        std::string sink(200000, '\0');
        // Reads on until the missing part is needed. Should the data end without an error, the
        // loop stops and the check of fatal fails.
        while (archive.Read(sink.data(), uint32_t(sink.size()), MustFill::No)) {
        }
    } catch (const FatalUpdateError&) {
        fatal = true;
    }
    EXPECT_TRUE(fatal);
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(Log().questions, (std::vector<int32_t>{4028, 4028}));
}

}  // namespace
}  // namespace update_test

// Settings records and the configuration file, in a fresh Home folder and
// Windows folder, with the test QZM32.dll (section name "Test section") and
// TAVI32.DLL (the default configuration) beside the program.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/TestFolder.h"
#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "core/LayerHooks.h"
#include "core/Resources.h"
#include "core/Saved.h"
#include "core/SysStyles.h"
#include "core/UserConfig.h"
#include "core/VirtualText.h"
#include "platform/headless.h"
#include "platform/profile.h"
#include "platform/window.h"

// Composes configuration files byte by byte, runs LoadConfig and SaveConfig over them, and checks
// both the records in memory and the bytes written back. Small Saved subclasses join the
// process-wide list when constructed, so a local object in a test takes part in loading and
// saving. That list, sysStyles and the folder settings outlive a single test, so the SettingsFile
// fixture sets them up afresh, and a test clears the loaded flags before it loads a second time.
// Further tests feed sysStyles from memory or check broadcast order, user file names and read-only
// folders.
extern "C" const TavrixResourceDirectory CoreTestProgramResources;

namespace {

std::string U16(uint16_t v) {
    uint8_t b[2];
    byte_order::Put16(b, v);
    return std::string(b, b + 2);
}
std::string U32(uint32_t v) {
    uint8_t b[4];
    byte_order::Put32(b, v);
    return std::string(b, b + 4);
}
// The length counts the 8-byte header too: Record(5001, "one") is 11 bytes, made of length 11, the
// id, a zero word and three data bytes.
std::string Record(uint16_t id, const std::string& data) { return U32(uint32_t(8 + data.size())) + U16(id) + U16(0) + data; }
// The form without sections: a marker word, then records up to the end of the file.
std::string Single(const std::string& records) { return U32(0x12345678) + records; }
// The size counts only the record bytes, not this header, which takes 8 bytes plus the name. A
// size of 0xFFFFFFFF stands for a section that runs to the end of the file.
std::string Section(const std::string& name, uint32_t size, const std::string& records) {
    return U16(0x0666) + U32(size) + U16(uint16_t(name.size())) + name + records;
}

// A record that keeps its data as text.
class Text : public Saved {
public:
    explicit Text(uint16_t id) : Saved(id) {}
    int SetDefaults() override {
        data = "default";
        ++defaults;
        return 1;
    }
    // Takes the 8 header bytes off the length, so a record of length 11 gives three characters and
    // one of length 8 an empty string. The data is replaced, not appended, which is why the last
    // record of an id decides the value.
    int Load(const SavedHeader& header, Stream& stream) override {
        data.assign(header.length - 8, 0);
        stream.Read(data.data(), uint32_t(data.size()));
        ++loads;
        return 1;
    }
    // Answering 0 keeps the record out of the file. The header is left untouched, yet the saved
    // file carries the right id and length, so the caller fills them in.
    int Save(SavedHeader&, Stream& stream) override {
        if (data == "default") return 0;
        stream.Write(data.data(), uint32_t(data.size()));
        return 1;
    }
    std::string data;
    int loads = 0;
    int defaults = 0;
};

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::Reset();
        platform::SetProgramResources(&CoreTestProgramResources);
        platform::SetConfigFolder(windows.HostPath("").string());
        HomeFolder().SetFolder(home.SystemPath().c_str());
        InitResources();
        // The process-wide records (the system styles among them) load
        // afresh, whatever a test before loaded.
        Unload();
    }
    // Runs before the fixture's members are destroyed, so the process-wide folder settings are
    // taken back while home and windows still exist.
    void TearDown() override {
        HomeFolder().SetFolder(nullptr);
        platform::SetConfigFolder("");
        UnbindLanguage();
    }
    // Clears only the flags, not the values. A test that wants proof of a second load must blank
    // its data itself, or an old value would pass for a loaded one.
    static void Unload() {
        for (Saved* o = SavedList(); o; o = o->next) o->loaded = 0;
    }

    TestFolder home, windows;
    const std::string user = UserConfigFileName('G');
};

TEST_F(SettingsFile, SingleFormIsReadAndSavedBackAsASection) {
    Text a(5001), b(5002), c(5003);
    home.Write(user, Single(Record(5001, "one") + Record(5002, "two") + Record(5001, "uno")));
    LoadConfig(3);
    EXPECT_EQ(a.data, "uno");  // the later record of an id wins
    EXPECT_EQ(a.loads, 2);
    EXPECT_EQ(b.data, "two");
    EXPECT_EQ(c.data, "default");
    EXPECT_EQ(sysStyles.available, 1);
    EXPECT_NE(GetLanguageId(), 0);

    // The file held no record for the system styles, so finding 17 again after the reload shows
    // that saving also writes records the file did not have before.
    sysStyles.autosaveMinutes = 17;
    SaveConfig();
    std::string bytes = home.Read(user);
    // The 24 bytes are the zero word that opens the sectioned form (4), the fixed part of the
    // section header (8) and the 12 characters of the name. The single form is thus gone after one
    // save.
    EXPECT_EQ(bytes.substr(0, 24), U32(0) + Section("Test section", 0xFFFFFFFF, ""));
    EXPECT_EQ(bytes.find("default"), std::string::npos);  // c answered 0: no record

    Unload();
    // With the texts blanked and the minutes set to another value, the results below can only come
    // from the file.
    a.data = b.data = "";
    sysStyles.autosaveMinutes = 5;
    LoadConfig(3);
    EXPECT_EQ(a.data, "uno");
    EXPECT_EQ(b.data, "two");
    EXPECT_EQ(c.data, "default");
    EXPECT_EQ(sysStyles.autosaveMinutes, 17);
}

// In each case a good record comes first and must survive, while the damaged one and whatever
// follows it are ignored. Length 4 is less than the header itself, length 100 has only three data
// bytes behind it, and length 0 would never move a reader forward.
TEST_F(SettingsFile, BadRecordLengthsEndTheRecords) {
    struct Case {
        const char* what;
        std::string records;
    } cases[] = {
        {"length below the header", Record(5001, "one") + U32(4) + U16(5002) + U16(0) + Record(5002, "two")},
        {"length past the end", Record(5001, "one") + U32(100) + U16(5002) + U16(0) + "two"},
        {"length 0", Record(5001, "one") + U32(0) + U16(0) + U16(0) + Record(5002, "two")},
    };
    for (const Case& k : cases) {
        Text a(5001), b(5002);
        home.Write(user, Single(k.records));
        Unload();
        LoadConfig(3);
        EXPECT_EQ(a.data, "one") << k.what;
        EXPECT_EQ(b.data, "default") << k.what;
        EXPECT_EQ(b.loads, 0) << k.what;
    }
    Text empty(5002);  // a record without data still reaches Load
    home.Write(user, Single(Record(5002, "")));
    Unload();
    LoadConfig(3);
    EXPECT_EQ(empty.loads, 1);
    EXPECT_EQ(empty.data, "");
}

bool gGate = false;

// Loads only once the gate is open; the gate's own record opens it.
class Gate : public Text {
public:
    using Text::Text;
    int Load(const SavedHeader& header, Stream& stream) override {
        gGate = true;
        return Text::Load(header, stream);
    }
};
// Answers 0 until the gate is open and counts how often it was asked, so the test can tell a
// second pass from a first.
class Waiter : public Text {
public:
    using Text::Text;
    int Load(const SavedHeader& header, Stream& stream) override {
        ++asked;
        return gGate ? Text::Load(header, stream) : 0;
    }
    int asked = 0;
};
class Never : public Saved {
public:
    using Saved::Saved;
    int SetDefaults() override { return 0; }
};

// In the first pass the waiter is asked while the gate is shut and answers 0, then the gate's
// record loads and opens it. The second pass asks the waiter again, which makes two calls. The
// flag is global and so is shut again at the start.
TEST_F(SettingsFile, RecordsThatAnswerNotYetAreLoadedInALaterPass) {
    gGate = false;
    Gate gate(5001);
    Waiter waiter(5002);  // newer: asked first
    Never never(5003);    // never ready: loading still ends
    home.Write(user, Single(Record(5002, "late") + Record(5001, "open")));
    LoadConfig(3);
    EXPECT_EQ(waiter.asked, 2);
    EXPECT_EQ(waiter.data, "late");
    // Marked as loaded although its SetDefaults answered 0, so a record that is never ready does
    // not keep the passes going.
    EXPECT_EQ(never.loaded, 1);
}

// Only the last section may have the open size 0xFFFFFFFF. When "B" moves to the front, its open
// size must therefore become the real one, 14 bytes for the 8-byte header and "theirs", while its
// records stay as they were.
TEST_F(SettingsFile, SavingMovesThisSectionToTheEnd) {
    Text a(5001);
    std::string theirs = Record(5001, "theirs");
    home.Write(user, U32(0) + Section("Test section", uint32_t(Record(5001, "mine").size()), Record(5001, "mine")) +
                         Section("B", 0xFFFFFFFF, theirs));
    LoadConfig(3);
    EXPECT_EQ(a.data, "mine");

    a.data = "saved";
    SaveConfig();
    std::string bytes = home.Read(user);
    std::string expected = U32(0) + Section("B", uint32_t(theirs.size()), theirs) + Section("Test section", 0xFFFFFFFF, "");
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(bytes.substr(0, expected.size()), expected);
    // Other records, such as the system styles, may be saved into the same section, so this one is
    // looked for anywhere after the section header.
    EXPECT_NE(bytes.find(Record(5001, "saved"), expected.size()), std::string::npos);

    Unload();
    a.data = "";
    LoadConfig(3);
    EXPECT_EQ(a.data, "saved");
}

// A record whose Load fails; its defaults look for the shipped record.
class Shipped : public Text {
public:
    using Text::Text;
    int Load(const SavedHeader&, Stream&) override { ThrowError(601); }
    // Asks for the shipped record in the middle of loading and keeps the answer, so the test can
    // compare it with the answer after loading has ended.
    int SetDefaults() override {
        SavedHeader h;
        Stream* s;
        found = FindDefaultRecord(h, s);
        return Text::SetDefaults();
    }
    int found = -1;
};

TEST_F(SettingsFile, WithoutAFileTheDefaultResourceBecomesTheUsersFile) {
    Text a(5001);
    Shipped b(5002);
    LoadConfig(3);
    EXPECT_TRUE(home.Exists(user));
    EXPECT_EQ(a.data, "dflt");
    EXPECT_EQ(b.data, "default");  // its Load failed
    EXPECT_EQ(b.found, 0);         // the made file is the default

    SavedHeader h;
    Stream* stream = nullptr;
    ASSERT_EQ(b.FindDefaultRecord(h, stream), 1);
    // The 8-byte header and two bytes of data. The third byte of the buffer below stays zero and
    // ends the string.
    EXPECT_EQ(h.length, 10u);
    char data[3] = "";
    stream->Read(data, 2);
    EXPECT_STREQ(data, "zz");
}

// At namespace scope so that the hook, a lambda without captures, can reach it.
std::vector<HWND> gTold;

TEST_F(SettingsFile, BroadcastReachesChildrenBeforeTheirParents) {
    GetLayerHooks().styleChanged = [](HWND hwnd, uint16_t id, intptr_t argument) {
        if (id == 1000 && argument == 7) gTold.push_back(hwnd);
    };
    auto make = [](HWND parent, DWORD style) {
        return CreateWindowA("TavrixWin", "", style, 0, 0, 50, 50, parent, nullptr, nullptr, nullptr);
    };
    HWND top = make(nullptr, WS_POPUP), other = make(nullptr, WS_POPUP);
    HWND child = make(top, WS_CHILD), grandchild = make(child, WS_CHILD);
    sysStyles.Broadcast(7);
    GetLayerHooks().styleChanged = nullptr;

    // Gives the position at which a window was told, or gTold.size() when it was not told. With
    // four entries, a position below 4 therefore means the window was reached.
    auto at = [](HWND h) { return std::find(gTold.begin(), gTold.end(), h) - gTold.begin(); };
    ASSERT_EQ(gTold.size(), 4u);
    EXPECT_LT(at(grandchild), at(child));
    EXPECT_LT(at(child), at(top));
    EXPECT_LT(at(other), 4);
}

// Each character other than an ASCII letter or digit becomes an underscore, the result is cut or
// padded to eight, and the letter ends the extension. "Jo.Smith-Ivanov" is cut after "Jo.Smith"
// and gives "Jo_Smith.CFX"; an empty user name gives the fixed name instead.
TEST(UserConfigName, AsciiLettersAndDigitsOfTheFirstEightPadded) {
    struct Case {
        const char* user;
        char letter;
        const char* name;
    } cases[] = {{"ivanov", 'G', "ivanov__.CFG"}, {"abcdefghijk", 'X', "abcdefgh.CFX"},
                 {"..\\..\\x", 'G', "______x_.CFG"}, {"a/b:c*?", 'G', "a_b_c___.CFG"},
                 {"Jo.Smith-Ivanov", 'X', "Jo_Smith.CFX"}, {"ab", 'X', "ab______.CFX"},
                 {"", 'G', "TAVRIX.CFG"}, {"\xC8\xE2\xE0\xED", 'G', "________.CFG"}};
    for (const Case& c : cases) {
        char out[16];
        EXPECT_STREQ(MakeUserConfigName(c.user, c.letter, out, sizeof out), c.name) << c.user;
    }
    // Five bytes hold four characters and the terminating zero, so a short buffer cuts the name
    // but still ends it.
    char small[5];
    EXPECT_STREQ(MakeUserConfigName("ivanov", 'G', small, sizeof small), "ivan");
}

// System settings records read from memory.
class SysStylesRecord : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::Reset();
        platform::SetProgramResources(&CoreTestProgramResources);
    }
    void TearDown() override { UnbindLanguage(); }

    // Loads data as the record, with bytes after it that must not be read.
    void Load(const std::string& data) {
        VirtualText text;
        std::string bytes = data + std::string(16, '\x7F');
        text.Write(bytes.data(), uint32_t(bytes.size()));
        text.Seek(0);
        // The length covers the header and data but not the 16 filler bytes, so a read past the
        // record would show up as 0x7F bytes in the settings.
        SavedHeader h{uint32_t(8 + data.size()), 1000, 0};
        ASSERT_EQ(sysStyles.Load(h, text), 1);
    }
    // nameLength is passed apart from the name so that a test can make the two disagree. With
    // "MY.LOG" and 6 the data is 28 bytes: eight words, the name and three more words.
    static std::string Full(uint16_t width, uint16_t height, const std::string& name, uint16_t nameLength) {
        return U16(1002) + U16(0) + U16(width) + U16(height) + U16(0) + U16(1) + U16(0) + U16(nameLength) + name +
               U16(0) + U16(0) + U16(9);
    }
};

TEST_F(SysStylesRecord, TenByteRecordLeavesTheDefaults) {
    // Values other than the defaults are put in first, so the checks show that Load itself
    // restores what a short record does not carry.
    sysStyles.autosaveMinutes = 77;
    sysStyles.warningBeep = 0;
    sysStyles.SetLogName("OTHER.LOG");
    Load(U16(1002));
    EXPECT_EQ(GetLanguageId(), 1002);
    EXPECT_STREQ(sysStyles.LogName(), "TAVRIX.LOG");
    EXPECT_EQ(sysStyles.saveWindowsOnExit, 1);
    EXPECT_EQ(sysStyles.autosaveOn, 1);
    EXPECT_EQ(sysStyles.autosaveMinutes, 5);
    EXPECT_EQ(sysStyles.adminMode, 0);
    EXPECT_EQ(sysStyles.writeErrorLog, 1);
    EXPECT_EQ(sysStyles.warningBeep, 1);
    EXPECT_EQ(gSavedScreenWidth, 0);
    EXPECT_EQ(sysStyles.available, 1);
}

TEST_F(SysStylesRecord, FullRecords) {
    Load(Full(1024, 768, "MY.LOG", 6));
    EXPECT_EQ(gSavedScreenWidth, 1024);
    EXPECT_EQ(gSavedScreenHeight, 768);
    EXPECT_STREQ(sysStyles.LogName(), "MY.LOG");
    EXPECT_EQ(sysStyles.saveWindowsOnExit, 0);
    EXPECT_EQ(sysStyles.adminMode, 1);
    EXPECT_EQ(sysStyles.writeErrorLog, 0);
    EXPECT_EQ(sysStyles.warningBeep, 0);
    EXPECT_EQ(sysStyles.autosaveOn, 0);
    EXPECT_EQ(sysStyles.autosaveMinutes, 9);

    Load(Full(80, 600, "MY.LOG", 6));  // a side below 100: unknown size
    EXPECT_EQ(gSavedScreenWidth, 0);
    EXPECT_EQ(gSavedScreenHeight, 0);

    Load(Full(1024, 768, std::string(300, 'L'), 300));  // too long a name is skipped
    EXPECT_STREQ(sysStyles.LogName(), "TAVRIX.LOG");
    // All 300 bytes of the name lie inside the record, so the reader can step over them and still
    // find the 9 behind.
    EXPECT_EQ(sysStyles.autosaveMinutes, 9);

    // Only 6 bytes follow the name length, so a name of 40 cannot be stepped over. The fields
    // after it keep their defaults, 1 for the beep and 5 minutes, instead of the 0 and 9 stored
    // there.
    Load(Full(1024, 768, "", 40));  // a name reaching past the record
    EXPECT_STREQ(sysStyles.LogName(), "TAVRIX.LOG");
    EXPECT_EQ(sysStyles.warningBeep, 1);
    EXPECT_EQ(sysStyles.autosaveMinutes, 5);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Home and Windows folders this user may not write (a shared or locked-down
// account): the shipped settings are read all the same, and the cause told
// is the permission, once.
TEST_F(SettingsFile, AFolderThatCannotBeWrittenGivesTheShippedSettingsAndTheCause) {
    Text a(5001);
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    for (TestFolder* f : {&home, &windows}) fs::permissions(f->HostPath(""), readOnly);
    // 0: as expected; else which check failed.
    auto run = [&]() -> int {
        LoadConfig(3);
        const Error* why = SettingsNotKept();
        if (a.data != "dflt") return 2;  // the shipped record, not the bare default
        if (!why) return 3;
        if (why->Code() != kErrCreate || why->Argument() != 5) return 10 + why->Argument();
        if (home.Exists(user)) return 4;
        return 0;
    };
    int result = 0;
    if (geteuid() == 0) {
        // The superuser writes anywhere: the run is a plain user's.
        const pid_t child = fork();
        if (child == 0) {
            setenv("TMPDIR", "/tmp", 1);  // one the plain user may write
            // The group is changed first, since after setuid the process may no longer change it.
            // _exit leaves without running exit handlers or flushing output buffers copied from
            // the parent.
            _exit(setgid(65534) == 0 && setuid(65534) == 0 ? run() : 9);
        }
        int status = 0;
        waitpid(child, &status, 0);
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    } else {
        result = run();
    }
    // Write permission is given back before the fixture ends, because nothing inside a read-only
    // folder can be removed by a plain user.
    for (TestFolder* f : {&home, &windows}) fs::permissions(f->HostPath(""), fs::perms::owner_all);
    EXPECT_EQ(result, 0);
}

}  // namespace

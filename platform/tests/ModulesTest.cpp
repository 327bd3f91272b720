// Modules and resources: lookup in a program directory made by hand, the
// loader's refusals, and the dialog template layout.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dlgtemplate.h"
#include "platform/modules.h"
#include "platform/resources.h"
#include "platform/system.h"
#include "testsupport/TestFolder.h"

namespace {

const unsigned char kEnglish[] = "English";
const unsigned char kLanguageId[] = {0xEA, 0x03, 0, 0};
// A 1x1 24-bit DIB: header, then one blue pixel padded to 4 bytes.
const unsigned char kBitmap[] = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0};
const unsigned char kTemplate[] = {1, 2, 3, 4};

// In directory order: by type, ids before names, names in byte order.
const TavrixResourceEntry kEntries[] = {
    {2, 100, nullptr, sizeof kBitmap, kBitmap},
    {5, 2, nullptr, sizeof kTemplate, kTemplate},
    {5, 0, "DLG_FUN_FIND", sizeof kTemplate, kTemplate},
    {5, 0, "DLG_SHUBLON", sizeof kTemplate, kTemplate},
    {6, 3, nullptr, 1, reinterpret_cast<const unsigned char*>("")},
    {6, 5, nullptr, 0, nullptr},  // empty, without data
    {6, 65280, nullptr, sizeof kEnglish, kEnglish},
    {555, 1, nullptr, sizeof kLanguageId, kLanguageId},
};
const TavrixResourceDirectory kDirectory = {kTavrixResourceMagic, sizeof kEntries / sizeof kEntries[0], kEntries};

class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override { platform::SetProgramResources(&kDirectory); }
    void TearDown() override { platform::SetProgramResources(nullptr); }
};

TEST_F(ProgramResources, FoundByIdHashTextOrName) {
    struct Case {
        const char* name;
        const char* type;
        DWORD size;  // 0: absent
        DWORD error;
    } cases[] = {
        {MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(555), 4, 0},
        {"#1", "#555", 4, 0},
        {MAKEINTRESOURCEA(2), RT_DIALOG, 4, 0},
        {"dlg_fun_find", RT_DIALOG, 4, 0},
        {"DLG_SHUBLON", RT_DIALOG, 4, 0},
        {"DLG_PATH_MAKE_SHUB", RT_DIALOG, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCEA(3), RT_DIALOG, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(556), 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(1), 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {MAKEINTRESOURCEA(1), "NAMEDTYPE", 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"#x1", RT_DIALOG, 0, ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        HRSRC r = FindResourceA(nullptr, c.name, c.type);
        SCOPED_TRACE(IS_INTRESOURCE(c.name) ? std::to_string(uintptr_t(c.name)) : std::string(c.name));
        if (c.size) {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(SizeofResource(nullptr, r), c.size);
            EXPECT_NE(LockResource(LoadResource(nullptr, r)), nullptr);
        } else {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    // The program's own handle reaches the same directory as a null one.
    HRSRC r = FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(555));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(0, memcmp(LockResource(LoadResource(nullptr, r)), kLanguageId, 4));
}

TEST_F(ProgramResources, StringsAreCutToTheBufferAndMissingOnesEmpty) {
    char buffer[16];
    EXPECT_EQ(LoadStringA(nullptr, 65280, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "English");
    EXPECT_EQ(LoadStringA(nullptr, 65280, buffer, 4), 3);
    EXPECT_STREQ(buffer, "Eng");
    strcpy(buffer, "stale");
    EXPECT_EQ(LoadStringA(nullptr, 4, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    strcpy(buffer, "stale");
    EXPECT_EQ(LoadStringA(nullptr, 3, buffer, sizeof buffer), 0);  // present but empty
    EXPECT_STREQ(buffer, "");
    strcpy(buffer, "stale");
    EXPECT_EQ(LoadStringA(nullptr, 5, buffer, sizeof buffer), 0);  // present without data
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(LoadStringA(nullptr, 0x10000 + 65280, buffer, sizeof buffer), 0);
}

TEST_F(ProgramResources, BitmapsMenusAndIconsAnswerNullWhenAbsent) {
    EXPECT_NE(LoadBitmapA(nullptr, MAKEINTRESOURCEA(100)), nullptr);
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(101)), nullptr);
    EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
}

TEST(Modules, LoaderRefusesWhatIsNotAModuleOfTheProgramFolder) {
    const std::string folder = platform::ProgramFolder();
    ASSERT_EQ(folder.back(), '/');

    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("no-such-module.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    // A file that exists, but outside the program folder.
    TestFolder outside;
    outside.Write("x.dll", "");
    EXPECT_EQ(LoadLibraryA(outside.HostPath("x.dll").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // In the program folder, but not a shared object.
    std::string junk = "junk-" + std::to_string(GetCurrentProcessId()) + ".dll";
    FILE* f = fopen((folder + junk).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("not a module", f);
    fclose(f);
    EXPECT_EQ(LoadLibraryA(junk.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    remove((folder + junk).c_str());

    EXPECT_EQ(LoadLibraryA(""), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Modules, TheProgramHasNoExportsAndUnknownHandlesAreRefused) {
    EXPECT_EQ(GetProcAddress(nullptr, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    int notAModule = 0;
    HMODULE bogus = reinterpret_cast<HMODULE>(&notAModule);
    EXPECT_FALSE(FreeLibrary(bogus));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(FindResourceA(bogus, MAKEINTRESOURCEA(1), RT_STRING), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetModuleHandleA("never-loaded.dll"), nullptr);
}

// A caption and two items: the first ends on a 2-byte boundary, so the
// second must start after two bytes of padding.
platform::DialogTemplate SampleDialog() {
    platform::DialogTemplate d;
    d.style = 0x80C80080;
    d.x = 19;
    d.y = 41;
    d.cx = 269;
    d.cy = -158;
    d.caption = u"\u041A";
    platform::DialogItemTemplate ok;
    ok.style = 0x50010001;
    ok.id = 1;
    ok.windowClass = {true, 0x80, {}};
    ok.title = {false, 0, u"OK"};
    platform::DialogItemTemplate custom;
    custom.exStyle = 0x200;
    custom.id = 0xFFFF;
    custom.windowClass = {false, 0, u"TavrixWin"};
    custom.title = {true, 105, {}};
    custom.creationData = {7, 8};
    d.items = {ok, custom};
    return d;
}

TEST(DialogTemplate, WrittenLayoutMatchesTheStoredFormat) {
    std::vector<BYTE> bytes = platform::WriteDialogTemplate(SampleDialog());
    // Header: style, extended style, count 2, x 19, y 41, cx 269, cy -158.
    const BYTE header[] = {0x80, 0x00, 0xC8, 0x80, 0, 0, 0, 0, 2, 0, 19, 0, 41, 0, 0x0D, 0x01, 0x62, 0xFF};
    ASSERT_GE(bytes.size(), sizeof header);
    EXPECT_EQ(0, memcmp(bytes.data(), header, sizeof header));
    // No menu, no class, caption "К" + NUL: 18 + 2 + 2 + 4 = 26, padded to 28.
    EXPECT_EQ(bytes[18] | bytes[19] << 8, 0);
    EXPECT_EQ(bytes[22] | bytes[23] << 8, 0x041A);
    EXPECT_EQ(bytes[26], 0);
    EXPECT_EQ(bytes[27], 0);
    // First item at 28: class 0xFFFF 0x0080 after its 18-byte header.
    EXPECT_EQ(bytes[28 + 16], 1);
    EXPECT_EQ(bytes[28 + 18] | bytes[28 + 19] << 8, 0xFFFF);
    EXPECT_EQ(bytes[28 + 20] | bytes[28 + 21] << 8, 0x0080);
    // Title "OK" (6 bytes), creation data 0: the item ends at 28 + 30 = 58;
    // the second item starts at 60 and ends with creation size 4, then 7, 8.
    EXPECT_EQ(bytes[60 + 4], 0x00);
    EXPECT_EQ(bytes[60 + 5], 0x02);
    EXPECT_EQ(bytes.size(), 60u + 18 + 20 + 4 + 2 + 2);
    EXPECT_EQ(bytes[bytes.size() - 4], 4);
    EXPECT_EQ(bytes[bytes.size() - 2], 7);
    EXPECT_EQ(bytes[bytes.size() - 1], 8);
}

TEST(DialogTemplate, ParsesBackAndRefusesEveryTruncation) {
    platform::DialogTemplate d = SampleDialog();
    d.style |= platform::kDialogSetFontStyle;
    d.pointSize = 8;
    d.faceName = u"Helv";
    d.menu = {true, 5, {}};
    std::vector<BYTE> bytes = platform::WriteDialogTemplate(d);
    platform::DialogTemplate back;
    ASSERT_TRUE(platform::ParseDialogTemplate(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back, d);
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(platform::ParseDialogTemplate(bytes.data(), n, back)) << n;
    // A creation-data size of 1 is shorter than its own word.
    bytes[bytes.size() - 4] = 1;
    EXPECT_FALSE(platform::ParseDialogTemplate(bytes.data(), bytes.size(), back));
}

}  // namespace

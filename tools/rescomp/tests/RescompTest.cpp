// The resource compiler: the test module rctest.dll, compiled from
// tests/data/rctest.rc at build time and loaded like any module of the
// program folder, and the errors of bad scripts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Dump.h"
#include "Script.h"
#include "Writer.h"
#include "core/ByteOrder.h"
#include "platform/dlgtemplate.h"
#include "platform/modules.h"
#include "platform/resources.h"
#include "platform/system.h"
#include "testsupport/TestFolder.h"

namespace {

// Every test gets its own reference to rctest.dll from SetUp, and TearDown insists that it can
// still be released. A test that drops the reference itself must load the module again before it
// ends.
class TestModule : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryA("rctest.dll");
        ASSERT_NE(module, nullptr) << "error " << GetLastError();
    }
    void TearDown() override { EXPECT_TRUE(FreeLibrary(module)); }

    // Answers a copy of the resource's bytes. A missing resource and one without data both give an
    // empty vector; callers that need the difference read GetLastError right after, while
    // FindResourceA's error still stands.
    std::vector<uint8_t> Bytes(const char* name, const char* type) {
        HRSRC r = FindResourceA(module, name, type);
        if (!r) return {};
        auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(module, r)));
        return std::vector<uint8_t>(p, p + SizeofResource(module, r));
    }
    // A template that does not parse fails the test here but does not stop it, so the caller's own
    // checks still run on what was filled in.
    platform::DialogTemplate Dialog(const char* name) {
        std::vector<uint8_t> bytes = Bytes(name, RT_DIALOG);
        platform::DialogTemplate d;
        EXPECT_TRUE(platform::ParseDialogTemplate(bytes.data(), bytes.size(), d));
        return d;
    }

    HMODULE module = nullptr;
};

TEST_F(TestModule, DialogParsesBackIntoItsItems) {
    platform::DialogTemplate d = Dialog(MAKEINTRESOURCEA(2));
    EXPECT_EQ(d.style, 0x80C80080u);  // DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.y, 20);
    EXPECT_EQ(d.cx, 200);
    EXPECT_EQ(d.cy, 100);
    EXPECT_EQ(d.caption, u"Каталог");
    EXPECT_EQ(d.menu, platform::TemplateName{});
    ASSERT_EQ(d.items.size(), 3u);

    const auto& ok = d.items[0];
    EXPECT_EQ(ok.id, 1);
    // WS_CHILD 0x40000000, WS_TABSTOP 0x10000 and BS_DEFPUSHBUTTON 1.
    EXPECT_EQ(ok.style, 0x40010001u);
    EXPECT_EQ(ok.windowClass, (platform::TemplateName{true, 0x80, {}}));
    EXPECT_EQ(ok.title.text, u"&OK");
    EXPECT_EQ(ok.x, 10);
    EXPECT_EQ(ok.cy, 14);

    const auto& custom = d.items[1];
    EXPECT_EQ(custom.windowClass.text, u"TavrixWin");
    EXPECT_EQ(custom.exStyle, 0x200u);
    EXPECT_TRUE(custom.title.text.empty() && !custom.title.isOrdinal);

    const auto& icon = d.items[2];
    // Item ids are 16 bits wide, so the script's -1 reads back as 0xFFFF.
    EXPECT_EQ(icon.id, 0xFFFF);
    EXPECT_EQ(icon.windowClass, (platform::TemplateName{true, 0x82, {}}));
    EXPECT_EQ(icon.title, (platform::TemplateName{true, 105, {}}));
    EXPECT_EQ(icon.x, -1);
    EXPECT_EQ(icon.creationData, (std::vector<BYTE>{7, 8}));

    // Items start on 4-byte boundaries of the template: the first one right
    // after the 18-byte header, empty menu and class and the caption.
    std::vector<uint8_t> bytes = Bytes(MAKEINTRESOURCEA(2), RT_DIALOG);
    // The caption has 7 letters and a terminator of 2 bytes each, so it ends at 18 + 2 + 2 + 16 =
    // 38, and rounding up to a multiple of 4 gives 40.
    size_t first = (18 + 2 + 2 + 2 * (7 + 1) + 3) & ~size_t(3);
    // An item starts with two 4-byte styles and four 2-byte coordinates, which puts its id at
    // offset 16, here byte 56. The size check keeps that read inside the vector.
    ASSERT_GT(bytes.size(), first + 18);
    EXPECT_EQ(bytes[first + 16], 1);  // the id of the OK button
}

TEST_F(TestModule, NamedDialogWithFont) {
    platform::DialogTemplate d = Dialog("DLG_FUN_FIND");
    // Names are stored in upper case and found in any case. The template checks on d show that the
    // size compared here is not that of two missing resources.
    EXPECT_EQ(Bytes("dlg_fun_find", RT_DIALOG).size(), Bytes("DLG_FUN_FIND", RT_DIALOG).size());
    EXPECT_EQ(d.style, 0x40000440u);  // DS_CONTROL | WS_CHILD | DS_SETFONT
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.faceName, u"Helv");
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_EQ(d.items[0].windowClass.ordinal, 0x81);
    EXPECT_TRUE(Bytes("DLG_SHUBLON", RT_DIALOG).empty());
    // The type exists and only the name is missing; a type the module lacks altogether gives
    // ERROR_RESOURCE_TYPE_NOT_FOUND, as the custom data test checks with type 301.
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(TestModule, StringsAreWindows1251) {
    char buffer[64];
    // The returned length leaves out the terminator.
    EXPECT_EQ(LoadStringA(module, 1, buffer, sizeof buffer), 8);
    EXPECT_STREQ(buffer, "Continue");
    LoadStringA(module, 2, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "\xCA\xE0\xF2\xE0\xEB\xEE\xE3\t\xF2\xEE\xEC\xE0");
    // Strings are stored in blocks of 16 numbered id / 16 + 1, so this one comes from block 2501,
    // far from the others in block 1.
    LoadStringA(module, 40000, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "raw \xC0 byte");
    // Id 3 shares block 1 with ids 1 and 2, so the block is found but its entry is empty: the
    // length is 0 and the buffer becomes an empty text.
    EXPECT_EQ(LoadStringA(module, 3, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(TestModule, MenusBitmapAndCustomData) {
    // Standard template: header, popup "&File" (0x10 | 0x80 last), its items.
    std::vector<uint8_t> menu = Bytes(MAKEINTRESOURCEA(1), RT_MENU);
    ASSERT_GE(menu.size(), 6u);
    EXPECT_EQ(byte_order::Get32(menu.data()), 0u);
    // The first item's flags follow the 4-byte header: 0x10 | 0x80 = 0x90.
    EXPECT_EQ(menu[4], 0x90);
    EXPECT_NE(LoadMenuA(module, MAKEINTRESOURCEA(1)), nullptr);

    // Compact template of type 26: {id, flags} pairs.
    const uint16_t compact[] = {2100, 0x10, 2101, 0, 0, 0x800, 2106, 0x80, 2500, 0x90, 2501, 0x80};
    std::vector<uint8_t> expected;
    // A popup's items follow it directly, and 0x80 ends each level: 2106 closes the popup 2100,
    // 2500 is the last entry of the top level, and 2501 closes the popup 2500. Each word is
    // appended low byte first.
    for (uint16_t w : compact) {
        expected.resize(expected.size() + 2);
        byte_order::Put16(expected.data() + expected.size() - 2, w);
    }
    EXPECT_EQ(Bytes(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(26)), expected);

    std::vector<uint8_t> bitmap = Bytes(MAKEINTRESOURCEA(100), RT_BITMAP);
    ASSERT_EQ(bitmap.size(), 70u - 14);  // without the file header
    // The low byte of the info header's size field, which shows that the data starts at that
    // 40-byte header.
    EXPECT_EQ(bitmap[0], 40);
    EXPECT_NE(LoadBitmapA(module, MAKEINTRESOURCEA(100)), nullptr);
    EXPECT_EQ(LoadBitmapA(module, MAKEINTRESOURCEA(101)), nullptr);

    // The word 0x1234 is stored low byte first, and the text adds no terminator.
    EXPECT_EQ(Bytes(MAKEINTRESOURCEA(7), MAKEINTRESOURCEA(300)), (std::vector<uint8_t>{1, 2, 0x34, 0x12, 'a', 'b'}));
    EXPECT_TRUE(Bytes(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(301)).empty());
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
}

// Follows the reference count: SetUp holds one, byPath and again raise it to three, and their
// release brings it back to one. Each successful LoadLibraryA needs its own FreeLibrary even
// though the handle is the same.
TEST_F(TestModule, LoadedOnceWhateverTheSpellingOfItsName) {
    // The system form of a path in the program folder, any case.
    std::string system = "Z:" + platform::ProgramFolder() + "RCTEST.DLL";
    for (char& c : system)
        if (c == '/') c = '\\';
    HMODULE byPath = LoadLibraryA(system.c_str());
    EXPECT_EQ(byPath, module);
    char name[512];
    ASSERT_GT(GetModuleFileNameA(module, name, sizeof name), 0u);
    EXPECT_TRUE(std::string(name).ends_with("\\rctest.dll")) << name;
    // A null name stands for the program itself, so this handle gives the path of the test
    // executable.
    ASSERT_GT(GetModuleFileNameA(GetModuleHandleA(nullptr), name, sizeof name), 0u);
    EXPECT_TRUE(std::string(name).ends_with("\\rescomp_tests")) << name;
    HMODULE again = LoadLibraryA("RcTest.dll");
    EXPECT_EQ(again, module);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(FreeLibrary(byPath));
    EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(1), RT_STRING), nullptr);  // still loaded

    // Dropping the last reference unloads it; the handle is then unknown.
    HMODULE other = LoadLibraryA("rctest.dll");
    EXPECT_TRUE(FreeLibrary(other));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    module = LoadLibraryA("rctest.dll");  // for TearDown
}

TEST_F(TestModule, DumpListsEveryResource) {
    std::ostringstream out;
    rescomp::DumpDirectory(*platform::ModuleResources(module), out);
    const std::string text = out.str();
    // Looks for these lines anywhere in the listing, so their order and the remaining lines are
    // not checked. In the control line #105 is the icon's ordinal, 65535 the id -1, #130 the class
    // ordinal 0x82 (STATIC), and the style is WS_CHILD with SS_ICON (3).
    for (const char* line : {"STRING 2 \"Каталог\\tтома\"\n", "555/1 (4 bytes) = 1002\n", "BITMAP 100 (56 bytes)\n",
                             "DIALOG DLG_FUN_FIND (", "    CONTROL #105 65535 #130 style 0x40000003 at -1,-1 size 1x1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// Answers the message of the ScriptError a script raises, or "" when it compiles. Sorting is part
// of it because duplicates are reported there and not by the parser.
std::string CompileError(const std::string& script) {
    try {
        std::vector<rescomp::Resource> resources;
        rescomp::ParseScript(script, "bad.rc", ".", resources);
        rescomp::SortResources(resources);
    } catch (const rescomp::ScriptError& e) {
        return e.what();
    }
    return "";
}

TEST(Rescomp, BadScriptsAreReportedWithTheirLine) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"STRINGTABLE { 1 \"a\" }\nSTRINGTABLE { 1 \"b\" }", "bad.rc:2: duplicate resource (first at bad.rc:1)"},
        {"STRINGTABLE { 0 \"a\" }", "bad.rc:1: id must be 1-65535"},
        {"STRINGTABLE { 1 \"\xE4\xB8\xAD\" }", "bad.rc:1: character U+4E2D is not in Windows-1251"},
        {"STRINGTABLE {\n 1 \"open", "bad.rc:2: unterminated text"},
        {"DIALOG 1 0 0 10 10 STYLE WS_NOSUCH { }", "bad.rc:1: unknown name WS_NOSUCH"},
        {"COMMANDMENU 1 { POPUP 2 { } }", "bad.rc:1: empty menu level"},
        {"300 1 { BYTE 256 }", "bad.rc:1: value does not fit its width"},
        {"300 1 FILE \"missing.bin\"", "bad.rc:1: cannot read"},
        {"MENU 1 { POPUP \"&File\" { MENUITEM \"x\" } }", "bad.rc:1: expected a number"},
        {"0 1 { }", "bad.rc:1: type must be 1-65535"},
    };
    for (const auto& c : cases) {
        std::string error = CompileError(c.script);
        // Only the beginning is compared, so a message may go on with further detail. A script
        // that compiles gives "" and fails the comparison. In the code page case the bytes E4 B8
        // AD are the UTF-8 form of U+4E2D.
        EXPECT_EQ(error.substr(0, strlen(c.error)), c.error) << c.script;
    }
}

// The script gives its resources out of order, so the result shows the sort: type 5 (dialogs)
// before type 6 (strings), and within type 5 the id 3, then A, then B.
TEST(Rescomp, SourceHoldsTheSortedDirectory) {
    std::vector<rescomp::Resource> resources;
    rescomp::ParseScript("DIALOG b 0 0 1 1 { }  DIALOG A 0 0 1 1 { }  5 3 { }  STRINGTABLE { 9 \"x\" }", "s.rc", ".",
                         resources);
    rescomp::SortResources(resources);
    ASSERT_EQ(resources.size(), 4u);
    EXPECT_EQ(resources[0].id, 3);  // ids before names within a type
    EXPECT_EQ(resources[1].name, "A");
    EXPECT_EQ(resources[2].name, "B");
    EXPECT_EQ(resources[3].type, 6);
    std::string source = rescomp::WriteSource(resources, "Sym");
    // A resource without data gets no array, only a null pointer and size 0.
    EXPECT_NE(source.find("{5, 3, nullptr, 0, nullptr},"), std::string::npos) << source;
    // Array names carry the position in the sorted list: A is at index 1, and index 0 has an id
    // and therefore no name array.
    EXPECT_NE(source.find("const char kName1[] = \"A\";"), std::string::npos);
    EXPECT_NE(source.find("TavrixResourceDirectory Sym = {kTavrixResourceMagic, 4, kEntries};"), std::string::npos);
}

// A header's "kName = number" pairs name ids and values; a name the header
// gives two values is an error.
TEST(Rescomp, IncludedHeaderNamesNumbers) {
    TestFolder dir;
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the parser reads it.
    std::ofstream(dir.HostPath("ids.h")) << "enum Id : int {\n    kOpen = 2101,  // File\n    kMask = 0x10,\n};\n";
    std::ofstream(dir.HostPath("twice.h")) << "enum { kOpen = 1 };\n";
    std::vector<rescomp::Resource> resources;
    rescomp::ParseScript("INCLUDE \"ids.h\"  COMMANDMENU 1 { POPUP kOpen { ITEM kOpen } }  300 kOpen { WORD kMask | 1 }",
                         "s.rc", dir.HostPath("").string(), resources);
    ASSERT_EQ(resources.size(), 2u);
    // 2101 is 0x0835, stored as 35 08. The popup is alone on its level, so its flags are 0x10 |
    // 0x80 = 0x90; its single item has 0x80.
    EXPECT_EQ(resources[0].data, (std::vector<uint8_t>{0x35, 0x08, 0x90, 0x00, 0x35, 0x08, 0x80, 0x00}));
    EXPECT_EQ(resources[1].id, 2101);
    // kMask | 1 is 0x10 | 1 = 0x11, widened to a word.
    EXPECT_EQ(resources[1].data, (std::vector<uint8_t>{0x11, 0x00}));
    resources.clear();
    // The second header gives kOpen the value 1 after the first gave it 2101.
    EXPECT_THROW(rescomp::ParseScript("INCLUDE \"ids.h\"  INCLUDE \"twice.h\"", "s.rc", dir.HostPath("").string(), resources),
                 rescomp::ScriptError);
}

}  // namespace

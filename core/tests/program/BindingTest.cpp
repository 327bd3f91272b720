// Language binding and resource lookup against the test libraries built
// beside this program: tavone32 (1001), tavtwo32 (1002), tavno432 (no
// ordinal 4), tavnul32 (language id 0), QZM32.dll and TAVI32.DLL.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Crc16.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "core/Resources.h"
#include "platform/headless.h"
#include "platform/modules.h"
#include "platform/window.h"
#include "testsupport/RaisedBy.h"

extern "C" const TavrixResourceDirectory CoreTestProgramResources;

namespace {

using CountProc = int (*)();

// How often the library of file name called its lock (ordinal 7) and unlock
// (8); keeps a reference so the library stays loaded while held.
struct Counters {
    // LoadLibraryA adds a reference to a library that is already loaded, so the counters read are
    // those of the very module being bound.
    explicit Counters(const char* name) : module(LoadLibraryA(name)) {}
    ~Counters() { FreeLibrary(module); }
    int Locks() { return reinterpret_cast<CountProc>(GetProcAddress(module, MAKEINTRESOURCEA(7)))(); }
    int Unlocks() { return reinterpret_cast<CountProc>(GetProcAddress(module, MAKEINTRESOURCEA(8)))(); }
    HMODULE module;
};

// The string is built from the reported size, so the resource needs no terminating zero.
std::string Text(uint16_t id) {
    uint32_t size = 0;
    HGLOBAL data = FindResourceData(id, MAKEINTRESOURCEA(61), &size);
    return std::string(static_cast<const char*>(LockResource(data)), size);
}

class LanguageBinding : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::Reset();
        platform::SetProgramResources(&CoreTestProgramResources);
    }
    // The binding is global, so it is undone after each test, including one that stopped at a
    // failed assertion.
    void TearDown() override { UnbindLanguage(); }
};

TEST_F(LanguageBinding, SavedIdMissingFallsBackTo1001AndLocksOnce) {
    Counters one("tavone32.dll");
    int locks = one.Locks(), unlocks = one.Unlocks();

    // The one library claiming 1003 doesn't qualify, so the search goes on with 1001. The
    // libraries that were tried and not taken must be unloaded again, which the null module
    // handles below show.
    BindLanguage(1003);  // tavno432 says 1003 but lacks ordinal 4
    EXPECT_EQ(GetLanguageId(), 1001);
    EXPECT_EQ(GetLanguageLibraryHandle(), one.module);
    EXPECT_EQ(one.Locks(), locks + 1);
    for (const char* skipped : {"tavno432.dll", "tavnul32.dll", "tavtwo32.dll"})
        EXPECT_EQ(GetModuleHandleA(skipped), nullptr) << skipped;

    UnbindLanguage();
    // The count can still be read after unbinding because the Counters object holds its own
    // reference to the library.
    EXPECT_EQ(one.Unlocks(), unlocks + 1);
    EXPECT_EQ(one.Locks(), locks + 1);
}

TEST_F(LanguageBinding, AnyIdTakesAQualifyingLibrary) {
    Counters one("tavone32.dll"), two("tavtwo32.dll");
    // Id 0 may pick either library, so the locks of both are added up. Whichever is chosen,
    // exactly one lock must be made.
    int total = one.Locks() + two.Locks();
    BindLanguage(0);
    EXPECT_TRUE(GetLanguageId() == 1001 || GetLanguageId() == 1002) << GetLanguageId();
    EXPECT_EQ(one.Locks() + two.Locks(), total + 1);
    // Binding again needs no UnbindLanguage call first.
    BindLanguage(1002);
    EXPECT_EQ(GetLanguageId(), 1002);
}

TEST_F(LanguageBinding, StringsOverridesAndFormats) {
    char buffer[64];
    // With nothing bound, the form that takes a buffer returns null, while LoadResString gives an
    // empty string.
    EXPECT_EQ(LoadResStringTo(100, buffer, sizeof buffer), nullptr);  // nothing bound
    EXPECT_STREQ(LoadResString(100), "");

    BindLanguage(1001);
    EXPECT_STREQ(LoadResString(100), "Library one");
    EXPECT_STREQ(LoadResString(99), "");
    SetStringOverride(100, "Mine");
    // A second override replaces the first and isn't stacked on it, so one removal brings the
    // library's text back.
    SetStringOverride(100, "Mine again");
    EXPECT_STREQ(LoadResString(100), "Mine again");
    RemoveStringOverride(100);
    EXPECT_STREQ(LoadResString(100), "Library one");

    EXPECT_STREQ(FormatResString(101, 5u, "seven"), "Value 5 of seven");
    // Eight bytes hold the seven characters of "Value 5" and the terminating zero.
    EXPECT_STREQ(FormatResStringTo(101, buffer, 8, 5u, "seven"), "Value 5");  // cut to the buffer
    // The argument is itself a loaded string, so loading the format must not overwrite it.
    EXPECT_STREQ(FormatResString(101, 6u, LoadResString(100)), "Value 6 of Library one");

    // Error texts come from the bound library now.
    char message[128];
    EXPECT_STREQ(Error::GetText(Error(101, 3, "x"), message, sizeof message), "Value 3 of x");
}

TEST_F(LanguageBinding, ResourcesAreLookedUpInTheFixedOrder) {
    InitResources();
    EXPECT_EQ(Text(3), "prog");  // no language library bound yet
    BindLanguage(1001);
    // Each text names the library it came from. Id 3 came from the program before the binding and
    // now comes from the language library, so the program is asked after it.
    EXPECT_EQ(Text(1), "qzm");
    EXPECT_EQ(Text(2), "tavi");
    EXPECT_EQ(Text(3), "lang");
    EXPECT_EQ(Text(4), "prog");
    Raised missing = RaisedBy([] { FindResourceData(5, MAKEINTRESOURCEA(61)); });
    // A resource found nowhere raises error 682 with the resource id as its argument.
    EXPECT_EQ(missing.code, 682);
    EXPECT_EQ(missing.argument, 5);

    WNDCLASSA wc;
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "TavrixPopup", &wc));
    EXPECT_EQ(wc.style, UINT(CS_GLOBALCLASS | CS_BYTEALIGNWINDOW | CS_SAVEBITS));
    // A second registration fails and ends the start-up.
    EXPECT_THROW(InitResources(), QuitApp);
    auto boxes = platform::headless::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "RegisterClasses fail");
    EXPECT_EQ(boxes[0].caption, "Tavrix");
}

TEST_F(LanguageBinding, PluralForms) {
    char out[32];
    BindLanguage(1002);  // no plural tables: the word itself
    EXPECT_STREQ(PluralForm("Doc", 21, out, sizeof out), "Doc");

    BindLanguage(1001);
    struct Case {
        int32_t count;
        const char* form;
    } cases[] = {{1, "f1"}, {21, "f1"}, {22, "f2"}, {104, "f2"}, {25, "f3"}, {111, "f3"},
                 {12, "f3"}, {0, "f4"}, {-1, "f5"}, {-2, "f2"}};
    for (const Case& c : cases) EXPECT_STREQ(PluralForm("Doc", c.count, out, sizeof out), c.form) << c.count;
    EXPECT_STREQ(PluralForm("doc", 2, out, sizeof out), "d2");  // keys are case-sensitive
    EXPECT_STREQ(PluralForm(nullptr, 0, out, sizeof out), "d4");
    EXPECT_STREQ(PluralForm("Short", 5, out, sizeof out), "Short");  // a table without the form
    // Two bytes leave room for one character of "f4" and the terminating zero.
    EXPECT_STREQ(PluralForm("Doc", 0, out, 2), "f");
}

LRESULT CALLBACK Answer(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Answers the query message with this program's own signature, as another window of the same
    // program would.
    if (msg == 2662) return LRESULT(InstanceSignature(nullptr));
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(LanguageBinding, InstanceSignatureIsTheCrcOfTheSectionName) {
    InitResources();
    const char text[] = "Test section";
    // sizeof counts the terminating zero, so the check value covers 13 bytes and not just the 12
    // characters.
    EXPECT_EQ(InstanceSignature(nullptr), Crc16(text, sizeof text, 0));

    WNDCLASSA wc{};
    wc.lpfnWndProc = Answer;
    wc.lpszClassName = "SignatureTest";
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND same = CreateWindowA("SignatureTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND other = CreateWindowA("TavrixWin", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Given a window, the function returns whether the signatures match, 1 or 0. The signature
    // itself comes back for a null window.
    EXPECT_EQ(InstanceSignature(same), 1u);
    EXPECT_EQ(InstanceSignature(other), 0u);
}

}  // namespace

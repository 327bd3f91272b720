// The English library shows English: no string, dialog text or pane title
// of a built-in form is Russian, and the slips users met are gone. The
// Russian names that stay are data (the user volume's stored area and
// attribute names, the plural tables' keys), not interface text.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dlgtemplate.h"
#include "platform/modules.h"
#include "platform/resources.h"

namespace {

constexpr int kStringType = 6, kDialogType = 5, kFormType = 120;

// Windows-1251 letters: А-я, Ё and ё.
bool HasCyrillic(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0xC0 || c == 0xA8 || c == 0xB8) return true;
    return false;
}

bool HasCyrillic(const std::u16string& text) {
    for (char16_t c : text)
        if (c >= 0x400 && c <= 0x4FF) return true;
    return false;
}

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

// Wordings that were shown and read wrong.
const char* const kSlips[] = {
    "codding", "Founded documents", "document contains entered", "being editing", "Words order",
};

std::string SlipIn(const std::string& text) {
    for (const char* slip : kSlips)
        if (text.find(slip) != std::string::npos) return slip;
    return {};
}

class EnglishTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module = LoadLibraryA("taveng32.dll");
        ASSERT_NE(module, nullptr);
    }
    static void TearDownTestSuite() { FreeLibrary(module); }

    static std::string String(int id) {
        char text[4096] = "";
        LoadStringA(module, UINT(id), text, sizeof text);
        return text;
    }
    static HMODULE module;
};

HMODULE EnglishTexts::module;

TEST_F(EnglishTexts, StringsAreEnglishAndFreeOfTheKnownSlips) {
    int strings = 0;
    for (int id = 0; id <= 0xFFFF; ++id) {
        const std::string text = String(id);
        if (text.empty()) continue;
        ++strings;
        EXPECT_FALSE(HasCyrillic(text)) << "string " << id;
        EXPECT_EQ(SlipIn(text), "") << "string " << id << ": " << text;
    }
    EXPECT_GT(strings, 500);
    // The menu item and the window it opens have one name.
    EXPECT_EQ(String(3617), String(6680));
    // The save dialog's size estimate.
    EXPECT_EQ(String(5570), "About %ld bytes needed");
    EXPECT_EQ(String(5571), "About %ld KB needed");
}

TEST_F(EnglishTexts, DialogCaptionsAndControlsAreEnglish) {
    std::vector<HRSRC> found;
    for (int id = 1; id <= 0xFFFF; ++id)
        if (HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(kDialogType))) found.push_back(r);
    for (const char* name : {"DLG_FUN_FIND", "DLG_PATH_MAKE_SHUB", "DLG_SHUBLON"})
        if (HRSRC r = FindResourceA(module, name, MAKEINTRESOURCEA(kDialogType))) found.push_back(r);
    EXPECT_GT(found.size(), 50u);
    for (HRSRC r : found) {
        platform::DialogTemplate dialog;
        ASSERT_TRUE(platform::ParseDialogTemplate(LockResource(LoadResource(module, r)), SizeofResource(module, r),
                                                  dialog));
        const std::string caption = Narrow(dialog.caption);
        EXPECT_FALSE(HasCyrillic(dialog.caption)) << caption;
        EXPECT_EQ(SlipIn(caption), "") << caption;
        for (const platform::DialogItemTemplate& item : dialog.items) {
            if (item.title.isOrdinal) continue;
            EXPECT_FALSE(HasCyrillic(item.title.text)) << "dialog \"" << caption << "\" control " << item.id;
            EXPECT_EQ(SlipIn(Narrow(item.title.text)), "") << "dialog \"" << caption << "\" control " << item.id;
        }
    }
}

// The built-in forms' pane titles ("\autotext" and "\text N" captions).
TEST_F(EnglishTexts, FormPaneTitlesAreEnglish) {
    for (int id : {1000, 1002, 1003, 1010}) {
        HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(kFormType));
        ASSERT_NE(r, nullptr) << id;
        const char* data = static_cast<const char*>(LockResource(LoadResource(module, r)));
        const std::string rtf(data, SizeofResource(module, r));
        int titles = 0;
        for (size_t at = rtf.find('&'); at != std::string::npos; at = rtf.find('&', at + 1)) {
            const std::string title = rtf.substr(at, rtf.find("\\par", at) - at);
            ++titles;
            // Cyrillic letters are written as \'c0 to \'ff.
            EXPECT_EQ(title.find("\\'"), std::string::npos) << "form " << id << ": " << title;
        }
        EXPECT_GT(titles, 0) << id;
    }
}

}  // namespace

// The product's resource libraries as the program finds them in its folder,
// loaded together with the language library.

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/modules.h"
#include "platform/resources.h"

namespace {

TEST(ProductLibraries, LoadTogetherWithTheLanguageLibrary) {
    // The first "QZM*.dll" of the program folder, as the program looks for it.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((platform::ProgramFolder() + "QZM*.dll").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);

    HMODULE qzm = LoadLibraryA(found.cFileName);
    HMODULE tavi = LoadLibraryA("TAVI32.DLL");
    HMODULE language = LoadLibraryA("taveng32.dll");
    ASSERT_NE(qzm, nullptr);
    ASSERT_NE(tavi, nullptr);
    ASSERT_NE(language, nullptr);

    EXPECT_NE(LoadBitmapA(qzm, MAKEINTRESOURCEA(100)), nullptr);  // marks a QZM library
    EXPECT_NE(LoadIconA(qzm, MAKEINTRESOURCEA(5)), nullptr);      // the next-disk prompt's picture
    char text[256];
    EXPECT_GT(LoadStringA(qzm, 6906, text, sizeof text), 0);      // the instance signature's text
    EXPECT_EQ(LoadStringA(tavi, 6906, text, sizeof text), 0);
    EXPECT_EQ(LoadStringA(language, 65280, text, sizeof text), 7);
    EXPECT_STREQ(text, "English");

    EXPECT_TRUE(FreeLibrary(language));
    EXPECT_TRUE(FreeLibrary(tavi));
    EXPECT_TRUE(FreeLibrary(qzm));
}

}  // namespace

// A program folder without language or resource libraries.

#include <gtest/gtest.h>

#include "testsupport/TestFolder.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "core/Resources.h"
#include "core/Saved.h"
#include "core/SysStyles.h"
#include "core/UserConfig.h"
#include "platform/headless.h"
#include "platform/profile.h"

namespace {

TEST(NoLibraries, BindingAndStartUpGiveUp) {
    platform::headless::Reset();
    // The failure is told to the user in a message box before the exception leaves, and no library
    // stays bound.
    EXPECT_THROW(BindLanguage(1001), ErrCancel);
    EXPECT_EQ(gLangDll, nullptr);

    TestFolder home, windows;
    platform::SetConfigFolder(windows.HostPath("").string());
    HomeFolder().SetFolder(home.SystemPath().c_str());
    EXPECT_EQ(sysStyles.available, 0);
    EXPECT_THROW(LoadConfig(3), ErrCancel);  // the system settings can't bind a library
    // Both folders are global settings, so they are put back here, before the checks that follow
    // and before the test folders go.
    HomeFolder().SetFolder(nullptr);
    platform::SetConfigFolder("");

    LoadResDll();  // no QZM library: runs without
    EXPECT_EQ(ResDllLibrary(), nullptr);
    EXPECT_THROW(LoadMainResourceLibrary(), QuitApp);

    auto boxes = platform::headless::MessageBoxes();
    // Binding, loading the settings and loading the main resource library each show one box, in
    // that order. LoadResDll does without its library silently, so it adds none.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Can't load language-specific DLL");
    EXPECT_EQ(boxes[0].caption, "Tavrix");
    EXPECT_EQ(boxes[1].text, "Can't load language-specific DLL");
    EXPECT_EQ(boxes[2].text, "Can't load TAVI32.DLL");
}

}  // namespace

// The folder prompts on the headless backend: the next-file box with its
// folder field, the "Update directory" prompt, and the folder tree.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "DialogFixture.h"
#include "core/SysStyles.h"
#include "gui/FolderDialogs.h"
#include "platform/paths.h"
#include "testsupport/TestFolder.h"

namespace gui_test {
namespace {

namespace fs = std::filesystem;

class FolderDialogsTest : public DialogTest {
protected:
    void TearDown() override {
        sysStyles.warningBeep = 1;
        DialogTest::TearDown();
    }
    TestFolder temp;
    fs::path root = temp.HostPath("").parent_path();
};

TEST_F(FolderDialogsTest, AskNextFileJoinsTheTypedFolderAndTheName) {
    for (int beep : {1, 0}) {
        sysStyles.warningBeep = static_cast<uint16_t>(beep);
        char path[256] = "C:\\disk1\\arch_2.arj";
        std::string shown, message;
        const size_t beepsBefore = headless::Beeps().size();
        size_t beepsShown = 0;
        Script({[&] {
            Window* box = ModalDialog();
            ASSERT_NE(box, nullptr);
            beepsShown = headless::Beeps().size() - beepsBefore;
            shown = TextOf(GetDlgItem(box->handle, NextFileDlg::kFieldId));
            message = TextOf(GetDlgItem(box->handle, MessageDialog::kLabelId));
            SetWindowTextA(GetDlgItem(box->handle, NextFileDlg::kFieldId), "D:\\disk2");
            headless::PressKey(VK_RETURN);
        }});
        EXPECT_EQ(AskNextFile(path, 6681, nullptr), 1);
        EXPECT_STREQ(path, "D:\\disk2\\arch_2.arj");
        EXPECT_EQ(shown, "C:\\disk1");
        EXPECT_NE(message.find("arch_2.arj"), std::string::npos) << message;
        EXPECT_EQ(beepsShown, beep ? 1u : 0u);
    }
}

TEST_F(FolderDialogsTest, AskNextFileRefusesAnOverlongPathAndCancelKeepsThePath) {
    sysStyles.warningBeep = 0;
    char path[256] = "C:\\disk1\\arch_2.arj";
    const std::string longFolder = "D:\\" + std::string(245, 'd');
    bool stillOpen = false;
    size_t beeps = 0;
    Script({[&] {
                SetWindowTextA(GetDlgItem(ModalDialog()->handle, NextFileDlg::kFieldId), longFolder.c_str());
                beeps = headless::Beeps().size();
                headless::PressKey(VK_RETURN);
            },
            [&] {
                stillOpen = ModalDialog() != nullptr;
                beeps = headless::Beeps().size() - beeps;
                headless::PressKey(VK_ESCAPE);
            }});
    EXPECT_EQ(AskNextFile(path, 6681, "arch_3.arj"), 0);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(beeps, 1u);
    EXPECT_STREQ(path, "C:\\disk1\\arch_2.arj");
}

TEST_F(FolderDialogsTest, NameSuffixNumbers) {
    struct Case {
        const char* path;
        unsigned number;
    };
    const Case cases[] = {{"C:\\upd\\v1_3.up4", 3}, {"C:\\a_b\\v12.up4", 0}, {"x_17", 17}, {"x_.up4", 0},
                          {"C:\\u_2\\base_45_7.upd", 7}};
    for (const Case& c : cases) EXPECT_EQ(GetNameSuffixNumber(c.path), c.number) << c.path;
}

}  // namespace
}  // namespace gui_test

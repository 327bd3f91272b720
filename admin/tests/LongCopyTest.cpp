// The long copy on the headless backend: the dialog's "Abort" button is
// clicked after a chosen chunk, the questions are answered by key, and the
// volume files are compared byte for byte.
#include <cstring>
#include <functional>
#include <string>

#include "ArchiveWriter.h"
#include "GuiFixture.h"
#include "LongCopy.h"
#include "admin/Archive.h"
#include "core/ByteOrder.h"
#include "core/Paths.h"
#include "core/Resources.h"
#include "database/app/DataBaseHooks.h"
#include "testsupport/TestFolder.h"

namespace archive_test {
namespace {

namespace headless = platform::headless;
using namespace archive_format;

// Records the errors shown instead of showing them.
class ErrorRecorder : public ShellServices {
public:
    void ShowError(const Error& error) override { shown.push_back(error.Code()); }
    std::vector<int32_t> shown;
};

// The status-bar steps of the copy reach the test here.
std::function<void(uint32_t)> gOnStep;
int gBegun = 0, gEnded = 0;

class LongCopyTest : public gui_test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        SetShellServices(&errors);
        DataBaseHooks& hooks = GetDataBaseHooks();
        saved = hooks;
        hooks.beginStatusProgress = [](const char*, const char*, uint32_t) { ++gBegun; };
        hooks.stepStatusProgress = [](const char*, uint32_t done) {
            if (gOnStep) gOnStep(done);
        };
        hooks.endStatusProgress = [] { ++gEnded; };
        gBegun = gEnded = 0;
        // A volume file: the signature, then bytes of both kinds.
        volume = "DB40" + Sample(200000 - 4, 11);
        const std::string stream = BlockStream({{"VOLUME", volume, {65000}, true}});
        const auto parts = BlockParts(stream, {{40000, 90000}});
        for (size_t i = 0; i < parts.size(); ++i) folder.Write(PartName("V.UP4", uint32_t(i)), parts[i]);
        archive = folder.SystemPath("V.UP4");
        target = folder.SystemPath("LAWS.DB4");
    }
    void TearDown() override {
        gOnStep = nullptr;
        GetDataBaseHooks() = saved;
        LongCopyDlg::freeSpace = FreeSpaceForPath;
        GuiTest::TearDown();
    }

    // Clicks "Abort" once the copy has written chunk k (k from 1).
    void AbortAfterChunk(uint32_t k) {
        gOnStep = [this, k](uint32_t) {
            if (++steps != k) return;
            Window* dialog = ModalDialog();
            ASSERT_NE(dialog, nullptr);
            HWND button = GetDlgItem(dialog->handle, IDCANCEL);
            ASSERT_NE(button, nullptr);
            char text[64] = "";
            GetWindowTextA(button, text, sizeof text);
            buttonText = text;
            RECT r;
            GetClientRect(button, &r);
            const POINT p = headless::ScreenPoint(button, r.right / 2, r.bottom / 2);
            headless::Click(headless::Button::Left, p.x, p.y);
        };
        steps = 0;
    }

    // Answers each question box that waits with key (VK_RETURN: Yes;
    // VK_ESCAPE: No), noting its text.
    void Answer(UINT key) {
        headless::SetIdleHook([this, key] {
            auto* box = dynamic_cast<MessageDialog*>(ModalDialog());
            if (!box || dynamic_cast<LongCopyDlg*>(box)) return EndStalledModalRun();
            questions.push_back(box->message);
            headless::PressKey(key);
            return true;
        });
    }

    uint32_t RecordOffset() const {
        const std::string bytes = folder.Read("LAWS.DB4");
        return byte_order::Get32(reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size() - 4);
    }

    ErrorRecorder errors;
    DataBaseHooks saved;
    TestFolder folder;
    std::string volume, archive, target, buttonText;
    std::vector<std::string> questions;
    uint32_t steps = 0;
};

TEST_F(LongCopyTest, UninterruptedCopyIsTheVolume) {
    EXPECT_EQ(RunLongCopy(archive.c_str(), target.c_str()), 1);
    EXPECT_TRUE(folder.Read("LAWS.DB4") == volume);
    EXPECT_EQ(gBegun, 1);
    EXPECT_EQ(gEnded, 1);
    EXPECT_TRUE(errors.shown.empty());
}

TEST_F(LongCopyTest, InterruptedCopiesContinueToTheSameBytes) {
    Answer(VK_RETURN);
    AbortAfterChunk(2);
    EXPECT_EQ(RunLongCopy(archive.c_str(), target.c_str()), 1);
    EXPECT_EQ(buttonText, LoadResString(LongCopyDlg::kAbortId));
    EXPECT_EQ(errors.shown, std::vector<int32_t>{kErrAborted});
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], LoadResString(LongCopyDlg::kTerminatedId));
    std::string kept = folder.Read("LAWS.DB4");
    EXPECT_EQ(kept.substr(0, 4), "INS_");
    ASSERT_EQ(RecordOffset(), 2 * LongCopyDlg::kChunk);
    EXPECT_TRUE(kept.substr(4, 2 * LongCopyDlg::kChunk - 4) == volume.substr(4, 2 * LongCopyDlg::kChunk - 4));
    EXPECT_EQ(byte_order::Get16(reinterpret_cast<const uint8_t*>(kept.data()) + RecordOffset()), kPositionMagic);

    // Interrupted again after one more chunk: a fresh record.
    AbortAfterChunk(1);
    EXPECT_EQ(ContinueLongCopy(target.c_str()), 1);
    EXPECT_EQ(folder.Read("LAWS.DB4").substr(0, 4), "INS_");
    EXPECT_EQ(RecordOffset(), 3 * LongCopyDlg::kChunk);

    // Then interrupted just before the end, where the rest of the data is
    // shorter than the record it replaces.
    AbortAfterChunk(3);
    EXPECT_EQ(ContinueLongCopy(target.c_str()), 1);
    const uint32_t at = RecordOffset();
    EXPECT_EQ(at, 6 * LongCopyDlg::kChunk);
    EXPECT_GT(folder.Read("LAWS.DB4").size() - at, volume.size() - at);

    gOnStep = nullptr;
    EXPECT_EQ(ContinueLongCopy(target.c_str()), 1);
    EXPECT_TRUE(folder.Read("LAWS.DB4") == volume);
    EXPECT_EQ(questions.size(), 3u);
}

TEST_F(LongCopyTest, NewCopyRefusedForSpaceLeavesNoFile) {
    LongCopyDlg::freeSpace = [](const char*) -> int64_t { return 10; };
    Answer(VK_ESCAPE);
    EXPECT_EQ(RunLongCopy(archive.c_str(), target.c_str()), 0);
    EXPECT_FALSE(folder.Exists("LAWS.DB4"));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], LoadResString(LongCopyDlg::kDiskSpaceId));
}

TEST_F(LongCopyTest, NoToKeepingDeletesAndNoToSpaceKeepsAnUnfinishedCopy) {
    Answer(VK_ESCAPE);
    AbortAfterChunk(1);
    EXPECT_EQ(RunLongCopy(archive.c_str(), target.c_str()), 0);
    EXPECT_FALSE(folder.Exists("LAWS.DB4"));

    Answer(VK_RETURN);
    AbortAfterChunk(1);
    ASSERT_EQ(RunLongCopy(archive.c_str(), target.c_str()), 1);
    const std::string unfinished = folder.Read("LAWS.DB4");
    gOnStep = nullptr;
    LongCopyDlg::freeSpace = [](const char*) -> int64_t { return 10; };
    Answer(VK_ESCAPE);
    EXPECT_EQ(ContinueLongCopy(target.c_str()), 0);
    EXPECT_TRUE(folder.Read("LAWS.DB4") == unfinished);
}

}  // namespace
}  // namespace archive_test

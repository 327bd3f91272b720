// A help topic printed from the help viewer (2105) through a queue of a
// cupsd of the test's own: the PDF holds the topic's text and its footer.
#include <cctype>
#include <string>

#include "DataBaseFixture.h"
#include "PipeText.h"
#include "PrintRunFixture.h"
#include "shell/Help.h"

namespace print_run_test {
namespace {

// Blanks and line ends as single blanks, none at the ends.
std::string Normalised(const std::string& text) {
    // A blank is added only after a character that is not one, so leading blanks vanish and a run
    // shrinks to one; the loop below takes off the last. " a \n\f b " gives "a b".
    std::string out;
    for (char c : text) {
        // std::isspace is undefined for negative values, which a signed char gives for bytes from
        // 0x80 on, hence the cast. pdftotext ends a page with a form feed, which becomes a blank
        // here.
        if (std::isspace(uint8_t(c)) || c == '\f') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

class HelpPrintTest : public PrintRunTest {
protected:
    // A volume of help topics beside the test's own, holding one topic.
    uint32_t StoreTopic(const std::vector<std::string>& paragraphs) {
        const std::string path = folder.SystemPath("help.db4");
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->AddAttribute(1, new DefNumField("Name", kStringFieldType, 0));
        fields->AddAttribute(kHelpTextField, new DefNumField("Text", kTextFieldType, 0));
        fields->AddAttribute(kHelpTopicField, new DefNumField("Topic", kStringFieldType, 0));
        structure->AddArea(kHelpArea, fields);
        MakeVolumeFile(path, structure);
        structure->Release();
        database->AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        Doc doc(database.get());
        doc.SetArea(kHelpArea);
        doc.SetStringField(1, "Printing");
        doc.SetStringField(kHelpTopicField, "7");
        auto* text = new DocTextField(kHelpTextField);
        doc.AddField(text);
        for (const std::string& p : paragraphs) docwindows_test::AddTextParagraph(*text, p);
        // The volume added above is the last one in the database, so its index is the count less
        // one.
        doc.BeginSave(nullptr, database->GetVolume(database->VolumeCount() - 1), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }
};

TEST_F(HelpPrintTest, ATopicPrintsThroughTheQueue) {
    pp::TestCupsServer server;
    std::string why;
    if (!UseTestQueue(server, &why)) GTEST_SKIP() << why;
    const std::vector<std::string> paragraphs = {
        "How to print a help topic.",
        "The Print button of the help viewer prints the topic on screen with the page footer.",
        "A selection in the topic prints alone."};
    auto doc = std::make_unique<ScreenDoc>(database.get());
    doc->Read(StoreTopic(paragraphs), nullptr);
    // The unique_ptr gives the document up here; from now on the viewer holds it.
    HelpDlg viewer(doc.release());
    // Execute runs a modal loop, so what happens inside it is queued beforehand. The command is
    // posted, not sent, so that this step can return before the print dialog opens; the next step
    // then meets that dialog as the modal window.
    steps.push_back([](Window* modal) {
        ASSERT_NE(dynamic_cast<HelpDlg*>(modal), nullptr);
        int state = 0;
        modal->CommandState(kDocCmdPrint, &state);
        EXPECT_NE(state & 1, 0);
        PostMessageA(modal->handle, WM_COMMAND, kDocCmdPrint, 0);
    });
    steps.push_back([](Window* modal) {
        ASSERT_NE(dynamic_cast<PrintDialog*>(modal), nullptr);
        PostMessageA(modal->handle, WM_COMMAND, IDOK, 0);
    });
    // Once the print dialog is gone the viewer is the modal window again and has to be closed, or
    // Execute would not return.
    steps.push_back([](Window* modal) { PostMessageA(modal->handle, WM_CLOSE, 0, 0); });
    viewer.Execute();
    EXPECT_TRUE(steps.empty());
    // The server works on the job in its own time, so the output is read after the queue is idle.
    ASSERT_TRUE(server.WaitIdle(20000));
    const std::string out = server.OutputOf("Office");
    const std::string info = Pipe("pdfinfo " + out);
    ASSERT_NE(info.find("Pages:"), std::string::npos) << info;
    // Six is the length of "Pages:"; atoi skips the blanks that follow and stops after the digits.
    EXPECT_EQ(std::atoi(info.c_str() + info.find("Pages:") + 6), 1);
    std::string want;
    for (const std::string& p : paragraphs) want += p + " ";
    EXPECT_EQ(Normalised(Pipe("pdftotext " + out + " -")), want + "Page 1");
    EXPECT_TRUE(shell.errors.empty());
    server.Stop();
}

}  // namespace
}  // namespace print_run_test

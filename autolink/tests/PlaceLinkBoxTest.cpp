// A link to document 0 is a fault of the rules: the user is told in the
// program's error box, and nothing is written.
#include <string>

#include "GuiFixture.h"
#include "autolink/AutoLinker.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "gui/MessageDialog.h"

namespace {

class PlaceLinkBoxTest : public gui_test::GuiTest {};

TEST_F(PlaceLinkBoxTest, TargetZeroShowsTheErrorBoxAndWritesNothing) {
    DocTextField field(3);
    auto* p = new DocObjText(&field, 0);
    field.InsertObject(p, -1);
    p->Text().Write("see the act", 11);
    std::string caption, text;
    platform::headless::SetIdleHook([&] {
        auto* box = dynamic_cast<MessageDialog*>(ModalDialog());
        if (!box) return false;
        caption = box->caption;
        text = box->message;
        platform::headless::PressKey(VK_RETURN);
        return true;
    });
    DocArray cited;
    EXPECT_EQ(PlaceLink(4, 11, 0, *p, cited, nullptr, nullptr), 0);
    EXPECT_EQ(caption, "\xCE\xD8\xC8\xC1\xCA\xC0");  // ОШИБКА
    EXPECT_EQ(text, "\xCD\xE5\xE2\xE5\xF0\xED\xFB\xE9 \xEC\xE0\xF0\xEA\xE5\xF0 - \xE2\xE8\xE4 "
                    "\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0");
    EXPECT_EQ(p->Markers().Count(), 0u);
    EXPECT_EQ(p->Text().Length(), 11u);
    EXPECT_EQ(cited.Count(), 0);
}

}  // namespace

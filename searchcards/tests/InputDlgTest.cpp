// The field-panel contract: the defaults of the six operations, the
// is-empty question of the child-object face and the value report.
#include <vector>

#include "DocGridFixture.h"
#include "InputDlg.h"

namespace searchcards_test {
namespace {

struct Card : PanelOwner {
    void SetPanelState(InputDlg* panel, int hasValue) override { reports.push_back({panel, hasValue}); }
    std::vector<std::pair<InputDlg*, int>> reports;
};

class EmptyPanel : public InputDlg {
public:
    using InputDlg::InputDlg;
    int IsEmpty() override { return 1; }
};

TEST(InputDlgContract, DefaultsAndReportsReachTheCard) {
    Card card;
    gui_test::Log log;
    gui_test::Probe owner(log, "owner");
    InputDlg panel(&owner, &card, 600, 1001);
    EXPECT_EQ(panel.Validate(), 1);
    panel.EnableInput(0);
    panel.PutCondition(nullptr);
    panel.UpdateState();
    panel.ClearInput();
    panel.Refresh();
    ChildObject& face = panel;
    EXPECT_EQ(face.StateQuery(), 0);
    EXPECT_EQ(face.controlId, 1001);
    panel.ReportValue(1);
    panel.ReportValue(0);
    ASSERT_EQ(card.reports.size(), 2u);
    EXPECT_EQ(card.reports[0], std::make_pair(static_cast<InputDlg*>(&panel), 1));
    EXPECT_EQ(card.reports[1].second, 0);

    EmptyPanel empty(&owner, nullptr, 600, 1002);
    EXPECT_EQ(static_cast<ChildObject&>(empty).StateQuery(), 1);
    empty.ReportValue(1);  // no card: nothing to tell
}

}  // namespace
}  // namespace searchcards_test

// The search card: a modal dialog with one row per searchable attribute of
// the chosen search objects on the left and the field panel of the current
// row on the right. The main button searches and shows the count; pressed
// again without a change it hands the conditions and the found set to the
// list and closes. A filter card narrows the documents a list shows.
//
// One thread. A search pumps messages through its yield, so that Abort and
// painting work while it runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DocArray.h"
#include "database/app/DataBaseYield.h"
#include "gui/Dialog.h"
#include "gui/Grid.h"
#include "gui/Holder.h"
#include "search/SearchFormDialog.h"
#include "InputDlg.h"
#include "gui/CommandIds.h"

class DataBase;
class ScrObjList;
class ScreenDoc;
class STextCombo;
class TavrixFields;
class Template;
class WhereObjs;
class findAttrs;

class CondDlg : public Dialog, public Holder, public HolderFocus, public PanelOwner {
public:
    static constexpr int kTemplate = 5;
    static constexpr int kGridId = 1101, kHookId = 999, kLookIn = 1702, kCombo = 1301, kNewWindow = 1209;
    static constexpr int kAnimation = 1601, kStatus = 1602, kObjectNames = 1604;
    static constexpr int kCmdDelete = cmd::kDelete, kCmdDeleteAll = cmd::kDeleteAll;
    static constexpr int kModeQuery = 0, kModeNew = 1, kModeFilter = 2;

    class AttrGrid;

    // document may be null; list is the one that receives the query;
    // inNewWindow (may be null) is the caller's word: 0 or 1 the choice, 2
    // when no window can be reused.
    CondDlg(TavrixFields* document, ScrObjList& list, int newQuery, int* inNewWindow);
    ~CondDlg() override;

    // Fills the search objects and loads the rows; false when the user
    // cancelled the choice (the card must not run).
    bool ChooseAreas();
    // Rebuilds the rows from the search objects.
    void LoadAttributes();

    // ---- Holder ----
    int Count() override { return int(rows.size()); }
    ChildObject* CreateItem(int index) override;
    const char* ItemName(int index) override;
    // The panel of a row by its attribute's condition code.
    InputDlg* MakePanel(int row);
    InputDlg* PanelOf(int row, bool build);
    // The panel shown (HolderFocus::current), null when none.
    InputDlg* CurrentPanel() const;

    // ---- Panels ----
    void SetPanelState(InputDlg* panel, int hasValue) override;
    // Enter runs the main button's command; Tab goes to the panel's next
    // control, after its last to the card's control after (Shift: before)
    // the hook.
    int PanelKey(InputDlg* panel, unsigned key) override;
    // Moves the focus by Tab (backward: Shift+Tab) from focus in the card's
    // order; false when the card has no order for it.
    bool TabFrom(HWND focus, bool backward);
    void SelectPanel(int row);
    // 1 the result may be taken, -1 something changed since the last
    // search, 0 nothing to do.
    int GetResultState() const;
    void UpdateQueryButton();
    void ShowCount();
    // Runs the search; true when the found set was renewed.
    bool Search();
    void SetSearching(bool on, const char* text = nullptr);

    // ---- Dialog ----
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    void OnDestroy() override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;
    int HelpTopic(POINT* point) override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    int OnOK() override;
    int RunModal() override;

    // The row's name as the grid shows it.
    std::string RowName(int row) const;
    uint16_t RowAttribute(int row) const;
    // The attribute's condition code in the card's area (0 when none).
    uint16_t ConditionCodeOfRow(int row) const;
    DataBase* Database() const;

    TavrixFields* document;  // borrowed; may be null
    ScrObjList& list;
    int newQuery;
    int* inNewWindow;  // borrowed; may be null
    int mode = kModeQuery;
    std::unique_ptr<WhereObjs> objects;
    std::unique_ptr<findAttrs> attributes;
    uint16_t area = 0xFFFE;
    std::vector<int> state;  // 0 no value, 1 searched with, 2 new or changed
    std::vector<int> last;   // the states after the last search
    std::unique_ptr<DocArray> found;
    std::unique_ptr<DocArray> base;  // filter mode: the list's documents
    std::unique_ptr<Template> card;
    int processing = -1;
    int taken = 0;
    int animation = -1;
    int searching = 0;
    RECT panelRect{};

    std::unique_ptr<AttrGrid> grid;
    std::unique_ptr<HolderHook> hook;
    std::unique_ptr<STextCombo> combo;

private:
    struct Row {
        uint16_t attribute;
        std::string text;  // the entry's own name, may be empty
    };
    void ClearPanel(int row);
    void LookIn();
    std::vector<Row> rows;
    std::string caption;
};

// The grid of attribute rows: a check column and the name.
class CondDlg::AttrGrid : public Grid {
public:
    class CheckCol;
    class AttrCol;
    AttrGrid(CondDlg* card, int id);
    ~AttrGrid() override;

    int CanLeaveCell() override;
    void OnCurrentChanged() override;
    void OnKeyDown(unsigned* key) override;
    void OnChar(unsigned* key) override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;
    // Menu 111, shared by every card.
    MenuCfg* GridMenu();

    CondDlg* card;
    std::unique_ptr<CheckCol> check;
    std::unique_ptr<AttrCol> names;
};

// The search's progress on the card: the status label and the status
// bar, messages pumped so that Abort works.
class FindYield : public WndYield {
public:
    explicit FindYield(CondDlg* card);
    ~FindYield() override;
    void Yield(uint32_t count, uint32_t done, uint32_t total) override;
    // The status-bar progress ("Searching documents", opened on the first
    // call with a total) and the card's found count; closed when the
    // yield goes.
    void ShowProgress(uint32_t count, uint32_t done, uint32_t total);

    CondDlg* card;
    int started = 0;
    uint32_t shown = 0xFFFFFFFF;
};

// The link panel (dialog 603) is built by the link lists; they register
// its maker here. Without one a link row shows the empty panel.
using LinkPanelMaker = InputDlg* (*)(CondDlg& card, uint16_t attribute);
LinkPanelMaker SetLinkPanelMaker(LinkPanelMaker maker);

// A dialog of the search cards as the search objects run it, with the
// document it searches for (whose search goes into the history).
class DocumentSearchDialog : public SearchDialog {
public:
    explicit DocumentSearchDialog(TavrixFields* document) : document(document) {}
    TavrixFields* document;
};

// Makes the search card the dialog the search objects run for a
// search-form document, a reusable window answer through the document
// windows and a made search go into its find button's history.
void RegisterSearchCard();

// The card over a search document before its window opens (the document
// windows' search-card hook), through the search objects' dialog run: 0
// when the card's result was taken (the search is then in its history),
// with *newWindow the user's choice; nonzero when cancelled. A
// natural-language list gets the natural-language dialog instead.
int RunSearchCardOnDocument(ScreenDoc* doc, int searchArg, int* newWindow);

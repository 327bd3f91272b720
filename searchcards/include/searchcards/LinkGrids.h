// Link lists: two document grids with which the user picks a set of
// documents out of a list of candidates. The candidates grid highlights the
// chosen documents; the chosen grid lists them. Enter or a double click on
// a candidate moves it in or out of the chosen set, Enter in the chosen grid
// takes it out. Each grid follows the other's current document. A filter
// dialog narrows the candidates to those whose names hold given words.
//
// Every change of the chosen set ends in RefreshChosen, which rebuilds the
// chosen grid and calls OnChosenChanged.
//
// One thread.
#pragma once

#include <memory>

#include "core/DocArray.h"
#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "gui/STextCombo.h"
#include "searchcards/DocGrid.h"
#include "gui/CommandIds.h"

class MenuCfg;
class Template;

class LinkGrids {
public:
    static constexpr int kCmdFilter = cmd::kFilter, kCmdSelectAll = cmd::kSelectAll;

    class SelGrid;

    // The candidates grid: a row is highlighted when its document is chosen.
    class LinkGrid : public DocGrid {
    public:
        LinkGrid(Window* owner, int id, LinkGrids* lists);

        int CommandState(int id, int* state) override;
        void OnChar(unsigned* key) override;
        void OnDoubleClicked() override;
        void OnCurrentChanged() override;
        int IsCurrentRow(int row) override;

        SelGrid* partner;  // borrowed
        LinkGrids* lists;  // borrowed
        DocArray chosen;
    };

    // The chosen grid.
    class SelGrid : public DocGrid {
    public:
        SelGrid(Window* owner, int id, LinkGrids* lists);

        int OnCommand(int id) override;
        int CommandState(int id, int* state) override;
        void OnChar(unsigned* key) override;
        void OnDoubleClicked() override;
        void OnCurrentChanged() override;
        void Relist(int listArea, const DocArray& set) override;

        LinkGrids* lists;  // borrowed
    };

    // Both grids become controls of owner with these ids, with empty sets.
    LinkGrids(Window* owner, int candidatesId, int chosenId);
    virtual ~LinkGrids();
    LinkGrids(const LinkGrids&) = delete;
    LinkGrids& operator=(const LinkGrids&) = delete;

    // Called after every change of the chosen set.
    virtual void OnChosenChanged() {}

    // Both grids get that context menu.
    void SetMenu(MenuCfg* menu);
    // The candidates become a copy of set (the filter is dropped) and the
    // candidates grid lists them for that area.
    void SetCandidates(int area, const DocArray& set);
    // Rebuilds the chosen grid from the chosen set.
    void RefreshChosen();
    // Runs the filter dialog modally.
    void RunFilter();

    // Enter on a candidate: chosen ones leave the set, others join it.
    void ToggleCurrent();
    // Every listed candidate joins the chosen set.
    void SelectAll();
    // Documents that join the chosen set (candidates or not).
    void AddChosen(const DocArray& set);

    DocArray& Chosen() { return candidatesGrid.chosen; }
    const DocArray& Candidates() const { return candidates; }
    const Template* Filter() const { return filter.get(); }
    // The text of the filter's condition on the names; empty without one.
    std::string FilterText() const;

    DocArray candidates;
    std::unique_ptr<Template> filter;
    LinkGrid candidatesGrid;
    SelGrid chosenGrid;
};

// Whether a row lies in the range of a grid whose order is final (every row
// of an unsorted list).
bool RowIsSettled(DocGrid& grid, int row);

// The history of filter texts (settings record 90).
STextState& FilterTextHistory();

// "Set filter": narrows the candidates to the documents whose names hold
// the words typed. "Set" searches among the candidates (the dialog stays
// open when nothing is found); an empty text lists every candidate again;
// button 2 aborts a running search and keeps the old filter.
class LinkGridsFilter : public Dialog {
public:
    static constexpr int kTemplate = 32, kCombo = 1302, kAnimation = 1601;
    static constexpr int kHistoryId = 90;

    class LinkGridsTextCombo : public STextCombo {
    public:
        LinkGridsTextCombo(LinkGridsFilter* dialog, int id);
        void OnEditChange() override;
        LinkGridsFilter* dialog;
    };

    explicit LinkGridsFilter(LinkGrids* lists);

    void OnCreate() override;
    int OnOK() override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // "Set" is usable with a text, or with none when the dialog opened
    // with one (so that clearing the text removes the filter).
    void UpdateSetButton();
    void StopSearchDisplay();

    LinkGrids* lists;  // borrowed
    LinkGridsTextCombo combo;
    int running = 0;  // the animation's frame while a search runs
    Animation animation;
    int openedWithText = 0;
};

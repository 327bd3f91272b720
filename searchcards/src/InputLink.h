// The link panel of the search card: the documents a link attribute may
// point to (candidates) and those the user chose, with the way the chosen
// documents combine: any of them ("&Or"), all of them ("&And") or none of
// them ("&None of the selected").
#pragma once

#include <cstddef>
#include <cstdint>

#include "InputDlg.h"
#include "searchcards/LinkGrids.h"
#include "gui/CommandIds.h"

class WhereObjs;

class InputLink : public InputDlg {
public:
    static constexpr int kTemplate = 603, kCandidates = 1104, kChosen = 1105;
    static constexpr int kCmdOr = 1401, kCmdAnd = 1402, kCmdNone = 1403;
    static constexpr int kCmdSortAlways = cmd::kSortAlways, kCmdPaste = cmd::kPaste;
    enum Mode : int { kModeOr = 0, kModeAnd = 1, kModeNone = 2 };

    // The link lists of the panel: a change of the chosen set is reported.
    class InpLinkGrids : public LinkGrids {
    public:
        explicit InpLinkGrids(InputLink* panel);
        void OnChosenChanged() override;
        InputLink* panel;
    };

    // cardTemplate and objects are the card's (borrowed, may be null).
    InputLink(Window* owner, PanelOwner* card, int controlId, uint16_t attribute, uint16_t area,
              Template* cardTemplate, const WhereObjs* objects);

    void PutCondition(Template* fields) override;
    void UpdateState() override;
    void ClearInput() override;
    void Refresh() override;

    void OnCreate() override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;

    // The candidates of the attribute over the card's search objects.
    virtual void LoadCandidates();
    void ShowMode();
    // Adds the documents of a pasted list block to the chosen set.
    void PasteBlock(const uint8_t* block, size_t size);

    int mode = kModeOr;
    uint16_t attribute;
    uint16_t area;
    Template* cardTemplate;    // borrowed
    const WhereObjs* objects;  // borrowed
    InpLinkGrids grids;
};

// Choosing the documents of an embedded list while its document is edited:
// the documents the list may hold beside those it holds now. What the user
// adds and removes is kept in the list relative to its queried content, so
// that a later rebuild of the query keeps the hand-made changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/DocArray.h"
#include "gui/Dialog.h"
#include "searchcards/LinkGrids.h"
#include "gui/CommandIds.h"

class Doc;
class ScrObjList;
class Template;

class InpListDlg : public Dialog {
public:
    static constexpr int kTemplate = 103, kCandidates = 1102, kChosen = 1101;
    static constexpr int kCmdSortAlways = cmd::kSortAlways;

    class InpListGrids : public LinkGrids {
    public:
        explicit InpListGrids(InpListDlg* dialog);
    };

    // candidates and chosen are the caller's; "&Set" copies the choice
    // into chosen.
    InpListDlg(uint16_t area, uint16_t attribute, DocArray* candidates, DocArray* chosen);

    const char* GetCaption(const char* resourceCaption) override;
    void OnCreate() override;
    int OnOK() override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;

    uint16_t area, attribute;
    DocArray* candidates;  // borrowed
    DocArray* chosen;      // borrowed
    int accepted = 0;
    std::string caption;
    InpListGrids grids;
};

// Runs the whole exchange for one embedded list: nothing when the list is
// not shown in a viewer or the viewer's document is no database document.
void RunInpListDlg(ScrObjList& list);

// The candidate rule of lists of attribute 4 in documents of area 1: a
// link condition on field 3 (any of) with the targets of the document's
// link fields 5 joins the card; nothing when there are none.
void AddListCandidateRule(Template& card, Doc& document, uint16_t attribute);

// Puts a choice into a list's sets. documents holds the queried content
// with the earlier hand-made changes (handAdded, handRemoved, either may be
// null); old is what the dialog started from, chosen what it ended with.
// Afterwards documents is the queried content with the new changes, and
// the hand sets hold exactly what differs from the queried content (null
// when nothing does).
void ApplyListChoice(DocArray& documents, std::unique_ptr<DocArray>& handAdded,
                     std::unique_ptr<DocArray>& handRemoved, const DocArray& old, const DocArray& chosen);

// Makes the dialog the viewer's choice dialog of editable lists.
void RegisterListChoiceDialog();

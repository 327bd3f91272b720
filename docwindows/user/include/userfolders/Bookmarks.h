// Bookmarks, comments and inserted hyperlinks.
//
// A bookmark is a document of area 1001 in the user volume: field 1 its
// name (at most 119 characters), link 3 the marked document, mark 4 the
// word anchor of its place (only a place bookmark has it), text 5 the
// comment (one paragraph), link 6 its folder, date field 7 the number of
// words marked. A bookmark without a place is the comment of the whole
// document. In a shown text a bookmark is a run bracketed by bytes 4 and 5
// with marker 0x1006 (its number); a hyperlink is a run bracketed by 0 and
// 1 with marker 0x3003 (the target document) or 0x3005 (an entry of the
// paragraph's place table).
//
// One thread.
#pragma once

#include <cstdint>
#include <string>

#include "docmodel/PositionAnchor.h"
#include "gui/Controls.h"
#include "gui/Edit.h"
#include "userfolders/FolderDialogs.h"

class ScreenObj;
class ScrObjText;
class Viewer;

namespace bookmark {
constexpr uint16_t kName = 1, kTarget = 3, kPlace = 4, kComment = 5, kFolder = 6, kWords = 7;
constexpr int kNameMax = 119;      // characters of a stored name
constexpr int kProposedMax = 120;  // characters of a proposed name
constexpr uint16_t kMarker = 0x1006, kDocumentLink = 0x3003, kPlaceLink = 0x3005;
}  // namespace bookmark

// Whether the range from..to of a paragraph, widened to whole words, holds
// a word.
int CanSetBookmark(ScrObjText& text, int from, int to);
// Commands 2920 (isBookmark 1) and 2610 (0) over from..to of a paragraph of
// document; existing: the bookmark or link target the range holds (0
// none). Errors are shown.
void SetBookmark(ScrObjText& text, int from, int to, uint32_t document, uint32_t existing, int isBookmark);
// The whole-document bookmark of document. Errors are shown.
void EditBookmark(uint32_t document);
// Command 2610 on a picture of view. Errors are shown.
void SetPictureHyperlink(Viewer& view, ScreenObj& picture);

// The choices "Insert hyperlink" remembers for the run of the program.
struct BookmarkChoices {
    int byPlace = 1;
    int deleteBookmark = 0;
};
BookmarkChoices& RememberedBookmarkChoices();

// "Set bookmark" (dialog 20).
class UserComDlg : public FolderComboDlg {
public:
    static constexpr int kTemplate = 20, kNameId = 1501, kCommentId = 1502, kFolderId = 1301, kDeleteId = 1702;
    // name: the proposed name, the chosen one after OK (kNameMax + 1
    // bytes); existing: the bookmark being edited (0 none).
    UserComDlg(char* name, uint32_t existing, uint32_t* folder, std::string* comment);
    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;

    char* name;
    uint32_t existing;
    uint32_t* folderOut;
    std::string* comment;
    Edit nameEdit;
    Edit commentEdit;
    STextCombo folder;
    Button deleteButton;
    int deleteFlag = 0;
    int done = 0;
};

// "Insert hyperlink" (dialog 23).
class GetMarkDlg : public FolderComboDlg {
public:
    static constexpr int kTemplate = 23, kGridId = 1101, kFolderId = 1301, kDeleteMarkId = 1201, kByPlaceId = 1202,
                         kDeleteId = 1702;
    // A changed text asks the modal run to list the folder named.
    class FolderCombo : public STextCombo {
    public:
        explicit FolderCombo(GetMarkDlg* dialog);
        void OnEditChange() override { dialog->refresh = 1; }
        void OnSelChange() override { dialog->refresh = 1; }
        GetMarkDlg* dialog;
    };

    // place: filled after OK with the chosen bookmark's document and place;
    // existing: the target of the link being edited (0 none).
    GetMarkDlg(PositionAnchor* place, uint32_t existing);
    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;
    // Lists the bookmarks of the folder named whenever the name changes.
    int RunModal() override;
    void ShowFolder();

    FolderCombo folder;
    DocGrid grid;
    CheckBox deleteBox;
    CheckBox byPlaceBox;
    int refresh = 1;
    uint32_t shownFolder = 0;
    int filled = 0;
    PositionAnchor* place;
    uint32_t existing;
    int done = 0;
    int deleteFlag = 0;
    int byPlace = 0;
    // The bookmark to delete once the link is made (0 none).
    uint32_t deleteAfter = 0;
};

// Fills the viewer's bookmark hooks (commands 2920 and 2610); a start-up
// call.
void RegisterBookmarks();

// "Set bookmark" and "Insert hyperlink".
#include <cstring>
#include <memory>

#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/app/SearchHooks.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/MarkField.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "userfolders/Bookmarks.h"
#include "userfolders/UserVolume.h"

using namespace user_volume;

// One object for the whole run of the program: what OnOK of "Insert hyperlink" stores here is what
// its next OnCreate shows. The first dialog gets byPlace 1 and deleteBookmark 0.
BookmarkChoices& RememberedBookmarkChoices() {
    static BookmarkChoices choices;
    return choices;
}

namespace {

// The root folder's name into combo; a failure leaves it as it is.
void ProposeRootFolder(STextCombo& combo) {
    // The error stops here because UserComDlg::OnOK calls this from its own catch block, where
    // another throw would leave the dialog.
    try {
        combo.SetText(NameOfFolder(kRootFolder).c_str());
    } catch (const Error&) {
        // No root folder name: the combo stays as it is.
    }
}

// Text counts as named when FindFolderByName matches it, so a pattern such as "Pro*" is kept if
// some folder fits it.
void ProposeRootUnlessNamed(STextCombo& combo) {
    const std::string text = ComboText(combo);
    if (text.empty() || !FindFolderByName(text.c_str())) ProposeRootFolder(combo);
}

// The text of the first paragraph of a text field.
std::string FirstParagraphText(Doc& doc, uint16_t number) {
    auto* field = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, number));
    auto* p = field ? dynamic_cast<DocObjText*>(field->ObjectAt(0)) : nullptr;
    // A missing field, an empty one or a first object that isn't text all give an empty string.
    if (!p) return {};
    const std::vector<uint8_t> bytes = p->Bytes();
    // The loop below compares as uint8_t so that characters from 0x80 up, negative where char is
    // signed, aren't stripped as blanks.
    std::string text(bytes.begin(), bytes.end());
    // Without the blank that ends the paragraph.
    while (!text.empty() && uint8_t(text.back()) <= ' ') text.pop_back();
    return text;
}

}  // namespace

// ---- UserComDlg ----

UserComDlg::UserComDlg(char* name_, uint32_t existing_, uint32_t* folder_, std::string* comment_)
    : FolderComboDlg(kTemplate),
      name(name_),
      existing(existing_),
      folderOut(folder_),
      comment(comment_),
      nameEdit(this, kNameId),
      commentEdit(this, kCommentId, WS_TABSTOP | 0x0004 /* ES_MULTILINE */),
      folder(this, kFolderId, 1, &ParentFolderHistory()),
      deleteButton(this, kDeleteId) {
    // Must be set before OnCreate, where the base class fits the browse button to this combo.
    browsed = &folder;
}

void UserComDlg::OnCreate() {
    FolderComboDlg::OnCreate();
    nameEdit.SetText(name);
    // The proposed name is already in the edit, so a failed read leaves it there, along with
    // whatever was filled before the failure.
    if (existing) try {
            Doc mark(AppDataBase());
            mark.Read(existing);
            char text[bookmark::kNameMax + 1] = "";
            if (TavrixField* f = mark.FindField(kStringFieldType, bookmark::kName)) {
                f->GetText(text, sizeof text - 1);
                nameEdit.SetText(text);
            }
            commentEdit.SetText(FirstParagraphText(mark, bookmark::kComment).c_str());
            if (TavrixField* f = mark.FindField(kLinkFieldType, bookmark::kFolder))
                folder.SetText(NameOfFolder(f->GetValue()).c_str());
        } catch (const Error&) {
            // A bookmark whose fields cannot be read opens with empty fields.
        }
    // Comes after the stored folder's name is set, so the root replaces only an empty text or one
    // that no folder matches.
    ProposeRootUnlessNamed(folder);
    if (!existing) ShowWindow(deleteButton.handle, SW_HIDE);
}

int UserComDlg::OnCommand(int id) {
    if (id != kDeleteId) return FolderComboDlg::OnCommand(id);
    // Skips this class's OnOK: deletion needs no valid folder, and name, *folderOut and *comment
    // stay as the caller passed them.
    deleteFlag = done = 1;
    return Dialog::OnOK();
}

int UserComDlg::OnOK() {
    try {
        const std::string text = ComboText(folder);
        // Thrown to reach the catch below, which shows the error and keeps the dialog open.
        if (text.empty()) ThrowError(kMsgFolderNotFound, 0, text.c_str());
        uint32_t found = FindFolderByName(text.c_str());
        // A match puts the stored name in place of what was typed, so a pattern like "Pro*" is
        // remembered as the folder's real name. Without a match the folder is created at once
        // under the root.
        if (found)
            folder.SetText(NameOfFolder(found).c_str());
        else
            found = CreateFolder(text.c_str(), kRootFolder);
        if (folderOut) *folderOut = found;
        folder.RememberText();
        done = 1;
        nameEdit.GetText(name, bookmark::kNameMax + 1);
        // With an empty edit *comment is left untouched.
        const int length = commentEdit.GetLength();
        if (length > 0 && comment) {
            // One byte more for the terminator: 5 characters need a string of 6, cut back to the
            // text's real length afterwards.
            std::string typed(size_t(length) + 1, '\0');
            commentEdit.GetText(typed.data(), length + 1);
            typed.resize(std::strlen(typed.c_str()));
            *comment = typed;
        }
    } catch (const Error& e) {
        // done may already be 1 when a later step throws.
        done = 0;
        Shell().ShowError(e);
        ProposeRootFolder(folder);
        ::SetFocus(folder.handle);
        return 0;
    }
    return Dialog::OnOK();
}

// ---- GetMarkDlg ----

GetMarkDlg::FolderCombo::FolderCombo(GetMarkDlg* dialog_)
    : STextCombo(dialog_, kFolderId, 1, &ParentFolderHistory()), dialog(dialog_) {}

GetMarkDlg::GetMarkDlg(PositionAnchor* place_, uint32_t existing_)
    : FolderComboDlg(kTemplate),
      folder(this),
      grid(this, kGridId),
      deleteBox(this, kDeleteMarkId),
      byPlaceBox(this, kByPlaceId),
      place(place_),
      existing(existing_) {
    browsed = &folder;
}

void GetMarkDlg::OnCreate() {
    FolderComboDlg::OnCreate();
    byPlaceBox.SetCheck(RememberedBookmarkChoices().byPlace);
    deleteBox.SetCheck(RememberedBookmarkChoices().deleteBookmark);
    ProposeRootUnlessNamed(folder);
    if (!existing) ShowWindow(GetDlgItem(handle, kDeleteId), SW_HIDE);
    // Makes the first pass of RunModal fill the grid before any change of the combo.
    refresh = 1;
}

void GetMarkDlg::ShowFolder() {
    const std::string text = ComboText(folder);
    // 0 stands for both an empty text and an unknown name; either one shows an empty grid.
    const uint32_t named = text.empty() ? 0 : FindFolderByName(text.c_str());
    // The same folder keeps its rows.
    if (named == shownFolder && filled) return;
    shownFolder = named;
    // Held here until the grid takes it, so a search that throws frees the array and leaves the
    // old rows showing.
    auto marks = std::make_unique<DocArray>();
    if (named) {
        Template card(kBookmarkArea);
        // Selects the documents of the bookmark area whose folder link points to the named folder.
        auto* link = new LinkCondition(bookmark::kFolder);
        card.AddField(link);
        link->Targets().Insert(named);
        card.SearchByTemplate(*marks, AppDataBase(), nullptr, nullptr, nullptr);
    }
    grid.SetDocuments(marks.release(), nullptr, kBookmarkArea);
    filled = 1;
}

int GetMarkDlg::RunModal() {
    while (running) {
        if (refresh) {
            // Cleared before the fill, so a change made meanwhile asks for another pass, and a
            // failing search shows its error once instead of on every turn of the loop.
            refresh = 0;
            try {
                ShowFolder();
            } catch (const Error& e) {
                Shell().ShowError(e);
            }
        }
        PumpMessage(1, &running);
    }
    return 0;
}

int GetMarkDlg::OnCommand(int id) {
    if (id != kDeleteId) return FolderComboDlg::OnCommand(id);
    deleteFlag = done = 1;
    return Dialog::OnOK();
}

int GetMarkDlg::OnOK() {
    // Without a current row the dialog stays open and nothing is remembered.
    if (grid.RowCount() <= 0) return 0;
    const uint32_t chosen = grid.GetCurrentDocument();
    if (!chosen) return 0;
    BookmarkChoices& remembered = RememberedBookmarkChoices();
    remembered.byPlace = byPlaceBox.GetCheck() ? 1 : 0;
    remembered.deleteBookmark = deleteBox.GetCheck() ? 1 : 0;
    byPlace = remembered.byPlace;
    try {
        Doc mark(AppDataBase());
        mark.Read(chosen);
        TavrixField* target = mark.FindField(kLinkFieldType, bookmark::kTarget);
        if (!target) return 0;
        // place is written without a null test, so the caller must supply one. The anchor is
        // cleared first: a bookmark of a whole document has no mark field and must not keep an
        // earlier place.
        place->document = target->GetValue();
        place->anchor.Clear();
        place->offset = 0;
        place->length = 0;
        if (auto* at = dynamic_cast<MarkField*>(mark.FindField(kMarkFieldType, bookmark::kPlace)))
            place->anchor = at->Anchor();
        else
            remembered.byPlace = 0;
        // Deleted by the caller once the link is in place.
        if (remembered.deleteBookmark) deleteAfter = chosen;
        // Set only once the bookmark has been read. After an error the dialog closes too, and done
        // still at 0 tells the caller that nothing was chosen.
        done = 1;
    } catch (const Error& e) {
        Shell().ShowError(e);
    }
    return Dialog::OnOK();
}

// Setting, changing and deleting bookmarks, the whole-document comment and
// inserted hyperlinks, for the viewer's commands 2920 and 2610.
#include "userfolders/Bookmarks.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "UserVolumeParts.h"
#include "VisitedDocs.h"
#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/app/SearchHooks.h"
#include "database/documents/DocKinds.h"
#include "database/fields/DateField.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/fields/MarkField.h"
#include "database/volume/LanguageBlock.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docmodel/TextRange.h"
#include "gui/ShellServices.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "userfolders/UserVolume.h"
#include "viewer/EditUndo.h"
#include "viewer/ScrObjPict.h"
#include "viewer/ScrObjText.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerHooks.h"

using namespace user_volume;

namespace {

// Runs the dialogs behind bookmarks and hyperlinks and stores what they return. RegisterBookmarks
// hands the entry points to the viewer; SetBookmark widens a range to words, selects it and passes
// it to the bookmark or the hyperlink path. A bookmark is a document of its own in kBookmarkArea,
// written by StoreBookmark, and the text gets a run holding its number, so the record has to be
// stored before the run is inserted. A bookmark without a kPlace field stands for a whole
// document, which is how EditBookmark finds it again. A hyperlink is kept in the text or picture
// itself and changes the document.
Viewer* ViewOf(ScreenObj& object) {
    ScrObjOwner* owner = object.owner;
    return owner ? dynamic_cast<Viewer*>(owner->UndoView()) : nullptr;
}

// The range widened to whole words (positions from 1, to excluded).
void WidenToWords(ScrObjText& text, int& from, int& to) {
    StringsUser& cursor = text.Text();
    uint32_t start = uint32_t(std::max(1, from));
    // ExtendToWords works on the last included position, while this code excludes to. A range 3 to
    // 5 goes in as 3 and 4; if the words reach from 1 to 6, it comes back as 1 to 7. An empty
    // range is passed as the one position at from, so a bare caret still picks up a word.
    uint32_t last = to > from ? uint32_t(to - 1) : start;
    TextRange::ExtendToWords(cursor, start, last, AppDataBase());
    from = int(start);
    to = int(std::max(start, last + 1));
}

const uint8_t* LetterClasses() {
    LanguageSpecificInfo* language = CurrentLanguageInfo();
    return language ? language->Table(LanguageSpecificInfo::kLetterClasses) : nullptr;
}

// Runs of letters between the positions.
int CountWords(const std::vector<uint8_t>& bytes, int from, int to) {
    // Without a language table, bytes above the blank count as letters.
    const uint8_t* letters = LetterClasses();
    int words = 0;
    bool inWord = false;
    // Positions start at 1 and bytes at 0, so the range is shifted down by one and cut to the
    // text. For "ab cd" with from 1 and to 6 the loop runs over bytes 0 to 4 and gives 2. A range
    // that starts inside a word counts that word too.
    for (int i = std::max(0, from - 1); i < std::min(int(bytes.size()), to - 1); i++) {
        const bool letter = letters ? letters[bytes[size_t(i)]] != 0 : bytes[size_t(i)] > ' ';
        if (letter && !inWord) words++;
        inWord = letter;
    }
    return words;
}

// The selected range of the paragraph (the element is packed: read by value).
void CurrentRange(Viewer* view, int& from, int& to) {
    SelectionEl* e = view->selection.Current();
    // Without a current element the caller's range stays as it was.
    if (!e) return;
    const uint32_t start = e->startOffset, end = e->endOffset;
    // The offsets may be in either order, as a selection can run backwards, so the smaller one
    // becomes from.
    from = int(std::min(start, end));
    to = int(std::max(start, end));
}

void Redisplay(Viewer* view) {
    if (!view) return;
    view->Relayout();
    if (view->handle) InvalidateRect(view->handle, nullptr, TRUE);
}

// Builds the comment as a text field with a single paragraph, which stays empty when there is no
// comment. The field is released only after AddField has returned, so a failure on the way there
// still frees it.
void AddCommentField(Doc& doc, const std::string& comment) {
    auto field = std::make_unique<DocTextField>(bookmark::kComment);
    auto* p = new DocObjText(field.get(), 0);
    field->InsertObject(p, -1);
    if (!comment.empty()) p->Text().Write(comment.data(), uint32_t(comment.size()));
    doc.AddField(field.get());
    field.release();
}

// Stores a bookmark: fields 1, 6, 3, 5 and, for a place, 4 and 7; under
// existing's number when given. Its number.
uint32_t StoreBookmark(uint32_t existing, const char* name, uint32_t folder, uint32_t document,
                       const std::string& comment, const WordAnchor* place, uint32_t words) {
    UserDoc mark(AppDataBase());
    if (existing) {
        // The old fields go first, so that an edited record keeps nothing from before, such as a
        // kPlace or kWords that is not written again. Each removal changes the list, hence the
        // restart at the first field.
        mark.Read(existing);
        while (TavrixField* f = mark.FirstField()) mark.RemoveField(f);
    }
    mark.SetArea(kBookmarkArea);
    DocNumberRange range(kUserNumbers);
    // An existing bookmark is saved without a range and keeps its number, so runs in texts that
    // refer to it still hold. A new one is given the kUserNumbers range to take its number from.
    SaveLocked(mark, existing ? nullptr : &range, [&] {
        mark.SetStringField(bookmark::kName, name);
        mark.AddField(new LinkField(bookmark::kFolder, folder));
        mark.AddField(new LinkField(bookmark::kTarget, document));
        // kPlace marks a bookmark as belonging to a spot in the text. EditBookmark skips records
        // that have it, so a whole-document comment must be stored without one.
        if (place) {
            mark.AddField(new MarkField(bookmark::kPlace, *place));
            mark.AddField(new DateField(bookmark::kWords, words));
        }
        AddCommentField(mark, comment);
    });
    TheVisitedDocs().AddVisit(mark.Number(), kBookmarkArea);
    return mark.Number();
}

// Zero means no bookmark and does nothing, so callers can pass their number on without a test.
void DeleteBookmark(uint32_t number) {
    if (number) DeleteDocument(number, AppDataBase(), nullptr, nullptr, 1);
}

// The bookmark of the hyperlink dialog goes only once the link is made.
void DeleteChosenBookmark(GetMarkDlg& dialog) {
    // The error is caught here and shown, because by now the link has been made and has to stay
    // even when the deletion fails.
    try {
        DeleteBookmark(dialog.deleteAfter);
    } catch (const Error& e) {
        Shell().ShowError(e);
    }
}

void SetTextBookmark(ScrObjText& text, Viewer* view, int from, int to, uint32_t document, uint32_t existing,
                     const std::string& proposed) {
    char name[bookmark::kNameMax + 1] = "";
    // The buffer is filled with zeros and one byte longer than kNameMax, so the copied name stays
    // terminated. The dialog works on this same buffer, and StoreBookmark later takes the name
    // from it.
    proposed.copy(name, bookmark::kNameMax);
    uint32_t folder = 0;
    std::string comment;
    UserComDlg dialog(name, existing, &folder, &comment);
    dialog.Execute();
    // Nothing has been touched up to here, so a cancelled dialog leaves both the text and the
    // record alone.
    if (!dialog.done) return;
    // Bookmarks live in the user's volume: their marks in the text change
    // nothing the document would have to save.
    TavrixFields* shown = view->Document();
    // The state is noted before the first mark changes. The destructor of keep then resets the
    // modified flag on each way out, the early return and exceptions included, but leaves a
    // document that already had unsaved changes marked as modified.
    const bool wasModified = shown && shown->IsModified();
    struct KeepUnchanged {
        TavrixFields* doc;
        bool was;
        ~KeepUnchanged() {
            if (doc && !was) doc->ResetModified();
        }
    } keep{shown, wasModified};
    // The old marks go before the branch, since both deleting and storing again need the text
    // without them.
    if (existing) view->ForSelectedTexts(1);
    if (dialog.deleteFlag) {
        DeleteBookmark(existing);
        Redisplay(view);
        return;
    }
    // Removing the old marks moved the range's end.
    if (existing) CurrentRange(view, from, to);
    // The bytes are fetched after the old marks are gone, so that they match the range just read
    // again and CountWords counts the right stretch.
    const std::vector<uint8_t> bytes = text.Bytes();
    PositionAnchor place;
    StringsUser& cursor = text.Text();
    // The anchor is taken at the start of the range, position from being byte from - 1, and before
    // InsertRunAt changes the text.
    cursor.Seek(uint32_t(from - 1));
    place.Take(document, cursor, CurrentLanguageInfo());
    const uint32_t number = StoreBookmark(existing, name, folder, document, comment, &place.anchor,
                                          uint32_t(CountWords(bytes, from, to)));
    // The run carries the record's number, which a new bookmark has only once StoreBookmark has
    // returned.
    text.InsertRunAt(from, to, bookmark::kMarker, number);
    Redisplay(view);
    view->StartSelection(from, to + 2, &text, 0);
}

void SetTextHyperlink(ScrObjText& text, Viewer* view, int from, int to, uint32_t existing) {
    PositionAnchor place;
    GetMarkDlg dialog(&place, existing);
    dialog.Execute();
    if (!dialog.done) return;
    {
        UndoGroup group(view, 0);
        // The undo record has to be made before the marks and the table change, as it is to bring
        // back the text as it was. The group closes before the view is redrawn.
        EditUndo::RecordObjectChanged(view, &text, nullptr);
        if (existing) {
            view->ForSelectedTexts(0);
            // Taking out the old link's marks shifts the text, so the range is read again from the
            // selection.
            CurrentRange(view, from, to);
        }
        if (!dialog.deleteFlag) {
            if (dialog.byPlace) {
                ContextMarkTable& table = text.ContextMarks();
                // The run stores an index into the paragraph's table of places. New entries go to
                // the end so that the indexes in earlier runs stay right: with 3 entries present
                // the new one gets index 3.
                const uint32_t index = table.Count();
                table.InsertAt(index, 1);
                table[index] = ContextMark{place.document, place.anchor, 0, 0};
                text.InsertRunAt(from, to, bookmark::kPlaceLink, index);
            } else {
                // A link to a whole document needs no table entry; the run holds the document
                // number directly.
                text.InsertRunAt(from, to, bookmark::kDocumentLink, place.document);
            }
        }
    }
    // Unlike a bookmark, the link is part of the document, so the change has to be marked for
    // saving.
    view->MarkChanged();
    Redisplay(view);
    DeleteChosenBookmark(dialog);
}

}  // namespace

// Applies the same widening as SetBookmark, but to its own copies of from and to, so the caller's
// range and the selection stay put. The answer is yes when at least one word remains in the
// widened range.
int CanSetBookmark(ScrObjText& text, int from, int to) {
    WidenToWords(text, from, to);
    return CountWords(text.Bytes(), from, to) > 0;
}

// Entry for both kinds of mark: isBookmark chooses the bookmark path, otherwise a hyperlink is
// made and document is not used. Errors thrown further down, by the dialogs or while storing, are
// shown here and go no further.
void SetBookmark(ScrObjText& text, int from, int to, uint32_t document, uint32_t existing, int isBookmark) {
    Viewer* view = ViewOf(text);
    if (!view) return;
    try {
        WidenToWords(text, from, to);
        // The widened range becomes the selection because the later steps work through the view:
        // ForSelectedTexts removes old marks from it and CurrentRange reads it back.
        view->StartSelection(from, to, &text, 0);
        if (view->SelectionIsEmpty()) return;
        const std::vector<uint8_t> bytes = text.Bytes();
        // The length is cut to the text and never negative. With 10 bytes, from 3 and to 20 this
        // gives min(10, 19) - 2 = 8.
        const int length = std::max(0, std::min(int(bytes.size()), to - 1) - (from - 1));
        std::unique_ptr<char[]> proposed(
            CopyBookmarkText(reinterpret_cast<const char*>(bytes.data()) + from - 1, length, bookmark::kProposedMax));
        if (isBookmark)
            SetTextBookmark(text, view, from, to, document, existing, proposed.get());
        else
            SetTextHyperlink(text, view, from, to, existing);
    } catch (const Error& e) {
        Shell().ShowError(e);
    }
}

// Edits the comment on a document as a whole. It looks for bookmarks whose kTarget link names the
// document, and the dialog then changes, deletes or creates the record.
void EditBookmark(uint32_t document) {
    try {
        char name[bookmark::kNameMax + 1] = "";
        uint32_t existing = 0;
        Template card(kBookmarkArea);
        auto* link = new LinkCondition(bookmark::kTarget);
        card.AddField(link);
        link->Targets().Insert(document);
        DocArray found;
        card.SearchByTemplate(found, AppDataBase(), nullptr, nullptr, nullptr);
        for (int32_t i = 0; i < found.Count(); i++) {
            Doc mark(AppDataBase());
            mark.Read(found.GetAt(uint32_t(i)));
            // Bookmarks with a place belong to the text and are passed over. If several others
            // match, the last one found is edited.
            if (mark.Area() != kBookmarkArea || mark.FindField(kMarkFieldType, bookmark::kPlace)) continue;
            existing = mark.Number();
        }
        if (!existing) {
            Doc shown(AppDataBase());
            shown.Read(document);
            // A new comment is offered the document's own name field as its name. For an existing
            // one the buffer stays empty and the dialog gets the number instead.
            if (TavrixField* f = shown.FindField(kStringFieldType, bookmark::kName)) f->GetText(name, sizeof name - 1);
        }
        uint32_t folder = 0;
        std::string comment;
        UserComDlg dialog(name, existing, &folder, &comment);
        dialog.Execute();
        if (!dialog.done) return;
        if (dialog.deleteFlag)
            DeleteBookmark(existing);
        else
            StoreBookmark(existing, name, folder, document, comment, nullptr, 0);
    } catch (const Error& e) {
        Shell().ShowError(e);
    }
}

// Gives a picture a link or takes it away. Other screen objects are ignored. The link sits in the
// picture's own fields, so no run and no table of places is involved.
void SetPictureHyperlink(Viewer& view, ScreenObj& object) {
    auto* picture = dynamic_cast<ScrObjPict*>(&object);
    if (!picture) return;
    try {
        const int index = view.IndexOf(&object);
        if (index >= 0) view.StartSelection(0, kEndPosition, &object, 0);
        if (view.SelectionIsEmpty()) return;
        // The kind of link is in the low byte of linkType. The document it leads to is then in
        // linkValue or in the stored place, and 0 tells the dialog that there is no link yet.
        const uint8_t kind = uint8_t(picture->linkType & 0xFF);
        const uint32_t existing = kind == kPictLinkDocument ? picture->linkValue
                                  : kind == kPictLinkPlace  ? picture->place.document
                                                            : 0;
        PositionAnchor place;
        GetMarkDlg dialog(&place, existing);
        dialog.Execute();
        if (!dialog.done) return;
        {
            UndoGroup group(&view, 0);
            EditUndo::RecordObjectChanged(&view, picture, nullptr);
            // The link is cleared first, so choosing delete needs no further step, and the
            // branches below set the new kind together with its target.
            picture->linkType = 0;
            if (!dialog.deleteFlag) {
                if (dialog.byPlace) {
                    picture->linkType = bookmark::kPlaceLink;
                    picture->linkValue = 0;
                    picture->place = place;
                } else {
                    picture->linkType = bookmark::kDocumentLink;
                    picture->linkValue = place.document;
                }
            }
            picture->DocObjPict::SetModified(1);
        }
        view.MarkChanged();
        Redisplay(&view);
        DeleteChosenBookmark(dialog);
    } catch (const Error& e) {
        Shell().ShowError(e);
    }
}

// Connects the viewer's hooks to this code. The lambdas adapt the arguments: target arrives as the
// number of the existing bookmark, and notes decides between bookmark and hyperlink.
void RegisterBookmarks() {
    BookmarkHooks& hooks = TheBookmarkHooks();
    hooks.canSetBookmark = [](ScrObjText& text, int from, int to) { return CanSetBookmark(text, from, to); };
    hooks.setBookmark = [](ScrObjText& text, int from, int to, uint32_t document, int target, int notes) {
        SetBookmark(text, from, to, document, uint32_t(target), notes);
    };
    hooks.setPictureHyperlink = SetPictureHyperlink;
    hooks.editBookmark = [](Viewer&, uint32_t document) { EditBookmark(document); };
}

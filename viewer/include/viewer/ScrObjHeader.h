// Headings and the table of contents on screen.
//
// A heading (type code 5) marks the start of a named article. While reading
// it takes no room; in edit mode it is one marker line "[-- " title " --]",
// and Enter or a double click opens the "Article" dialog (command 2732).
// The contents (type code 6) lists the headings of the document's text
// fields, one line per heading; opening a line asks the document window to
// show that heading (request 2612 with the heading).
#pragma once

#include <string>
#include <vector>

#include "docmodel/DocObjPict.h"
#include "gui/Dialog.h"
#include "gui/Edit.h"
#include "viewer/DialogButton.h"
#include "viewer/ScrObjList.h"
#include "gui/CommandIds.h"

class ScrObjContens;
class TavrixFields;

class ScrObjHeader : public DocObjHeader, public ScreenObj {
public:
    static constexpr int kCmdArticle = cmd::kInsertArticle;
    static constexpr int kMenu = 116;
    static constexpr int kMargin = 14;
    static constexpr int kCutSlack = 24;

    explicit ScrObjHeader(DocObjOwner* owner);
    DocObject* AsDocObject() override { return this; }
    DocObject* CopyTo(DocObjOwner& owner, int32_t index) override;

    int LineCount() override;
    int LineHeight() override;
    int LinesHeight(int first, int maxHeight, int last, int* next, int direction) override;
    int YOfPosition(int position, int bottom, int fromLine) override;
    int LineAtY(int y) override { return y < 0 ? LineCount() - 1 : 0; }
    void Paint(HDC dc, int firstLine, int y, const RECT& update, HBRUSH background) override;
    int Width() override;
    void HorizontalExtent(int from, int to, int* left, int* right) override;
    int ClampLine(int) override { return 0; }
    void KeyDown(int* key) override;
    int Mouse(int message, int x, int y) override;
    MenuCfg* ContextMenu(int x, int y, int line) override;
    DocObject* CopyRange(int from, int to, DocObjOwner* target, int index, int whole) override;
    int Invalidate(int kind, intptr_t, intptr_t) override { return kind == kInvalidateEditMode; }

    // The title as painted in width pixels: cut word by word, "..." after
    // each cut, until the marker fits in width less 24 or no cut is left.
    std::string FittedTitle(int width);

    ScrObjContens* contents = nullptr;  // the contents listing the heading

private:
    void OpenDialog();
};

// The titles' separators: a cut ends a title at a run of these.
extern const char kTitleSeparators[];
// One cut of a title (the result ends in "..."); false when none is left.
bool CutTitle(std::string& title);

class ScrObjContens : public DocObjContens, public ScrObjLines {
public:
    static constexpr int kRequestShowHeading = 2612;

    explicit ScrObjContens(DocObjOwner* owner);
    DocObject* AsDocObject() override { return this; }
    void SetDocument(TavrixFields* fields) override;

    // Rebuilds the heading list from the document's text fields shown by a
    // viewer (headings inside tables one level down).
    void Collect(TavrixFields* document);
    // Forgets the line table and asks the owner to redraw.
    void Refresh();

    int ListLineCount() override;
    std::string ListLineText(int line) override;
    void BuildLines() override;
    int Command(int id) override;
    int CommandState(int id, int* state) override;
    int Find(const char* text, int flags, int* position, LanguageSpecificInfo* language, int repeat,
             DataBaseYield* yield) override;
    // The lines from..to (from 1; whole: all) as one plain paragraph in
    // target at index; a copied contents is plain text.
    DocObject* CopyRange(int from, int to, DocObjOwner* target, int index, int whole) override;
    // The heading of line (from 0), null past the list.
    ScrObjHeader* HeadingAt(int line);

    std::vector<ScrObjHeader*> headings;
    bool built = false;
    bool collected = false;
};

// The "Article" dialog (template 16): the heading's name. OK with an empty
// name keeps the dialog open.
class InsObjDlg : public Dialog {
public:
    static constexpr int kTemplate = 16;
    enum Result : int { kCancelled = 0, kChanged = 1, kDelete = 2, kSame = 3 };

    explicit InsObjDlg(const char* title);
    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;

    std::string title;
    int result = kCancelled;
    Edit name{this, 1501, WS_TABSTOP | 0x0080};
    DialogButton<Button> remove{this, 1701};
};

DocObject* CreateScrObjHeader(DocObjOwner* owner);
DocObject* CreateScrObjContens(DocObjOwner* owner);

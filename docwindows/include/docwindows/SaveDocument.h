// Saving a document window's document: to the database through "Save to
// database" (SaveBaseDlg), and to outside files (the program's document
// file, RTF or plain text) through the save-file dialog with the program's
// template below it (DocSaveDlg).
//
// Outside files are written to a new file beside the target and renamed over
// it only once written whole, so a failed write leaves the old file as it was.
//
// Parts other libraries bring are reached through registrations here; until
// one is registered the step does the least: no spelling check, no script
// compilation, no article browser.
//
// One thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/Saved.h"
#include "database/app/DataBaseYield.h"
#include "docmodel/FieldFonts.h"  // HasFontAttributes, which saving asks
#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "gui/Edit.h"
#include "gui/FileDialog.h"
#include "gui/Lists.h"

class Doc;
class ScreenDoc;
class Stream;
class TavrixFields;
class Viewer;
class Window;

// Strings and requests of saving.
enum : int {
    kMsgNameTooLong = 699,
    kMsgFontAttrsCanceled = 751,
    kMsgTextObjectOutOfDate = 798,
    kMsgNoArticleName = 1750,
    kMsgArticleNotFound = 1751,
    kMsgNoDiskSpace = 1718,
    kMsgReplaceFile = 4006,
    kMsgSpellingStopped = 4040,
    kMsgKeepFontAttrs = 4042,
    kStrDefaultForm = 6633,
    kStrSavingFile = 9020,
    kStrChooseArticle = 9096,
};

// Document-file signature.
constexpr uint32_t kDocFileSignature = 123456789;

// Settings record 102: the page width of text files (also the viewer's
// plain-text width) and the process's save-as-new word (never stored).
class SaveDocParam : public Saved {
public:
    static constexpr uint16_t kId = 102;
    static constexpr uint16_t kDefaultWidth = 80;
    SaveDocParam() : Saved(kId) {}
    int SetDefaults() override;
    int Load(const SavedHeader& header, Stream& stream) override;
    int Save(SavedHeader& header, Stream& stream) override;

    uint16_t saveAsNew = 1;
    uint16_t pageWidth = kDefaultWidth;
};
SaveDocParam& SaveDocSettings();

// ---- Registrations of other libraries ----

// Checks the spelling of one pane; raises ErrCancel when the user stops.
using PaneSpellCheck = void (*)(Viewer* pane);
void SetPaneSpellCheck(PaneSpellCheck check);
// Whether the check runs before saving (the spelling settings); off
// without a registration.
using SpellBeforeSaving = int (*)();
void SetSpellBeforeSaving(SpellBeforeSaving option);
// Fills both with the viewer's check through the spelling dialog and the
// spelling settings' option (the program calls it at start-up).
void RegisterSaveSpelling();

// Compiles the script text of a pane into the document; nonzero for a
// compile error, with its text range in from/to. Without one, no pane is
// compiled.
using CompileTextHook = int (*)(ScreenDoc& doc, Viewer* pane, int* from, int* to);
void SetCompileTextHook(CompileTextHook hook);

// The article browser of the dialog's button: writes the chosen article's
// name (at most size - 1 bytes) into name; 0 when nothing was chosen.
using ArticleBrowser = int (*)(Window* owner, char* name, int size);
void SetArticleBrowser(ArticleBrowser browser);

// ---- "Save to database" ----

class SaveBaseDlg : public Dialog {
public:
    static constexpr int kTemplate = 1201;
    static constexpr int kNewId = 1201, kArticleId = 1502, kArticleLabelId = 1601, kFormsId = 1301,
                         kNameId = 1501;
    static constexpr int kMaxName = 254;
    static constexpr uint16_t kFormArea = 1002, kArticleArea = 5;
    static constexpr uint16_t kNameField = 1, kArticleLink = 2, kFormAreaLink = 3, kFormLink = 1100;
    static constexpr uint32_t kAreaBase = 65536;

    SaveBaseDlg(Doc& doc, const char* defaultName);

    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;

    // Whether the area's attribute 2 links to the articles.
    static int AreaHasArticles(Doc& doc);

    Doc& doc;
    CheckBox saveNew{this, kNewId};
    std::string defaultName;
    ButtonEdit article{this, kArticleId};
    ComboBox forms{this, kFormsId};
    Edit name{this, kNameId};
    uint32_t accepted = 0;
    uint32_t formChanged = 0;

private:
    void FillForms();
    void FillArticle();
    // Links field 2 to the articles the pattern finds. Errors: 1750, 1751.
    void LinkArticles();
};

// ---- Files ----

// Formats: type index - 1; OEM coding adds kOemFormat.
enum : uint32_t { kFormatDocFile = 0, kFormatRtf = 1, kFormatText = 2, kOemFormat = 0x1000 };

// What the save-file dialog offers: scope 0 All, 1 Current text, 2
// Selection, kScopeUnset none; availability bit 0 a selection, bit 1 a
// current pane; estimates per type (three groups of All, Current text,
// Selection) and a fourth, unused.
struct SaveScope {
    static constexpr uint32_t kScopeUnset = 4096;
    uint32_t scope = kScopeUnset;
    uint32_t availability = 0;
    int32_t estimates[12] = {};
};

// The file types of the save dialog, 0-ended.
extern const int kSaveFileTypes[4];

// The estimate text of the save dialog (strings 5570 and 5571); empty for 0.
std::string EstimateText(int32_t bytes);

class DocSaveDlg : public ComDlgSave {
public:
    static constexpr int kTemplate = 2011;
    static constexpr int kEstimateId = 1601, kWidthLabelId = 1602, kSelectionId = 1403, kCurrentId = 1402,
                         kAllId = 1401, kWidthId = 1501;

    DocSaveDlg(char* name, SaveScope* scope, int typeIndex);

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    void SelectFilter(int index) override;
    void OnTypeChange(int index);
    void SetScope(uint32_t scope);
    void ReadScope();
    void EnableScope(int enable);
    void ShowPageWidth(int show);
    void ShowEstimate();

    Label estimate{this, kEstimateId};
    RadioButton selection{this, kSelectionId};
    RadioButton current{this, kCurrentId};
    RadioButton all{this, kAllId};
    Spin width{this, kWidthId};
    SaveScope* scope;
};

// The progress of a file save in the status-bar gauge.
class SaveGaugeYield : public DataBaseYield {
public:
    void Progress(uint32_t count, uint32_t done, uint32_t total) override;
    uint32_t passed = 0;
};

// The process-wide OEM choice of the last save dialog.
uint32_t& SaveOemChoice();

// Writes doc as a document file: u32 signature, u32 number, u16 area, the
// fields.
// Errors: the stream's, the fields'.
void WriteDocumentFile(Stream& file, Doc& doc);
// Reads a document file from its start into doc (emptied first): the fields
// attached, the file's number as the document's own number, no volume.
// Errors: 600 for another signature; the stream's end of data, the fields'.
void ReadDocumentFile(Stream& file, Doc& doc);


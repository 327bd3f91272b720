// The print dialogs: 2002 "Print", 2008 "Print preview" and 2009 "Print"
// of the preview. Confirming one makes the job's printer context.
#pragma once

#include <memory>
#include <string>

#include "gui/Dialog.h"
#include "gui/Edit.h"
#include "gui/Grid.h"
#include "gui/GridCols.h"
#include "gui/Lists.h"
#include "output/print/PrintSettings.h"
#include "viewer/PrintParts.h"

class PrintJob;

struct PrintDialogResult {
    int pageKind = 0;
    std::unique_ptr<std::string> pageList;
    int previewRequested = 0;
};
// Runs the dialog of templateId (2002 or 2008) over the job.
PrintDialogResult RunPrintDialog(PrintJob& job, PartPrn* parts, int templateId);

class PrintDialog : public Dialog {
public:
    static constexpr int kPrinters = 1301, kToFile = 1201, kFileName = 1501, kPagesType = 1202, kPages = 1502;
    static constexpr int kAll = 1401, kCurrent = 1402, kSelection = 1403, kAttributes = 1404;
    static constexpr int kAttributesButton = 1704, kOptions = 1701, kPreview = 1702, kHint = 1601;
    static constexpr int kSaveTitle = 9021, kPrinterFiles = 30012, kAllFiles = 30000;
    static constexpr int kFirstKind = 4501;

    PrintDialog(PrintJob& job, PartPrn* parts, int templateId);

    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;
    // Enter prints from any control but a push button and an open list.
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    void SelectAttributes();
    void ShowHint(bool show);
    bool Has(int id) const;
    bool Checked(int id) const;

    class PagesEdit : public Edit {
    public:
        PagesEdit(PrintDialog* owner) : Edit(owner, kPages), dialog(owner) {}
        int FilterChar(unsigned* ch) override;
        void OnTextChanged() override;
        void OnSetFocus() override;
        void OnKillFocus() override;
        PrintDialog* dialog;
    };
    class PagesType : public ComboBox {
    public:
        PagesType(PrintDialog* owner) : ComboBox(owner, kPagesType), dialog(owner) {}
        void OnSelChange() override;
        void OnKeyDown(unsigned* key) override;
        int Kind();
        PrintDialog* dialog;
        int filling = 0;
    };

    int templateId;
    PartPrn* parts;
    PrintersCombo printers;
    ButtonEdit fileName;
    PagesType pagesType;
    PagesEdit pages;
    PrintJob& job;
    int previewRequested = 0;
    int pageKind = 0;
    std::unique_ptr<std::string> pageList;
};

// The print dialog of the preview (2009): the printer cannot change; OK
// reopens the job's printer.
class PrintPreviewDlg : public PrintDialog {
public:
    PrintPreviewDlg(PrintJob& job, PartPrn* parts) : PrintDialog(job, parts, 2009) {}
    void OnCreate() override;
    int OnOK() override;

    int currentPageOnly = 0;
    int confirmed = 0;
};

// "Print attributes" (2010): which panes print, and whether only their
// selection does.
class SelectPartDialog : public Dialog {
public:
    static constexpr int kGrid = 1101, kSelectionOnly = 1201;

    // One row per part: the current-row mark, whether it prints, its name.
    class LabelsGrid : public Grid {
    public:
        class LabelsCurCol : public PictCol {
        public:
            explicit LabelsCurCol(LabelsGrid* g);
            int FrameOf(int row) override;
            void Toggle(int row) override;
        };
        class LabelsShow : public PictCol {
        public:
            explicit LabelsShow(LabelsGrid* g);
            int FrameOf(int row) override;
            void Toggle(int row) override;
            int OnMouse(UINT msg, WPARAM keys, int x, int y) override;
        };
        class LabelsNameCol : public TextCol {
        public:
            explicit LabelsNameCol(LabelsGrid* g);
            const char* Text(int row) override;
            int OnChar(unsigned* key) override;
        };
        explicit LabelsGrid(SelectPartDialog* dialog);
        void OnCurrentChanged() override;

        SelectPartDialog* dialog;
        LabelsCurCol cur{this};
        LabelsShow show{this};
        LabelsNameCol name{this};
        int seenRow = 0;
    };

    explicit SelectPartDialog(PartPrn& copy);
    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;
    // "Selection only" follows the part of row.
    void SetCurrent(int row);
    // Flips whether the part of row prints and repaints its row.
    void Toggle(int row);
    const PartPrint* Part(int row) const;

    PartPrn& parts;
    LabelsGrid grid{this};
    int current = 0;
    int confirmed = 0;
};

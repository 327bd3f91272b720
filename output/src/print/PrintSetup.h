// The print settings dialog (2003): the printer list and four pages,
// printer (4100), format (4101), page (4102), header and footer (4103).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/Bitmap.h"
#include "gui/Controls.h"
#include "gui/Edit.h"
#include "gui/Holder.h"
#include "gui/Lists.h"
#include "output/print/PrintSettings.h"

// Base of the four pages. Refresh and Store do nothing here, so a page overrides just the
// direction it needs: PrinterDlg and PageDlg take up Refresh, MarginDlg and TitleDlg take up
// Store.
class PrintChildDialog : public ChildDialog {
public:
    PrintChildDialog(Window* owner, int templateId) : ChildDialog(owner, templateId, templateId) {}
    void OnCreate() override;
    virtual void Refresh() {}
    virtual void Store() {}
};

class PrintSetup : public HolderDlg {
public:
    // One page index from 0 to 3 serves the titles and the help topics alike: ItemHelpTopic adds
    // it to 4140, so the page at index 2 has topic 4142. A page put in between moves the topics of
    // those behind it.
    static constexpr int kTemplate = 2003, kPages = 4, kFirstTitle = 4100, kFirstHelp = 4140;

    PrintSetup();
    int Count() override { return kPages; }
    ChildObject* CreateItem(int index) override;
    const char* ItemName(int index) override;
    int ItemHelpTopic(int index) override { return kFirstHelp + index; }
    int OnCommand(int id) override;
    int OnOK() override;
    void RefreshPages();
    // The printer's own sheet (1701); errors are shown.
    void Properties();
    PrintChildDialog* Page(int index, int onlyExisting = 1);

    class PrCombo : public PrintersCombo {
    public:
        // The owner is kept a second time under its own type, which lets OnPrinterChanged reach
        // the members of PrintSetup without a cast.
        PrCombo(PrintSetup* owner) : PrintersCombo(owner, 1301), setup(owner) {}
        void OnPrinterChanged() override;
        PrintSetup* setup;
    };
    PrCombo printers;
    int confirmed = 0;
    std::vector<std::string> titles;
};

// A combo whose selection handling stays quiet while it is filled.
class PrintChoiceCombo : public ComboBox {
public:
    using ComboBox::ComboBox;
    void Select(int index, bool quietly);
    int Current();
    // State of the whole combo, while quietly holds for a single call of Select. The resolution,
    // tray and page size combos inherit it next to their own Fill and OnSelChange.
    int filling = 0;
};

class PrinterDlg : public PrintChildDialog {
public:
    explicit PrinterDlg(Window* owner);
    void Refresh() override;

    class ResCombo : public PrintChoiceCombo {
    public:
        explicit ResCombo(Window* owner) : PrintChoiceCombo(owner, 1302) {}
        void Fill();
        void OnSelChange() override;
        std::vector<std::pair<int32_t, int32_t>> pairs;
    };
    class PaperCombo : public PrintChoiceCombo {
    public:
        explicit PaperCombo(Window* owner) : PrintChoiceCombo(owner, 1303) {}
        void Fill();
        void OnSelChange() override;
        std::vector<WORD> bins;
    };
    ResCombo resolutions;
    PaperCombo trays;
};

class PageDlg : public PrintChildDialog {
public:
    static constexpr int kPicture = 103;
    explicit PageDlg(Window* owner);
    void Refresh() override;
    int OnCommand(int id) override;

    class PageCombo : public PrintChoiceCombo {
    public:
        // The id 1301 is also that of PrCombo. The two do not clash because their owners differ:
        // this combo belongs to the page, the other to the dialog around it.
        PageCombo(PageDlg* owner) : PrintChoiceCombo(owner, 1301), page(owner) {}
        void Fill();
        void OnSelChange() override;
        PageDlg* page;
        std::vector<WORD> papers;
        std::vector<POINT> sizes;
    };
    class PageSpin : public Spin {
    public:
        PageSpin(PageDlg* owner, int id) : Spin(owner, id), page(owner) {}
        void OnSetFocus() override;
        void OnKillFocus() override;
        PageDlg* page;
    };
    PageCombo sizes;
    PageSpin width, height;
    // Declared before frame, so it is destroyed after it: members go in reverse order, and the
    // picture outlives the control.
    std::unique_ptr<Picture> picture;
    PictStatic frame;
};

class MarginDlg : public PrintChildDialog {
public:
    explicit MarginDlg(Window* owner);
    void OnCreate() override;
    void Store() override;
    Spin margins[4];
};

class TitleDlg : public PrintChildDialog {
public:
    explicit TitleDlg(Window* owner);
    void OnCreate() override;
    void Store() override;
    Edit header, footer;
};

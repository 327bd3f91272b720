// The new-volume wizard ("Create database volume", dialog 120): the header
// values, how the structure is made (copied from a volume of the database,
// copied and edited, or from scratch), an optional razdel document of the
// new volume (the "article") and the areas whose documents are linked to
// it; its last page fills the volume (NewVolumeFill.h). The structure
// copy wizard (CopyStructDlg) shows only the choice of the source and the
// last page, over an existing volume.
//
// One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "admin/StructureDlg.h"
#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "gui/Edit.h"
#include "gui/Grid.h"
#include "gui/GridCols.h"
#include "gui/Holder.h"

class DataBase;
class DataBaseVolume;
class DefAreas;

// The volumes the wizards offer as sources: those of the set without the
// access flags 0x04 and 0x08.
class VolGrid : public Grid {
public:
    class CurCol : public PictCol {
    public:
        explicit CurCol(VolGrid* grid);
        int FrameOf(int row) override;
    };
    class VolCol : public TextCol {
    public:
        explicit VolCol(VolGrid* grid);
        const char* Text(int row) override;
    };

    VolGrid(Window* owner, int id, DataBase& database);
    // The set position of the volume in the current row; 0 without rows.
    uint32_t CurrentPosition() const;

    DataBase& database;
    std::vector<uint32_t> positions;  // set positions of the rows
    std::vector<std::string> texts;   // built once per row
    CurCol current{this};
    VolCol text{this};
};

class DlgBaseAsk : public ChildDialog {
public:
    static constexpr int kTemplate = 1104, kExisting = 1401, kEditing = 1402, kUserDefined = 1403;
    explicit DlgBaseAsk(Window* owner);
    void OnCreate() override;
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;
    RadioButton existing, editing, userDefined;
};

class DlgBaseVol : public ChildDialog {
public:
    static constexpr int kTemplate = 1105, kCopyTemplate = 1108, kGridId = 1101;
    DlgBaseVol(Window* owner, int dialogId, DataBase& database);
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;
    VolGrid grid;
};

class DlgBaseR : public ChildDialog {
public:
    static constexpr int kTemplate = 1106, kCreate = 1201, kLabel = 1601, kNameId = 1501;
    DlgBaseR(Window* owner, std::string& article);
    void OnCreate() override;
    int OnCommand(int id) override;
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;
    void EnableName();
    std::string& article;
    CheckBox create;
    Edit name;
};

class DlgBaseClass : public ChildDialog {
public:
    static constexpr int kTemplate = 1107, kGridId = 1101;
    class AreaGrid : public Grid {
    public:
        class SelCol : public PictCol {
        public:
            explicit SelCol(AreaGrid* grid);
            int FrameOf(int row) override;
        };
        class AreaCol : public TextCol {
        public:
            explicit AreaCol(AreaGrid* grid);
            const char* Text(int row) override;
        };
        explicit AreaGrid(DlgBaseClass* page);
        // Enter flips the row's choice.
        void OnDoubleClicked() override;
        DlgBaseClass* page;
        SelCol marks{this};
        AreaCol names{this};
    };

    DlgBaseClass(Window* owner, std::vector<uint16_t>& chosen, bool& hasChosen);
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;
    // The candidates: the source's areas but 8, 1002, 1003 and 1010 with an
    // attribute 2 (and, given a new structure, with one there too).
    void Prepare(DataBaseVolume* source, DataBaseVolume* target);

    std::vector<uint16_t>& chosen;
    bool& hasChosen;
    DataBaseVolume* source = nullptr;
    std::vector<uint16_t> candidates;
    std::vector<int> selected;
    AreaGrid grid{this};
};

class DlgBaseOK : public ChildDialog {
public:
    static constexpr int kTemplate = 1103, kCopyTemplate = 1109, kStructure = 1601, kAttributes = 1602, kDone = 1603;
    DlgBaseOK(Window* owner, int dialogId) : ChildDialog(owner, dialogId, dialogId) {}
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;
};

class NewVolumeDlg : public WizardDlg {
public:
    static constexpr int kTemplate = 120;
    enum Page { kMain = 0, kAsk = 1, kVolume = 2, kStructure = 3, kArticle = 4, kAreas = 5, kDone = 6 };

    // volume: the new volume (one reference taken); database null: the
    // application's.
    explicit NewVolumeDlg(DataBaseVolume* volume, DataBase* database = nullptr);
    ~NewVolumeDlg() override;

    int Count() override { return 7; }
    ChildObject* CreateItem(int index) override;
    const char* ItemName(int) override { return ""; }
    int NextPage() override;
    int PrevPage() override;
    int CanGoBack() override { return BackAllowed(); }
    virtual int BackAllowed();
    void OnCreate() override;
    int OnCommand(int id) override;
    virtual void CreateVolume();

    intptr_t NotifyPage(int page, int code, intptr_t a = 0);
    bool StructureHas(uint16_t area) const;
    // Takes source's structure, copied, as the new volume's.
    void CopyStructureFrom(DataBaseVolume* from);
    // After a page is shown: OK is off on a volume page without volumes.
    void CheckOK();
    // Pages 5 or 6 after the structure and article steps.
    void GoToAreasOrEnd();

    DataBase& database;
    DataBaseVolume* source = nullptr;
    DataBaseVolume* volume;
    VolumeHeader header;
    int method = 0;
    std::string article;
    std::vector<uint16_t> chosenAreas;
    bool hasChosenAreas = false;
    int copyRunning = 0;
};

class CopyStructDlg : public NewVolumeDlg {
public:
    static constexpr int kCaption = 5205;
    explicit CopyStructDlg(DataBaseVolume* volume, DataBase* database = nullptr);
    ChildObject* CreateItem(int index) override;
    int NextPage() override;
    int BackAllowed() override;
    void OnCreate() override;
    char caption[200]{};
};

// Creates the volume file at path and runs the wizard on it; 1 when it
// finished. A file whose wizard did not finish is deleted.
int CreateNewVolumeFile(const char* path, DataBase* database = nullptr);
// Gives volume (outside the set) another volume's structure and service
// documents.
void RunCopyStructure(DataBaseVolume& volume, DataBase* database = nullptr);

// The structure change of a list's documents (command 2352): "Area to
// convert to" (dialog 38) edits the field map of the source area toward the
// chosen area, then a progress box writes the documents in that area.
//
// One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/DocArray.h"
#include "gui/Dialog.h"
#include "gui/Grid.h"
#include "gui/GridCols.h"
#include "gui/Lists.h"
#include "gui/ProcessDlg.h"
#include "gui/CommandIds.h"

class AreaFieldMap;
class DataBase;
class DefFields;

// One row per attribute of the source area: its name and the attribute of
// the target area it goes to, chosen among those of its field type.
class AreaGridSoot : public Grid {
public:
    static constexpr int kCmdDelete = cmd::kDelete;
    static constexpr const char* kNoMapping = "                      ";  // 22 blanks

    // The mark of the current row.
    class CurCol : public PictCol {
    public:
        explicit CurCol(AreaGridSoot* grid);
        int FrameOf(int row) override;
    };
    class NameCol : public TextCol {
    public:
        explicit NameCol(AreaGridSoot* grid) : TextCol(grid, 1) {}
        const char* Text(int row) override;
    };
    class NameTypeCol : public TextListCol {
    public:
        explicit NameTypeCol(AreaGridSoot* grid);
        int GetIndex(int row) override;
        int SetIndex(int index, int row) override;
        const char* ValueText(int index, int row) override;
        int ValueCount(int row) override;
        int CanEdit(int) override { return 1; }
        // 2706 clears the mapping of the current row.
        int OnCommand(int id) override;
        int CommandState(int id, int* state) override;
        AreaGridSoot* soot;
    };

    AreaGridSoot(Window* owner, int id, DataBase& database, AreaFieldMap& map);

    // Takes the target area's attributes, switches the map's section and
    // shows the rows again.
    void SetTargetArea(int32_t area);
    // The target attributes a row may go to, of its source attribute's type.
    std::vector<uint16_t> Choices(int row) const;
    uint16_t SourceAttribute(int row) const { return sourceAttributes[size_t(row)]; }

    DataBase& database;
    AreaFieldMap& map;
    int32_t sourceArea;
    int32_t targetArea;
    std::vector<uint16_t> sourceAttributes;
    CurCol current{this};
    NameCol names{this};
    NameTypeCol targets{this};

private:
    const DefFields* Area(int32_t area) const;
};

// "Area to convert to": the areas of the structure (1301) and the grid of
// the mapping (1101). OK makes the chosen area the map's target.
class areaDialog : public Dialog {
public:
    static constexpr int kTemplate = 38, kComboId = 1301, kGridId = 1101;

    class ComboBoxArea : public ComboBox {
    public:
        ComboBoxArea(areaDialog* box) : ComboBox(box, kComboId), box(box) {}
        void OnSelChange() override;
        areaDialog* box;
    };

    areaDialog(DataBase& database, AreaFieldMap& map);
    void OnCreate() override;
    int OnOK() override;

    DataBase& database;
    AreaFieldMap& map;
    ComboBoxArea areas;
    AreaGridSoot grid;
    int confirmed = 0;
};

// The progress box of the conversion (6547, 6548).
class CopyDocAnotherStruProcessDlg : public ProcessDlg {
public:
    CopyDocAnotherStruProcessDlg(DataBase& database, const DocArray& set, AreaFieldMap& map);
    // ConvertDocsToArea; an error ends it in a message box, Stop silently.
    int RunModal() override;

    DataBase& database;
    DocArray set;
    AreaFieldMap& map;
};

// The command over the documents of set, of area.
void RunCopyToOtherStructure(const DocArray& set, uint16_t area);

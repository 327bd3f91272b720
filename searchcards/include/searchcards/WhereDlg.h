// The "Look in" choice: which search objects a search runs over.
//
// RunWhereDlg fills *objects (made when empty, from the default scope) and,
// by mode, lets the user tick objects of the tree: mode 0 never shows the
// dialog, mode 1 when the saved show flag is set, mode 2 always. Closing the
// dialog raises ErrCancel and leaves *objects as it was.
//
// The default scope is settings record 20 (version 2 in the header's second
// word): u32 count, count 10-byte scope entries (see WhereCond.h), u32 show
// flag. A record of version 1 or lower reads as the defaults (no entries,
// flag 1). Nothing is written while the program runs with the option
// "config".
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Saved.h"
#include "database/fields/WhereCond.h"
#include "gui/Dialog.h"
#include "gui/Grid.h"

class DataBase;
class WhereObjs;

// Errors: ErrCancel (after showing any other error).
void RunWhereDlg(std::unique_ptr<WhereObjs>* objects, int mode, DataBase* database = nullptr);

// The user's default scope and whether a new query asks for it first.
class DefCond : public Saved, public WhereCond {
public:
    static constexpr uint16_t kId = 20;
    static constexpr uint16_t kVersion = 2;
    DefCond() : Saved(kId) {}

    // No entries, show flag 1.
    void Clear();
    int SetDefaults() override;
    int Load(const SavedHeader& header, Stream& stream) override;
    int Save(SavedHeader& header, Stream& stream) override;

    int32_t show = 1;
};

// The registered record.
DefCond& DefaultScope();

// The tree of search objects with a tick each.
class WhereDlg : public Dialog {
public:
    static constexpr int kTemplate = 10, kGridId = 1101, kShowCheck = 1201;
    class ObjGrid;
    class ObjCol;

    // objects is the caller's; only OK changes it.
    WhereDlg(WhereObjs& objects, DataBase& database);
    ~WhereDlg() override;

    void OnCreate() override;
    int OnOK() override;
    // "OK" is enabled while any object is chosen or partly chosen.
    void UpdateOK();

    WhereObjs& objects;
    DataBase& database;
    std::unique_ptr<ObjGrid> grid;
    int accepted = 0;
};

// One row per search object in table order; a state word each: 0 not
// chosen, 1 chosen, 2 partly chosen (some of the objects below it).
class WhereDlg::ObjGrid : public Grid {
public:
    ObjGrid(WhereDlg* dialog, int id);
    ~ObjGrid() override;

    // Reads the table's objects and marks the chosen ones (with the states
    // of the objects above them).
    void Load(const WhereObjs& chosen);
    // Tab leaves the grid for the dialog's next control.
    void OnKeyDown(unsigned* key) override;
    // Enter on a row: see Toggle.
    void ToggleRow(int row);
    bool AnyChosen() const;
    // The chosen real objects (those with a condition), in table order.
    void Collect(WhereObjs& chosen) const;
    bool HasChildren(int row) const;

    // The state of an object from its direct children: all 1 gives 1, all
    // 0 gives 0, anything else 2; -1 when it has no children.
    static int FromChildren(const std::vector<uint32_t>& levels, const std::vector<int>& states, int row);
    // Every object with children, from the last up, takes FromChildren.
    static void ComputeStates(const std::vector<uint32_t>& levels, std::vector<int>& states);
    // The row becomes 1 (0 when it was 1) with every object below it; the
    // objects above are computed again up to the first that does not
    // change. Answers the first changed row; *end is one past the last.
    static int Toggle(const std::vector<uint32_t>& levels, std::vector<int>& states, int row, int* end);

    WhereDlg* dialog;
    std::unique_ptr<ObjCol> column;
    std::vector<uint32_t> levels;
    std::vector<std::string> names;
    std::vector<char> real;  // the object has a condition
    std::vector<int> states;
};

// The tree column: indent, tree lines, the minus box of a group, the tick
// picture and the word-wrapped name.
class WhereDlg::ObjCol : public GridCol {
public:
    static constexpr int kIndent = 8, kBox = 8, kGap = 16;
    explicit ObjCol(ObjGrid* grid);

    int OnChar(unsigned* key) override;
    int DrawCell(HDC dc, int row, const RECT& cell, const RECT& update, HBRUSH brush) override;
    int CellHeight(int row) override;

    // Where the name goes in a cell of this row.
    RECT NameRect(int row, const RECT& cell);
    ObjGrid* objects;
};

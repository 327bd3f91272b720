// Tables as scripts see them: "TableObject" (a table part), "TableRows",
// "TableRow" and "TableCell". Every row and cell object, and every part
// object of the table's own objects, holds its "TableObject", which holds
// the text field, so the document lives while any of them does; the table
// itself is looked up through the part object at each access, so a table
// removed meanwhile reads as gone, and so do the objects that were in it.
//
// Row and cell objects keep the index they were made with. One whose index
// no longer lies inside its table (a cell joined away by "Union", a row or
// table gone) reads undefined and refuses writes with 7010.
#pragma once

#include <cstdint>

#include "scriptlib/SObj.h"

class DocObjTable;
class Stream;
class TableRow;
class ViewerSelection;
struct TableCell;

extern ClassPtr TableObjectClass, TableRowsClass, TableRowClass, TableCellClass;

class STableObj : public SObj {
public:
    enum : int32_t { kIdFormat = kIdFirstOwn, kIdRows, kIdShake, kIdGetObject };

    STableObj(STextField& field, DocObject& part, DocObjOwner& owner);

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    // "Format". Errors: 7002 for a value that is no integer; 7010 for the
    // rest, and for every member once the table is gone.
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;

    // The table while its owner holds it, else null.
    DocObjTable* Table() const;
    // The row of index while the table has it, else null.
    TableRow* Row(uint32_t index) const;
    // A new part object of one of the table's objects (one reference).
    ValObj* ObjectOf(DocObject& part);
};

// "TableRows": the rows of a table.
class STblRows : public ValObj {
public:
    explicit STblRows(STableObj& table);
    ~STblRows() override;

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;
    bool Enumerate(uint32_t& cursor, Val& out) override;

private:
    STableObj* table;  // counted
};

// "TableRow": the cells of one row, its margin and gap.
class STblCells : public ValObj {
public:
    STblCells(STableObj& table, uint32_t row);
    ~STblCells() override;

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    bool Enumerate(uint32_t& cursor, Val& out) override;

private:
    STableObj* table;  // counted
    uint32_t row;
};

// "TableCell": one cell's width and borders, its objects by index, and the
// text field's insertion members over its own run of the table's objects.
class STblCell : public ValObj, public SObjOwner {
public:
    STblCell(STableObj& table, uint32_t row, uint32_t cell);
    ~STblCell() override;

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;
    bool Enumerate(uint32_t& cursor, Val& out) override;

    // The owner interface, indexes relative to the cell's first object.
    // Changes to a cell that is gone raise 7010.
    uint32_t Count() override;
    DocObject* At(uint32_t index) override;
    void Insert(DocObject* part, uint32_t index) override;
    DocObject* InsertCopy(DocObject& part, uint32_t index) override;
    void Remove(uint32_t index) override;
    DocObject* Create(uint16_t code) override;
    ValObj* ScriptObject(DocObject& part) override;
    int ImportText(VMapText& text, int32_t index, int flag) override;
    // Writes the cell's objects as RTF to target: all of them, or the
    // ranges of selection, whose objects count from the cell's first and
    // whose ends stop at the cell's last. Answers the writer's result.
    // Errors: 600 while no writer is registered; 7010 for a cell that is
    // gone; the writer's.
    int WriteRtf(Stream& target, const ViewerSelection* selection);
    using SObjOwner::WriteRtf;

private:
    // The cell record while the cell exists, else null.
    TableCell* Cell() const;
    // The table and the cell, which must exist. Errors: 7010.
    DocObjTable& NeedTable(TableCell*& cell) const;
    uint32_t First() const;

    STableObj* table;  // counted
    uint32_t row;
    uint32_t cell;
};

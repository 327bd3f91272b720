// Rows of a result: the table's documents in ascending number, each read
// into a row object when the position moves onto it, and the select-list
// items evaluated for the current row.
//
// One thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "database/documents/Doc.h"
#include "database/documents/ShortColumns.h"
#include "sql/SQLExecuter.h"

class BTree;
class Doc;
class DocVal;
class MainKeyIndex;
class KString;
class VirtualText;

// Evaluates one select-list item for the current row.
class SQLColumnExpressionExecuter : public SQLExecuter {
public:
    // row (not owned, must outlive the executer) holds the current document
    // unless columns (the same, may be null) holds the current row.
    SQLColumnExpressionExecuter(DataBase* database, const SQLQuery* item, const ParamSet* parameters, DocVal& row,
                                const ShortColumns* columns = nullptr)
        : SQLExecuter(database, item, parameters), row(row), columns(columns) {}

protected:
    void Evaluate(const CompiledOperation& operation) override;
    // ASCII (1) and RTF (2) of a text field. Errors: 600 for another
    // function; SQLSyntaxError 17 for something else than a text field.
    void CallFunction(int32_t function, int32_t count) override;

private:
    void PushColumn(const ShortColumns& columns, uint16_t attribute);

    DocVal& row;
    const ShortColumns* columns;
};

class SQLResultScanner {
public:
    // Takes result (finished: a select list and the table's documents).
    explicit SQLResultScanner(std::unique_ptr<SQLResult> result);
    virtual ~SQLResultScanner();
    SQLResultScanner(const SQLResultScanner&) = delete;
    SQLResultScanner& operator=(const SQLResultScanner&) = delete;

    // The moves answer what the script is told. Errors: those of reading
    // the document (the position has moved already).
    bool Next();
    bool Prev();
    void AfterLast();
    void BeforeFirst();
    bool IsAfterLast() const;
    bool IsBeforeFirst() const;

    // 1 and the item's value as text ("NULL", a text, a number by "%f"),
    // or 0 when item is out of range. Errors: 600 for another kind of value.
    int GetColumnText(uint32_t item, KString& out);
    // The item's value as a text the caller owns (empty for NULL and for a
    // field without plain value); null when item is out of range.
    // Errors: 600 for a plain value.
    std::unique_ptr<VirtualText> GetColumnStream(uint32_t item);

    const SelectList& List() const { return *result->List(); }
    // Number of the select-list item named so (exact bytes), -1 when none.
    int32_t FindItem(const char* name) const;
    uint32_t RowCount() const { return rowCount; }
    // The short read (1) or the full read (0).
    int ReadMode() const { return readMode; }
    // Every row read as a document, none of their columns straight from
    // their kept bytes: the path any row can take.
    void ReadRowsAsDocuments() { columnsOn = false; }

private:
    void Load();
    // Reads the rows from position on into the rows ahead, under one read
    // lock of the main keys, up to the first that fails to read.
    void ReadAhead(uint32_t position);
    // Moves the row at position from the rows ahead into the row object.
    bool TakeAhead(uint32_t position);
    // The change counts of the volumes' main keys as this process knows
    // them (a save or delete here moves one) into stamp.
    void ChangeStamp(std::vector<uint16_t>& stamp);
    // The volumes' main keys now, for ChangedSinceAhead.
    void FindKeys();
    // Whether a count moved, or a key was replaced, since the rows ahead
    // were read; asked for every row, so nothing is allocated or cast.
    bool ChangedSinceAhead() const;
    StackResult Evaluate(uint32_t item);
    // The attribute an item only names, else -1.
    int32_t PlainColumn(uint32_t item);
    bool ColumnText(uint32_t item, KString& out);

    std::unique_ptr<SQLResult> result;
    DocVal* row;           // counted
    int32_t position = -1;
    uint32_t rowCount = 0;
    int readMode = 1;
    // Rows read ahead of the position: those of [aheadFirst, aheadFirst +
    // ahead.rows.size()), taken only while fresh (read a moment ago, no document
    // saved here since) so that the walk sees each row as it is when the
    // position reaches it.
    Doc::ShortBatch ahead;
    uint32_t aheadFirst = 0;
    uint32_t aheadSize = 0;              // short rows the last batch asked for
    std::vector<uint32_t> aheadNumbers;  // their numbers
    std::chrono::steady_clock::time_point aheadRead;
    std::vector<uint16_t> aheadStamp;
    struct Key {
        const MainKeyIndex* key;
        const BTree* tree;  // the same object as a tree
    };
    std::vector<Key> aheadKeys;
    // What reading one row over the one before keeps: its field objects,
    // and the attributes the select list reads.
    Doc::RowFields rowFields;
    // The current row's columns when read from its kept bytes (columnsOn:
    // the select list reads only columns that may be read so).
    ShortColumns columns;
    bool columnsOn = false;
    static constexpr int32_t kNotKnown = -2;
    std::vector<int32_t> plainColumns;  // PlainColumn's answers by item
    // One executer per select-list item, made when first read: a row's
    // columns are read without making one each time.
    ParamSet noParameters;
    std::vector<std::unique_ptr<SQLColumnExpressionExecuter>> items;
};

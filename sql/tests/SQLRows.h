// Generated documents for running statements: area T of strings, a number,
// a date, a link, a text and a string only some documents have, over
// indexed attributes; the same rows in a SQLite table for comparison; and
// the rows a statement gives on the engine, each as "value|value|...".
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "core/DocArray.h"
#include "core/PackedDate.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/DateField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/fields/StringField.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "sql/SQLExecuter.h"
#include "sql/SQLParser.h"
#include "sql/SQLResultScanner.h"

namespace sqlrows {

constexpr uint16_t kArea = 10, kOtherArea = 11;
constexpr uint16_t kA = 1, kB = 2, kN = 3, kD = 4, kL = 5, kTxt = 6, kC = 7;

// Which attributes keep an index: all, only L and B, or only L (then no
// string attribute lists the area's documents).
enum class Indexes { kAll, kLinkAndB, kLinkOnly };

inline DefAreas* Structure(Indexes indexes = Indexes::kAll) {
    const uint16_t indexed = indexes == Indexes::kAll ? DefNumField::kIndexed : 0;
    const uint16_t indexedB = indexes == Indexes::kLinkOnly ? 0 : DefNumField::kIndexed;
    auto* structure = new DefAreas;
    auto* t = new DefFields;
    t->SetName("T");
    t->AddAttribute(kA, new DefNumField("A", kStringFieldType, indexed));
    t->AddAttribute(kB, new DefNumField("B", kStringFieldType, indexedB));
    t->AddAttribute(kN, new DefNumField("N", kNumberFieldType, indexed));
    t->AddAttribute(kD, new DefNumField("D", kDateFieldType, indexed));
    t->AddAttribute(kL, new DefNumField("L", kLinkFieldType, DefNumField::kIndexed));
    t->AddAttribute(kTxt, new DefNumField("TXT", kTextFieldType, 0));
    t->AddAttribute(kC, new DefNumField("C", kStringFieldType, 0));
    structure->AddArea(kArea, t);
    auto* other = new DefFields;
    other->SetName("T2");
    other->AddAttribute(kA, new DefNumField("A", kStringFieldType, 0));
    structure->AddArea(kOtherArea, other);
    return structure;
}

// Without their indexes the conditions on A, N and D (and B) are answered
// by reading the documents.
inline void MakeVolume(const std::string& path, Indexes indexes = Indexes::kAll) {
    DefAreas* structure = Structure(indexes);
    const IndexedAttribute indexed[] = {{kArea, kL}, {kArea, kB}, {kArea, kA}, {kArea, kN}, {kArea, kD}};
    MakeVolumeFile(path, structure, indexed, indexes == Indexes::kAll ? 5 : indexes == Indexes::kLinkAndB ? 2 : 1);
    structure->Release();
}

struct Row {
    std::string a, b, n, c;  // c empty: absent
    int year, month, day;
    uint32_t link;
};

inline Row RowOf(uint32_t k) {
    static const char* const words[] = {"Alpha", "BETA", "gamma", "Delta", "ALPINE", "Betta", "GAMMON", "alphabet"};
    static const char* const numbers[] = {"5", "12", "120", "129", "1250", "13", "7", "99", "2", "52"};
    static const char* const bs[] = {"x", "Y", "zz", "x y"};
    Row r;
    r.a = std::string(words[k % 8]) + (k % 3 ? " " + std::to_string(k % 5) : "");
    r.b = bs[(k / 3) % 4];
    r.n = numbers[(k * 7) % 10];
    r.c = k % 3 == 0 ? (k % 2 ? "x" : "Other") : "";
    r.year = 2000 + int(k % 5);
    r.month = 1 + int((k * 5) % 12);
    r.day = 1 + int((k * 11) % 28);
    if (k == 4) r.year = 2001, r.month = 2, r.day = 3;
    r.link = 100 + k % 6;
    return r;
}

inline void Exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string m = message ? message : "?";
        sqlite3_free(message);
        throw std::runtime_error(m + " in " + sql);
    }
}

// Saves count documents of area T into database's first volume (every
// tenth with a text of two paragraphs) and the same rows into lite's table T
// (made here, with an index per indexed attribute); answers the numbers.
inline std::vector<uint32_t> Fill(DataBase& database, sqlite3* lite, uint32_t count) {
    Exec(lite, "CREATE TABLE T (oid INTEGER PRIMARY KEY, A TEXT, B TEXT, N TEXT, D TEXT, L INTEGER, C TEXT)");
    for (const char* column : {"A", "B", "N", "D", "L"})
        Exec(lite, std::string("CREATE INDEX ix_") + column + " ON T(" + column + ")");
    Exec(lite, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(lite, "INSERT INTO T VALUES (?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    std::vector<uint32_t> numbers;
    for (uint32_t k = 0; k < count; ++k) {
        const Row r = RowOf(k);
        Doc doc(&database);
        doc.SetArea(kArea);
        doc.SetStringField(kA, r.a.c_str());
        doc.SetStringField(kB, r.b.c_str());
        if (!r.c.empty()) doc.SetStringField(kC, r.c.c_str());
        auto add = [&](TavrixField* f) {
            std::unique_ptr<TavrixField> owned(f);
            doc.AddField(f);
            owned.release();
        };
        add(new NumberField(r.n.c_str(), kN));
        add(new DateField(kD, MakePackedDate(r.year, r.month, r.day)));
        add(new LinkField(kL, r.link));
        if (k % 10 == 0) {
            auto* text = new DocTextField(kTxt);
            add(text);
            for (const std::string& p : {"Row " + std::to_string(k) + " " + r.a,
                                         std::string("A second paragraph long enough to be wrapped when it is "
                                                     "written as plain text sixty-eight columns wide.")}) {
                auto* paragraph = new DocObjText(text, int32_t(text->Count()));
                text->InsertObject(paragraph, -1);
                paragraph->Text().Write(p.data(), uint32_t(p.size()));
            }
        }
        doc.BeginSave(nullptr, database.GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        numbers.push_back(doc.Number());
        char date[16];
        snprintf(date, sizeof date, "%04d-%02d-%02d", r.year, r.month, r.day);
        sqlite3_reset(insert);
        sqlite3_bind_int64(insert, 1, doc.Number());
        sqlite3_bind_text(insert, 2, r.a.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, r.b.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, r.n.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, date, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 6, r.link);
        if (r.c.empty())
            sqlite3_bind_null(insert, 7);
        else
            sqlite3_bind_text(insert, 7, r.c.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("insert");
    }
    sqlite3_finalize(insert);
    Exec(lite, "COMMIT");
    return numbers;
}

// The compiled, run and finished result of statement.
inline std::unique_ptr<SQLResult> Execute(DataBase& database, const std::string& statement,
                                          const ParamSet* parameters = nullptr) {
    SQLQuery query(&database);
    SQLParser(statement.c_str(), query).ParseStatement();
    ParamSet none;
    SQLOperatorExecuter executer(&database, &query, parameters ? parameters : &none);
    executer.Run();
    return executer.TakeResult();
}

// Every row of the engine's result, its items read as text and joined by "|".
inline std::vector<std::string> EngineRows(DataBase& database, const std::string& statement) {
    SQLResultScanner scanner(Execute(database, statement));
    std::vector<std::string> rows;
    while (scanner.Next()) {
        std::string row;
        for (uint32_t i = 0; i < scanner.List().Count(); ++i) {
            KString text;
            scanner.GetColumnText(i, text);
            row += (i ? "|" : "") + std::string(text.CStr());
        }
        rows.push_back(row);
    }
    return rows;
}

// Every row of a SQLite query, NULL as "NULL", joined by "|".
inline std::vector<std::string> LiteRows(sqlite3* lite, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(lite, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(lite)) + " in " + sql);
    std::vector<std::string> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

}  // namespace sqlrows

// Selects over two volumes, where the later one holds new versions of some
// documents of the first and documents of its own, some documents are
// deleted and another area shares the first volume: every condition
// selects, in number order, the documents whose present version satisfies
// it, read one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "SQLRows.h"
#include "database/app/Update.h"
#include "search/SearchEngine.h"

namespace {

using sqlrows::Row;

// Folds case for the expected side of the comparisons. The cast matters because toupper is
// undefined for a negative char, which a byte above 127 can be.
std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "*" any run of characters, "?" one character.
bool Matches(const char* text, const char* mask) {
    // The star either stands for nothing, so the mask moves on, or takes one character and stays
    // in force. It is tried before the end-of-text test so that a trailing star still matches an
    // exhausted text. For "DELTA 3" against "*TA ?" the star takes "DEL" and the question mark
    // takes "3".
    if (*mask == '*') return Matches(text, mask + 1) || (*text && Matches(text + 1, mask));
    if (!*text) return !*mask;
    // When the mask ends before the text, its terminating zero equals no remaining character, so
    // the match fails. A mask therefore has to cover the whole text.
    return (*mask == '?' || *mask == *text) && Matches(text + 1, mask + 1);
}

// Only the text is folded, so masks passed here must be written in upper case.
bool Like(const std::string& text, const char* mask) { return Matches(Upper(text).c_str(), mask); }

// Zero padding to a fixed width makes plain string comparison agree with date order, which the
// range conditions in the test rely on.
std::string Date(const Row& r) {
    char text[16];
    snprintf(text, sizeof text, "%04d-%02d-%02d", r.year, r.month, r.day);
    return text;
}

// Keeps a plain in-memory model of area T beside the real database. Generate makes each change in
// both, Oids filters the model with a C++ predicate, and the test compares that with what the
// engine selects for the matching SQL condition. Generate must run first, since the model and the
// number lists start empty.
class VolumesSelectTest : public DataBaseTest {
protected:
    // A static suite setup hides the base one instead of extending it, so the base version is
    // called explicitly before the search engine is registered.
    static void SetUpTestSuite() {
        DataBaseTest::SetUpTestSuite();
        RegisterSearchEngine();
    }
    // The database goes first, while the base fixture is still set up. UpdList is a single shared
    // instance that outlives the fixture, so it is emptied here to keep one test's entries from
    // reaching the next.
    void TearDown() override {
        database.reset();
        UpdList::Instance().Free();
        DataBaseTest::TearDown();
    }

    // Stores r as a document of area in volume and returns its number. Documents outside kArea get
    // only the A field. The number is read after the save because a new Doc is passed in without
    // one, whereas a rewritten one has it set beforehand.
    uint32_t Save(Doc& doc, uint16_t area, const Row& r, DataBaseVolume* volume) {
        doc.SetArea(area);
        doc.SetStringField(sqlrows::kA, r.a.c_str());
        if (area == sqlrows::kArea) {
            doc.SetStringField(sqlrows::kB, r.b.c_str());
            // The unique_ptr owns the field until AddField has returned, then release leaves it to
            // the document. The date field below is handed over the same way.
            auto number = std::make_unique<NumberField>(r.n.c_str(), sqlrows::kN);
            doc.AddField(number.get());
            number.release();
            auto date = std::make_unique<DateField>(sqlrows::kD, MakePackedDate(r.year, r.month, r.day));
            doc.AddField(date.get());
            date.release();
        }
        doc.BeginSave(nullptr, volume, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    // 60 documents of T in the first volume, then every fifth saved again
    // in the second with other values, 20 of T in the second, 10 of T2 in
    // the first; two of each volume's T documents deleted.
    void Generate() {
        for (const char* name : {"one.db4", "two.db4"}) sqlrows::MakeVolume(Path(name));
        database = std::make_unique<DataBase>();
        // The order of adding fixes the indexes used below: one.db4 is GetVolume(0), two.db4 is
        // GetVolume(1).
        for (const char* name : {"one.db4", "two.db4"})
            database->AddVolume(Path(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        std::vector<uint32_t> first, second;
        for (uint32_t k = 0; k < 60; ++k) {
            Doc doc(database.get());
            const uint32_t n = Save(doc, sqlrows::kArea, sqlrows::RowOf(k), database->GetVolume(0));
            rows[n] = sqlrows::RowOf(k);
            first.push_back(n);
        }
        // These reuse the values of T's first ten rows but stay out of the model, so a select that
        // ignores the area returns numbers that are not expected.
        for (uint32_t k = 0; k < 10; ++k) {
            Doc doc(database.get());
            others.push_back(Save(doc, sqlrows::kOtherArea, sqlrows::RowOf(k), database->GetVolume(0)));
        }
        // Rewrites k = 2, 7, ... 57, twelve documents. The one at k = 2 takes the values of
        // RowOf(5), so its old values in the first volume must no longer select it.
        for (uint32_t k = 2; k < 60; k += 5) {
            Doc doc(database.get());
            doc.Read(first[k]);
            doc.Clear();
            // Set again after Clear so that the new version is saved under the number the first
            // volume already uses.
            doc.SetNumber(first[k]);
            const Row again = sqlrows::RowOf(k + 3);
            Save(doc, sqlrows::kArea, again, database->GetVolume(1));
            rows[first[k]] = again;
        }
        for (uint32_t k = 60; k < 80; ++k) {
            Doc doc(database.get());
            const uint32_t n = Save(doc, sqlrows::kArea, sqlrows::RowOf(k), database->GetVolume(1));
            rows[n] = sqlrows::RowOf(k);
            second.push_back(n);
        }
        // first[7] is one of the rewritten documents (7 = 2 + 5), so a deletion that hides just
        // one of its versions would show; first[3] has a single version. The model keeps 60 + 20 -
        // 4 = 76 rows.
        for (uint32_t n : {first[3], first[7], second[1], second[4]}) {
            DeleteDocument(n, database.get(), nullptr, nullptr, 0);
            rows.erase(n);
            deleted.push_back(n);
        }
        FlushDocUpdates();
        // Index 12 is 2 + 2 * 5, so this document was rewritten, and it is not among the deleted
        // ones; the test's rows.at depends on both.
        overridden = first[12];
    }

    // The map iterates by ascending number, so the expected list is already in the order the
    // engine has to produce.
    std::vector<std::string> Oids(const std::function<bool(uint32_t, const Row&)>& keep) {
        std::vector<std::string> out;
        for (const auto& [n, r] : rows) {
            if (!keep(n, r)) continue;
            KString text;
            text.SetDouble(double(n));
            out.push_back(text.CStr());
        }
        return out;
    }

    std::unique_ptr<DataBase> database;
    std::map<uint32_t, Row> rows;  // the present version of each document of T
    std::vector<uint32_t> others, deleted;
    uint32_t overridden = 0;
};

TEST_F(VolumesSelectTest, ConditionsSelectThePresentVersionsOfTheArea) {
    Generate();
    const uint32_t present = rows.begin()->first, other = others[4], gone = deleted[0], gone2 = deleted[3];
    const Row& sample = rows.at(overridden);
    const std::string sampleA = Upper(sample.a), sampleDate = Date(sample);
    struct Case {
        std::string where;
        std::function<bool(uint32_t, const Row&)> keep;
    };
    // Each entry pairs a condition with a predicate stating the same thing over the model; change
    // both together.
    const Case cases[] = {
        {"A = '" + sample.a + "'", [&](uint32_t, const Row& r) { return Upper(r.a) == sampleA; }},
        {"A = 'alpha'", [](uint32_t, const Row& r) { return Upper(r.a) == "ALPHA"; }},
        {"A = 'nosuch'", [](uint32_t, const Row&) { return false; }},
        {"N = '12'", [](uint32_t, const Row& r) { return r.n == "12"; }},
        {"N = '12' OR N = '5'", [](uint32_t, const Row& r) { return r.n == "12" || r.n == "5"; }},
        {"D = {d '" + sampleDate + "'}", [&](uint32_t, const Row& r) { return Date(r) == sampleDate; }},
        {"D BETWEEN {d '2001-01-01'} AND {d '2002-06-30'}",
         [](uint32_t, const Row& r) { return Date(r) >= "2001-01-01" && Date(r) <= "2002-06-30"; }},
        {"D > {d '2003-01-01'}", [](uint32_t, const Row& r) { return Date(r) >= "2003-01-01"; }},
        {"A = 'gamma' OR B = 'zz' OR N = '7'",
         [](uint32_t, const Row& r) { return Upper(r.a) == "GAMMA" || r.b == "zz" || r.n == "7"; }},
        {"(A = 'BETA' OR B = 'Y') AND (N = '12' OR N = '13')",
         [](uint32_t, const Row& r) {
             return (Upper(r.a) == "BETA" || Upper(r.b) == "Y") && (r.n == "12" || r.n == "13");
         }},
        {"(D > {d '2002-01-01'}) AND (B = 'x' OR A = 'delta 3')",
         [](uint32_t, const Row& r) { return Date(r) >= "2002-01-01" && (r.b == "x" || Upper(r.a) == "DELTA 3"); }},
        // Masks walk the index over each volume's candidates; over fewer
        // than ten (the AND's) they check the documents one by one.
        {"A LIKE 'AL*'", [](uint32_t, const Row& r) { return Like(r.a, "AL*"); }},
        {"A LIKE '*TA ?'", [](uint32_t, const Row& r) { return Like(r.a, "*TA ?"); }},
        {"N LIKE '1*'", [](uint32_t, const Row& r) { return Like(r.n, "1*"); }},
        {"A LIKE 'GAMMON*' OR N = '7'", [](uint32_t, const Row& r) { return Like(r.a, "GAMMON*") || r.n == "7"; }},
        {"(A LIKE 'B*' OR A LIKE 'AL*') AND (OID = " + std::to_string(overridden) + " OR N = '12')",
         [&](uint32_t n, const Row& r) {
             return (Like(r.a, "B*") || Like(r.a, "AL*")) && (n == overridden || r.n == "12");
         }},
        {"OID = " + std::to_string(overridden), [&](uint32_t n, const Row&) { return n == overridden; }},
        {"OID = " + std::to_string(present), [&](uint32_t n, const Row&) { return n == present; }},
        {"OID = " + std::to_string(other), [](uint32_t, const Row&) { return false; }},
        {"OID = " + std::to_string(gone), [](uint32_t, const Row&) { return false; }},
        {"OID = " + std::to_string(gone2) + " OR A = 'alpha'",
         [](uint32_t, const Row& r) { return Upper(r.a) == "ALPHA"; }},
    };
    size_t nonEmpty = 0;
    for (const Case& c : cases) {
        const std::string statement = "SELECT OID FROM T WHERE " + c.where;
        const std::vector<std::string> expected = Oids(c.keep);
        std::vector<std::string> found;
        for (const std::string& row : sqlrows::EngineRows(*database, statement)) found.push_back(row);
        // Neither list is sorted first, so a wrong order or a duplicate fails as well as a wrong
        // set.
        EXPECT_EQ(found, expected) << statement;
        if (!expected.empty()) ++nonEmpty;
    }
    // Three of the 21 conditions can never select anything, and one more may come out empty. The
    // bound stops the test from passing on data where both sides are mostly empty.
    EXPECT_GE(nonEmpty, std::size(cases) - 4);
}

}  // namespace

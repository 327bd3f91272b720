// Verbs for the search card's tests: a volume of legal documents whose
// area 10 has Russian attribute names (a name, an adoption date, a number
// and a kind without a search condition), with indexes on all of them; the
// card over a query list, run modally by a script of steps.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SearchUiFixture.h"
#include "core/DocArray.h"
#include "core/PackedDate.h"
#include "core/Resources.h"
#include "database/app/Update.h"
#include "database/documents/Doc.h"
#include "database/fields/DateField.h"
#include "database/fields/StringField.h"
#include "gui/MessageLoop.h"
#include "search/SearchEngine.h"
#include "search/SearchObjects.h"
#include "CondDlg.h"
#include "InputPanels.h"
#include "searchcards/SearchCards.h"
#include "viewer/ScrObjList.h"

namespace searchcards_test {

constexpr uint16_t kLawArea = 10;
constexpr uint16_t kTitle = 1;  // string, indexed
constexpr uint16_t kAdopted = 2;  // date, indexed
constexpr uint16_t kNumber = 3;   // number, indexed: the string panel
constexpr uint16_t kRefers = 4;  // link: the link panel through its maker
constexpr uint16_t kKind = 6;  // binary data: no condition, the empty panel

// Windows-1251 texts.
inline const char* const kTitleName = "\xCD\xE0\xE8\xEC\xE5\xED\xEE\xE2\xE0\xED\xE8\xE5";  // Наименование
inline const char* const kAdoptedName =
    "\xC4\xE0\xF2\xE0 \xEF\xF0\xE8\xED\xFF\xF2\xE8\xFF";  // Дата принятия
inline const char* const kNumberName = "\xCD\xEE\xEC\xE5\xF0";  // Номер
inline const char* const kRefersName = "\xD1\xF1\xFB\xEB\xEA\xE8";  // Ссылки
inline const char* const kKindName = "\xC2\xE8\xE4 \xE0\xEA\xF2\xE0";  // Вид акта

inline DefAreas* LawStructure() {
    auto* structure = new DefAreas;
    auto* fields = new DefFields;
    fields->SetName("\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2");  // Документ
    fields->AddAttribute(kTitle, new DefNumField(kTitleName, kStringFieldType, 1));
    fields->AddAttribute(kAdopted, new DefNumField(kAdoptedName, kDateFieldType, 1));
    fields->AddAttribute(kNumber, new DefNumField(kNumberName, kNumberFieldType, 1));
    fields->AddAttribute(kRefers, new DefNumField(kRefersName, kLinkFieldType, 0));
    fields->AddAttribute(kKind, new DefNumField(kKindName, kBinFieldType, 0));
    structure->AddArea(kLawArea, fields);
    return structure;
}

struct Law {
    const char* title;
    PackedDate adopted;
    const char* number;
};

inline std::vector<Law> Laws() {
    return {
        {"\xC3\xF0\xE0\xE6\xE4\xE0\xED\xF1\xEA\xE8\xE9 \xEA\xEE\xE4\xE5\xEA\xF1", MakePackedDate(1994, 11, 30), "51"},
        {"\xD2\xF0\xF3\xE4\xEE\xE2\xEE\xE9 \xEA\xEE\xE4\xE5\xEA\xF1", MakePackedDate(2001, 12, 30), "197"},
        {"\xCD\xE0\xEB\xEE\xE3\xEE\xE2\xFB\xE9 \xEA\xEE\xE4\xE5\xEA\xF1", MakePackedDate(1998, 7, 31), "146"},
        {"\xC6\xE8\xEB\xE8\xF9\xED\xFB\xE9 \xEA\xEE\xE4\xE5\xEA\xF1", MakePackedDate(2004, 12, 29), "188"},
        {"\xC7\xE5\xEC\xE5\xEB\xFC\xED\xFB\xE9 \xEA\xEE\xE4\xE5\xEA\xF1", MakePackedDate(2001, 10, 25), "136"},
        {"\xD1\xE5\xEC\xE5\xE9\xED\xFB\xE9 \xEA\xEE\xE4\xE5\xEA\xF1", MakePackedDate(1995, 12, 29), "223"},
        {"\xCE\xE1 \xEE\xE1\xF0\xE0\xE7\xEE\xE2\xE0\xED\xE8\xE8", MakePackedDate(2012, 12, 29), "273"},
        {"\xCE \xE1\xE0\xED\xEA\xE0\xF5", MakePackedDate(1990, 12, 2), "395"},
    };
}

// Makes the volume of laws at path, opens it in database as the program's
// base and stores every law with its title and what addFields adds (its
// date, its number); answers the laws' document numbers in order.
inline std::vector<uint32_t> MakeLawsVolume(const std::string& path, myDataBase& database,
                                            const std::function<void(Doc&, const Law&)>& addFields) {
    DefAreas* structure = LawStructure();
    const IndexedAttribute indexed[] = {{kLawArea, kTitle}, {kLawArea, kAdopted}, {kLawArea, kNumber}};
    MakeVolumeFile(path, structure, indexed, 3);
    structure->Release();
    database.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    SetAppDataBase(&database);
    std::vector<uint32_t> numbers;
    for (const Law& law : Laws()) {
        Doc doc(&database);
        doc.SetArea(kLawArea);
        doc.SetStringField(kTitle, law.title);
        addFields(doc, law);
        doc.BeginSave(nullptr, database.GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        numbers.push_back(doc.Number());
    }
    FlushDocUpdates();
    return numbers;
}

class CondDlgTest : public searchui_test::SearchUiTest {
protected:
    static void SetUpTestSuite() {
        SearchUiTest::SetUpTestSuite();
        RegisterSearchEngine();
    }
    void SetUp() override {
        SearchUiTest::SetUp();
        // Each test: the fixture frees the resource libraries after every test.
        LoadMainResourceLibrary();  // the small pictures of the edit buttons, the completion texts
        RegisterSearchCards();
        database = std::make_unique<myDataBase>();
        numbers = MakeLawsVolume(folder.SystemPath("laws.db4"), *database, [](Doc& doc, const Law& law) {
            auto date = std::make_unique<DateField>(kAdopted, law.adopted);
            doc.AddField(date.get());
            date.release();
            auto number = std::make_unique<NumberField>(law.number, kNumber);
            doc.AddField(number.get());
            number.release();
        });
        list = std::make_unique<ScrObjList>(nullptr);
        list->SetQuery(kLawArea, 0, ScrObjList::kKindNewSearch);
    }
    void TearDown() override {
        card.reset();
        list.reset();
        form.reset();
        SearchUiTest::TearDown();
    }

    // A card over the list whose objects are area 10's.
    CondDlg& Card(int* word = nullptr) {
        form = std::make_unique<Doc>(database.get());
        card = std::make_unique<CondDlg>(form.get(), *list, 1, word);
        card->objects = std::make_unique<WhereObjs>();
        AddSearchObjectOfArea(*card->objects, kLawArea, *database, nullptr);
        EXPECT_TRUE(card->ChooseAreas());
        return *card;
    }
    int RowOf(uint16_t attribute) {
        for (int i = 0; i < card->Count(); ++i)
            if (card->RowAttribute(i) == attribute) return i;
        return -1;
    }
    // Makes row current as a click would.
    void Select(int row) {
        card->grid->SetCurrentCell(1, row, 0);
        card->SelectPanel(row);
    }
    std::string Status() { return TextOf(GetDlgItem(card->handle, CondDlg::kStatus)); }
    std::string Button() { return TextOf(GetDlgItem(card->handle, IDOK)); }

    std::vector<uint32_t> numbers;
    std::unique_ptr<ScrObjList> list;
    std::unique_ptr<CondDlg> card;
    std::unique_ptr<Doc> form;  // the search form the card belongs to
};

}  // namespace searchcards_test

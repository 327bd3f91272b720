// Verbs for the tests of the search engine's windows: the headless window
// backend with the language library's templates, an application database of
// one volume whose area 10 has attributes of every sort kind, a dictionary,
// and modal runs driven by a script of steps.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "GuiFixture.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/fields/FieldTypes.h"
#include "search/DictionaryFromFile.h"
#include "search/DictionaryWriter.h"

namespace searchui_test {

using gui_test::headless::Button;
namespace headless = gui_test::headless;

constexpr uint16_t kArea = 10;
// Attributes of area 10.
constexpr uint16_t kName = 1;    // indexed, sortable
constexpr uint16_t kDate = 2;    // indexed, sortable
constexpr uint16_t kNo = 3;      // indexed, sortable
constexpr uint16_t kHidden = 4;  // indexed, marked not sortable (8)
constexpr uint16_t kNote = 5;    // without an index

inline DefAreas* SortStructure() {
    auto* structure = new DefAreas;
    auto* fields = new DefFields;
    fields->AddAttribute(kName, new DefNumField("Name", kStringFieldType, 1));
    fields->AddAttribute(kDate, new DefNumField("Date", kDateFieldType, 1));
    fields->AddAttribute(kNo, new DefNumField("Number", kNumberFieldType, 1));
    fields->AddAttribute(kHidden, new DefNumField("Hidden", kStringFieldType, 8 | 1));
    fields->AddAttribute(kNote, new DefNumField("Note", kStringFieldType, 0));
    structure->AddArea(kArea, fields);
    return structure;
}

class SearchUiTest : public gui_test::GuiTest {
protected:
    void TearDown() override {
        SetAppDataBase(nullptr);
        database.reset();
        SetMainKeyFactory(nullptr);
        // A test that loaded the resource libraries leaves none: a later
        // one finds its own resources first.
        FreeResourceLibraries();
        GuiTest::TearDown();
    }

    // The application's database over one volume of SortStructure.
    myDataBase& OpenBase() {
        const std::string path = folder.SystemPath("v.db4");
        DefAreas* structure = SortStructure();
        const IndexedAttribute indexed[] = {{kArea, kName}, {kArea, kDate}, {kArea, kNo}, {kArea, kHidden}};
        MakeVolumeFile(path, structure, indexed, 4);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        return *database;
    }

    // A dictionary file of these words; answers its path.
    std::string Dictionary(const std::string& name, std::vector<std::vector<std::string>> words) {
        RegisterDictionaryReader();
        const std::string path = folder.SystemPath(name);
        WriteDictionary(path.c_str(), words);
        return path;
    }

    // Each time the queue runs dry the next step runs; after the last the
    // stall guard ends a run still waiting.
    void Script(std::vector<std::function<void()>> steps) {
        auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
        auto next = std::make_shared<size_t>(0);
        headless::SetIdleHook([shared, next] {
            if (*next < shared->size()) {
                (*shared)[(*next)++]();
                return true;
            }
            return EndStalledModalRun();
        });
    }

    // A left click in the middle of a window.
    static void ClickOn(HWND hwnd) {
        RECT r;
        GetClientRect(hwnd, &r);
        const POINT p = headless::ScreenPoint(hwnd, r.right / 2, r.bottom / 2);
        headless::Click(Button::Left, p.x, p.y);
    }

    static std::string TextOf(HWND hwnd) {
        char text[600] = "";
        GetWindowTextA(hwnd, text, sizeof text);
        return text;
    }

    TestFolder folder;
    std::unique_ptr<myDataBase> database;
};

}  // namespace searchui_test

// The start document, found through the main menus over a volume of menu
// documents: the target with the highest start priority, the first found on
// a tie; help topics and targets that cannot be read never start, but the
// best unreadable one is named so that its error can be shown.
#include "ShellFixture.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "StartDocument.h"
#include "core/LangDll.h"
#include "core/Resources.h"
#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/LanguageBlock.h"
#include "search/SearchEngine.h"
#include "shell/MainMenus.h"
#include "testsupport/TestFolder.h"

namespace shell_test {
namespace {

constexpr uint16_t kActs = 1, kMenus = 1003, kHelp = 1100;

// The number is read only after the save has ended, and callers use it as a link target or compare
// it with the start document.
uint32_t Save(Doc& doc) {
    doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    doc.Store(nullptr);
    doc.EndSave();
    return doc.Number();
}

struct Menu {
    const char* priority;  // null: no field 8
    int target;            // index into the targets, -1 a number never saved
};

// Menus are saved in the order given here, which is what the tie case depends on. Both indexes,
// expected and Menu::target, count into targets.
struct Case {
    const char* name;
    std::vector<uint16_t> targets;  // areas of the documents menus point to
    std::vector<Menu> menus;
    int expected;                   // index of the target, -1 none
    bool unreadable = false;        // the best of the rest could not be read
};

TEST_F(ShellTest, TheStartDocumentIsFoundThroughTheMainMenus) {
    // In "help topic passed over" the priority 9 menu points into kHelp, so the priority 2 target
    // wins. In "unreadable target passed over" priority 9 leads to number 900000, so target 0
    // starts with priority 1 and 900000 is reported beside it.
    const Case cases[] = {
        {"none", {kActs}, {}, -1},
        {"one without priority", {kActs}, {{nullptr, 0}}, 0},
        {"higher later", {kActs, kActs}, {{"1", 0}, {"5", 1}}, 1},
        {"tie: first found", {kActs, kActs}, {{"5", 0}, {"5", 1}}, 0},
        {"help topic passed over", {kHelp, kActs}, {{"9", 0}, {"2", 1}}, 1},
        {"unreadable target passed over", {kActs}, {{"9", -1}, {"1", 0}}, 0, true},
        {"only an unreadable target", {kActs}, {{"3", -1}}, -1, true},
    };
    RegisterFieldTypes();
    RegisterSearchEngine();
    LoadMainResourceLibrary();
    for (const Case& c : cases) {
        TestFolder folder;
        const std::string path = folder.SystemPath("v.db4");
        {
            // Each case builds its own volume: the two target areas have only a name, the menu
            // area also a link in field 3 and the priority as a string in field 8.
            auto* structure = new DefAreas;
            for (uint16_t area : {kActs, kHelp}) {
                auto* fields = new DefFields;
                fields->AddAttribute(1, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
                structure->AddArea(area, fields);
            }
            auto* menus = new DefFields;
            menus->AddAttribute(1, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
            menus->AddAttribute(3, new DefNumField("target", kLinkFieldType, 0));
            menus->AddAttribute(8, new DefNumField("start", kStringFieldType, 0));
            structure->AddArea(kMenus, menus);
            // This object lives only to the end of the block, so it is gone before AddVolume below
            // opens the same path.
            DataBaseVolume volume;
            volume.CreateFile(path.c_str(), &DefaultLanguageInfo());
            uint8_t header[volume_format::kHeaderSize];
            // Fills the header that WriteStructure is given below.
            volume.ReadHeaderCheck(header);
            VirtualText text;
            structure->Write(text);
            // Names field 1 of each area, the fields defined with kIndexed above; the count passed
            // to WriteStructure must match the entries here.
            const IndexedAttribute indexed[] = {{kActs, 1}, {kHelp, 1}, {kMenus, 1}};
            volume.WriteStructure(header, 0, text, indexed, 3);
            structure->Release();
        }
        myDataBase database;
        database.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        std::vector<uint32_t> targets;
        // Targets are saved before the menus because a menu's link needs the number its target
        // got.
        for (uint16_t area : c.targets) {
            Doc doc(&database);
            doc.SetArea(area);
            doc.SetStringField(1, "target");
            targets.push_back(Save(doc));
        }
        for (const Menu& m : c.menus) {
            Doc doc(&database);
            doc.SetArea(kMenus);
            doc.SetStringField(1, "menu");
            // The pointer owns the field until AddField has returned, so an exception there does
            // not leak it; release then leaves it to the document.
            auto link = std::make_unique<LinkField>(3, m.target < 0 ? 900000 : targets[size_t(m.target)]);
            doc.AddField(link.get());
            link.release();
            // A null priority leaves field 8 out altogether, which differs from storing an empty
            // string.
            if (m.priority) doc.SetStringField(8, m.priority);
            Save(doc);
        }
        SetAppDataBase(&database);
        {
            MainMenus menus;
            // Starts at 1, a value no case expects, so a 0 afterwards proves that the call itself
            // wrote it.
            uint32_t unreadable = 1;
            EXPECT_EQ(StartDocumentNumber(&unreadable), c.expected < 0 ? 0u : targets[size_t(c.expected)]) << c.name;
            EXPECT_EQ(unreadable, c.unreadable ? 900000u : 0u) << c.name;
        }
        // Command ids are kDocCommandBase plus the table index, so the string overrides must go
        // while the table still has its size; otherwise they would carry over into the next case.
        for (size_t i = 0; i < DocCommandTable().size(); ++i) RemoveStringOverride(int(i) + kDocCommandBase);
        DocCommandTable().clear();
        // The database is a local of this loop pass, so the global pointer is cleared before it is
        // destroyed.
        SetAppDataBase(nullptr);
    }
    // With no database set the answer is 0, and the argument for the unreadable number may be left
    // out.
    EXPECT_EQ(StartDocumentNumber(), 0u);
    FreeResourceLibraries();
}

}  // namespace
}  // namespace shell_test

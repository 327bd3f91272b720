// Verbs of the update tests: volumes of one small structure with sections
// (area 5), descriptions of operative updates (area 1015) and plain
// documents (area 10); a main database over them in a temporary folder;
// update volumes made with chosen document numbers; quick-update files
// holding a volume; the hooks that record progress, questions and errors.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveWriter.h"
#include "DataBaseFixture.h"
#include "GuiFixture.h"
#include "PatchMaker.h"
#include "admin/OperUpdates.h"
#include "core/PackedDate.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBaseHooks.h"
#include "database/app/Update.h"
#include "database/documents/Doc.h"
#include "database/fields/DateField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/volume/AllOpenVolums.h"
#include "docmodel/DocTextField.h"
#include "search/SearchEngine.h"
#include "testsupport/TestFolder.h"

namespace update_test {

using namespace oper_update;
// Tests describe documents as DocSpec values, made by Section, Description and Plain; Store turns
// each one into a saved document or a deletion. MakeVolume writes a file and fills it from such a
// list, and OpenMain does this for the main database and keeps it open. UpdateTest replaces the
// database hooks during a test, so errors, questions and progress land in the shared Log instead
// of on the screen. SetUp saves the old hooks and update folder, and TearDown puts them back.
constexpr uint16_t kPlainArea = 10, kName = 1, kCites = 2;

inline PackedDate Day(int month, int day) { return MakePackedDate(2024, month, day); }

// The caller owns the result and must release it. The attributes marked kIndexed here are the same
// six that MakeUpdateVolumeFile lists, so a change to one needs the same change in the other.
inline DefAreas* UpdateStructure() {
    auto* structure = new DefAreas;
    auto* razdel = new DefFields;
    razdel->AddAttribute(kName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
    razdel->AddAttribute(kRazdelNumber, new DefNumField("number", kStringFieldType, 0));
    razdel->AddAttribute(kRazdelDate, new DefNumField("date", kDateFieldType, 0));
    structure->AddArea(kRazdelArea, razdel);
    auto* description = new DefFields;
    description->AddAttribute(kName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
    description->AddAttribute(kSections, new DefNumField("sections", kLinkFieldType, DefNumField::kIndexed));
    description->AddAttribute(kNumber, new DefNumField("number", kStringFieldType, 0));
    description->AddAttribute(kDate, new DefNumField("date", kDateFieldType, DefNumField::kIndexed));
    description->AddAttribute(kBrought, new DefNumField("brought", kLinkFieldType, 0));
    description->AddAttribute(kBroughtOwn, new DefNumField("own", kLinkFieldType, 0));
    structure->AddArea(kDescriptionArea, description);
    auto* plain = new DefFields;
    plain->AddAttribute(kName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
    plain->AddAttribute(kCites, new DefNumField("cites", kLinkFieldType, DefNumField::kIndexed));
    structure->AddArea(kPlainArea, plain);
    return structure;
}

inline void MakeUpdateVolumeFile(const std::string& path) {
    DefAreas* structure = UpdateStructure();
    const IndexedAttribute indexed[] = {{kRazdelArea, kName},     {kDescriptionArea, kName}, {kDescriptionArea, kSections},
                                        {kDescriptionArea, kDate}, {kPlainArea, kName},      {kPlainArea, kCites}};
    // The last argument is the length of the list above and has to grow with it.
    MakeVolumeFile(path, structure, indexed, 6);
    structure->Release();
}

// A document to be stored: its number (0: a new one), area and fields.
struct DocSpec {
    uint32_t number = 0;
    uint16_t area = kPlainArea;
    std::string name;
    // Each pair is an attribute number and its value. An attribute may occur several times, which
    // gives the document several fields of it.
    std::vector<std::pair<uint16_t, std::string>> strings;
    std::vector<std::pair<uint16_t, uint32_t>> links;
    std::vector<std::pair<uint16_t, PackedDate>> dates;
    // When set, Store uses nothing but the number and ignores the area, name and fields.
    bool deleted = false;  // a deletion mark of the number
};

inline DocSpec Section(uint32_t number, const std::string& update, PackedDate date = 0) {
    // The braces fill DocSpec by position, so reordering its members would break these makers.
    // Section(10, "3") gives number 10, the name "section 10" and the update text "3".
    DocSpec d{number, kRazdelArea, "section " + std::to_string(number), {{kRazdelNumber, update}}, {}, {}};
    // Date 0 adds no field at all, which is different from a field holding an empty date.
    if (date) d.dates.push_back({kRazdelDate, date});
    return d;
}

// A description: its number text (empty: none), date (0: none), sections
// and the documents it brought (attribute 8).
inline DocSpec Description(uint32_t number, const std::string& update, PackedDate date,
                           const std::vector<uint32_t>& sections, const std::vector<uint32_t>& brought = {}) {
    DocSpec d{number, kDescriptionArea, "description " + std::to_string(number), {}, {}, {}};
    if (!update.empty()) d.strings.push_back({kNumber, update});
    if (date) d.dates.push_back({kDate, date});
    // Every section becomes a link field of its own under the same attribute, in the order of the
    // list.
    for (uint32_t s : sections) d.links.push_back({kSections, s});
    for (uint32_t b : brought) d.links.push_back({kBrought, b});
    return d;
}

inline DocSpec Plain(uint32_t number, const std::string& name) { return DocSpec{number, kPlainArea, name, {}, {}, {}}; }

// Returns the number of the document, which for a spec with number 0 is known only after saving.
// The volume is handed to BeginSave and plays no part in a deletion.
inline uint32_t Store(DataBase& db, const DocSpec& spec, DataBaseVolume* volume = nullptr) {
    if (spec.deleted) {
        DeleteDocument(spec.number, &db, nullptr, nullptr, 0);
        return spec.number;
    }
    Doc doc(&db);
    doc.SetArea(spec.area);
    doc.SetNumber(spec.number);
    doc.SetStringField(kName, spec.name.c_str());
    for (const auto& [attribute, text] : spec.strings) doc.SetStringField(attribute, text.c_str());
    for (const auto& [attribute, target] : spec.links) {
        // The smart pointer frees the field if AddField throws. After AddField has returned the
        // document owns the field, so the pointer must let go of it.
        auto link = std::make_unique<LinkField>(attribute, target);
        doc.AddField(link.get());
        link.release();
    }
    for (const auto& [attribute, date] : spec.dates) {
        auto field = std::make_unique<DateField>(attribute, date);
        doc.AddField(field.get());
        field.release();
    }
    // The three calls belong together in this order: BeginSave prepares the save, Store writes,
    // EndSave closes it.
    doc.BeginSave(nullptr, volume, Doc::LockNumber::kYes);
    doc.Store(nullptr);
    doc.EndSave();
    return doc.Number();
}

// Records the hooks' progress and errors; answers questions from a list.
struct HookLog {
    std::vector<int32_t> errors;     // codes shown
    std::vector<int32_t> questions;  // ids asked
    std::vector<int> answers;        // taken in order; 0 when none is left
    // Progress begun and ended are counted apart, so a test can check that a failing run still
    // closed its progress.
    int begun = 0, ended = 0;
};
inline HookLog& Log() {
    // One log for the whole program: the hook lambdas capture nothing, so they reach it through
    // this function and not through the fixture.
    static HookLog log;
    return log;
}

class UpdateTest : public gui_test::GuiTest {
protected:
    static void SetUpTestSuite() {
        GuiTest::SetUpTestSuite();
        // Registration is done once for the suite, while the hooks and the folder are set up again
        // for each test.
        RegisterSearchEngine();
        RegisterDocFieldTypes();
    }
    void SetUp() override {
        GuiTest::SetUp();
        DataBaseHooks& hooks = GetDataBaseHooks();
        // The copy must be taken before the assignments below, or TearDown would restore the
        // test's own hooks.
        saved = hooks;
        // The log is static and outlives a test, so it is emptied here.
        Log() = HookLog{};
        hooks.showError = [](const Error& e) { Log().errors.push_back(e.Code()); };
        hooks.askMessage = [](int32_t id, int32_t) {
            Log().questions.push_back(id);
            // With answers {0, 1} the first question gets 0, the second 1 and a third 0 again,
            // since the list is then empty.
            if (Log().answers.empty()) return 0;
            const int a = Log().answers.front();
            Log().answers.erase(Log().answers.begin());
            return a;
        };
        hooks.beginStatusProgress = [](const char*, const char*, uint32_t) { ++Log().begun; };
        hooks.endStatusProgress = [] { ++Log().ended; };
        oldFolder = GetUpdateFolder();
        // The folder is created before it becomes the update folder; its name is the one that Upd
        // puts in front of a file name.
        std::filesystem::create_directories(folder.HostPath("operup"));
        dbaseStyles.SetUpdateFolder(Path("operup").c_str());
    }
    void TearDown() override {
        // The database closes first, while the test's hooks and folder are still in force, so an
        // error raised by closing is still recorded.
        database.reset();
        // The list is one shared instance; entries left in it would carry over into the next test.
        UpdList::Instance().Free();
        dbaseStyles.SetUpdateFolder(oldFolder.c_str());
        GetDataBaseHooks() = saved;
        SetMainKeyFactory(nullptr);
        GuiTest::TearDown();
    }

    std::string Path(const std::string& name) const { return folder.SystemPath(name); }
    std::string Upd(const std::string& name) const { return folder.SystemPath("operup\\" + name); }

    // A volume file of the structure holding the documents.
    void MakeVolume(const std::string& path, const std::vector<DocSpec>& docs) {
        MakeUpdateVolumeFile(path);
        // The database is local, so the file is closed when the function returns and callers may
        // open, copy or edit it.
        DataBase db;
        db.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        for (const DocSpec& d : docs) Store(db, d);
    }

    // The main database: the main volume with sections 10 (update 3,
    // dated 2024-01-10) and 11 (update 5, no date) and plain documents
    // 100-104.
    DataBase& OpenMain(const std::vector<DocSpec>& more = {}) {
        std::vector<DocSpec> docs = {Section(10, "3", MakePackedDate(2024, 1, 10)), Section(11, "5")};
        for (uint32_t n = 100; n < 105; ++n) docs.push_back(Plain(n, "main " + std::to_string(n)));
        docs.insert(docs.end(), more.begin(), more.end());
        MakeVolume(Path("main.db4"), docs);
        // The member keeps the database open after the return. The reference stays valid until the
        // member is reset or replaced.
        database = std::make_unique<DataBase>();
        database->AddVolume(Path("main.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        return *database;
    }

    // A quick-update file holding the volume file at volumePath, its member
    // named member.
    std::string MakeUpo(const std::string& name, const std::string& volumePath, const std::string& member) {
        const std::string stream = archive_test::BlockStream({{member, patch_test::ReadFile(volumePath), {}, true}});
        const auto parts = archive_test::BlockParts(stream);
        // Only the first part is written, so the volume has to fit into a single part.
        folder.Write(name, parts[0]);
        return Path(name);
    }

    // The name a read of the number gives, or "error N".
    std::string NameOf(uint32_t number) {
        // Needs an open database. A failed read is turned into text, such as "error 600", so that
        // a test can compare names and failures in the same way.
        Doc doc(database.get());
        try {
            doc.Read(number);
        } catch (const Error& e) {
            return "error " + std::to_string(e.Code());
        }
        const char* name = doc.GetNameText(0);
        // A null name would break the string constructor, so it gets a text of its own.
        return name ? name : "(none)";
    }

    std::vector<std::string> VolumeNames() const {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < database->VolumeCount(); ++i) {
            std::string n = database->GetVolume(i)->Name();
            // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps
            // the whole name. With one, "C:\x\main.db4" becomes "main.db4".
            names.push_back(n.substr(n.find_last_of("\\/") + 1));
        }
        return names;
    }

    TestFolder folder;
    std::unique_ptr<DataBase> database;
    DataBaseHooks saved;
    std::string oldFolder;
};

}  // namespace update_test

// Verbs of the list-command tests: three volumes a, b and c of one
// structure in a temporary folder, razdel 500 stored in b and 501 in c,
// documents stored into a chosen volume, and what each volume holds.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "GuiFixture.h"
#include "gui/Dialog.h"
#include "gui/MessageLoop.h"
#include "admin/VolumeDocs.h"
#include "core/PackedDate.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/documents/Doc.h"
#include "database/fields/DateField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/keys/MainKeyIndex.h"
#include "docmodel/DocTextField.h"
#include "search/SearchEngine.h"
#include "testsupport/TestFolder.h"

namespace list_test {
namespace headless = platform::headless;

// Areas and attributes of the test structure.
constexpr uint16_t kActs = 1, kPlain = 10, kOther = 20;
// Attribute numbers are shared between the areas: kName is in all four, while kBody, kDay and
// kHeading are in both kPlain and kOther. Field maps written as text in the tests spell these
// numbers out, so a change here has to be carried over to them.
constexpr uint16_t kName = 1, kRazdel = 2, kCites = 3, kBody = 4, kDay = 6, kCount = 7, kMark = 9, kHeading = 11,
                   kRefs = 12, kWhen = 13;
constexpr uint32_t kRazdelB = 500, kRazdelC = 501;

// Builds the structure in memory and hands it to the caller, who gives it up with Release(), as
// Open does.
inline DefAreas* ListStructure() {
    auto* structure = new DefAreas;
    auto* acts = new DefFields;
    acts->SetName("\xC0\xEA\xF2\xFB" /* Акты */);
    acts->AddAttribute(kName, new DefNumField("\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5" /* Название */, kStringFieldType, DefNumField::kIndexed));
    acts->AddAttribute(kRazdel, new DefNumField("\xD0\xE0\xE7\xE4\xE5\xEB" /* Раздел */, kLinkFieldType, DefNumField::kIndexed));
    acts->AddAttribute(kWhen, new DefNumField("\xD1\xEA\xEE\xEF\xE8\xF0\xEE\xE2\xE0\xED" /* Скопирован */, kDateFieldType, 0));
    structure->AddArea(kActs, acts);
    auto* razdel = new DefFields;
    razdel->SetName("\xD0\xE0\xE7\xE4\xE5\xEB\xFB" /* Разделы */);
    razdel->AddAttribute(kName, new DefNumField("\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5" /* Название */, kStringFieldType, DefNumField::kIndexed));
    razdel->AddAttribute(razdels::kFirstCopied, new DefNumField("\xCF\xE5\xF0\xE2\xFB\xE9" /* Первый */, kLinkFieldType, 0));
    structure->AddArea(razdels::kArea, razdel);
    auto* plain = new DefFields;
    plain->SetName("\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xFB" /* Документы */);
    plain->AddAttribute(kName, new DefNumField("\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5" /* Название */, kStringFieldType, DefNumField::kIndexed));
    plain->AddAttribute(kRazdel, new DefNumField("\xD0\xE0\xE7\xE4\xE5\xEB" /* Раздел */, kLinkFieldType, DefNumField::kIndexed));
    auto* cites = new DefNumField("\xD1\xF1\xFB\xEB\xEA\xE8" /* Ссылки */, kLinkFieldType, DefNumField::kIndexed);
    // Ties the kCites links to kOther; the kRazdel attributes are given no linked area here.
    cites->linkedArea = kOther;
    plain->AddAttribute(kCites, cites);
    plain->AddAttribute(kBody, new DefNumField("\xD2\xE5\xEA\xF1\xF2" /* Текст */, kTextFieldType, 0));
    plain->AddAttribute(kDay, new DefNumField("\xC4\xE0\xF2\xE0" /* Дата */, kDateFieldType, 0));
    plain->AddAttribute(kCount, new DefNumField("\xCA\xEE\xEB\xE8\xF7\xE5\xF1\xF2\xE2\xEE" /* Количество */, kNumberFieldType, 0));
    plain->AddAttribute(kMark, new DefNumField("\xCE\xF2\xEC\xE5\xF2\xEA\xE0" /* Отметка */, 6, 0));
    plain->AddAttribute(kHeading, new DefNumField("\xC7\xE0\xE3\xEE\xEB\xEE\xE2\xEE\xEA" /* Заголовок */, kStringFieldType, 0));
    structure->AddArea(kPlain, plain);
    auto* other = new DefFields;
    other->SetName("\xD1\xEF\xF0\xE0\xE2\xEA\xE8" /* Справки */);
    other->AddAttribute(kName, new DefNumField("\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5" /* Название */, kStringFieldType, DefNumField::kIndexed));
    other->AddAttribute(kBody, new DefNumField("\xD2\xE5\xEA\xF1\xF2" /* Текст */, kTextFieldType, 0));
    other->AddAttribute(kDay, new DefNumField("\xC4\xE0\xF2\xE0" /* Дата */, kDateFieldType, 0));
    other->AddAttribute(kHeading, new DefNumField("\xC7\xE0\xE3\xEE\xEB\xEE\xE2\xEE\xEA" /* Заголовок */, kStringFieldType, 0));
    other->AddAttribute(kRefs, new DefNumField("\xD1\xF1\xFB\xEB\xEA\xE8" /* Ссылки */, kLinkFieldType, 0));
    structure->AddArea(kOther, other);
    return structure;
}

// A document to store: number, area, name and more fields.
struct Spec {
    // Callers fill this by position, as in Put({400, kOther, "target"}), so the order of the
    // fields is part of its interface. Put reads it.
    uint32_t number = 0;
    uint16_t area = kPlain;
    std::string name = {};
    std::vector<uint32_t> razdels = {};
    // Stored in the order given and without dropping repeats, so a test can store the same link
    // twice.
    std::vector<std::pair<uint16_t, uint32_t>> links = {};
    std::vector<std::pair<uint16_t, PackedDate>> dates = {};
    // Also used for a number attribute, as in {kCount, "12"}; Put hands these to SetStringField
    // whatever type the structure gives the attribute.
    std::vector<std::pair<uint16_t, std::string>> strings = {};
};

// A test calls Open, then Put for its documents, and afterwards looks at the volumes through Held,
// Holdings, CopyIn, Values and Text. Put and the readers use the database Open made, so Open has
// to come first.
class ListTest : public gui_test::GuiTest {
protected:
    static void SetUpTestSuite() {
        GuiTest::SetUpTestSuite();
        RegisterSearchEngine();
        RegisterDocFieldTypes();
    }
    void SetUp() override {
        GuiTest::SetUp();
        // The hooks are global to the process; this copy is what TearDown puts back, so it must be
        // taken before showError is replaced.
        saved = GetDataBaseHooks();
        GetDataBaseHooks().showError = [](const Error& e) { Shown().push_back(e.Code()); };
        // The list is static and outlives the test object, so codes from the test before would
        // still be in it.
        Shown().clear();
    }
    void TearDown() override {
        // The database goes first, while the replaced hooks and the main key factory are still in
        // place for its closing.
        database.reset();
        GetDataBaseHooks() = saved;
        SetMainKeyFactory(nullptr);
        GuiTest::TearDown();
    }
    static std::vector<int32_t>& Shown() {
        static std::vector<int32_t> codes;
        return codes;
    }

    std::string Path(const std::string& name) const { return folder.SystemPath(name); }

    // Volumes a, b and c (numbers 0, 1, 2 in that order) with the razdels
    // in b and c unless without.
    DataBase& Open(bool withRazdels = true) {
        DefAreas* structure = ListStructure();
        // The area and attribute pairs marked kIndexed in ListStructure, all seven of them. An
        // attribute indexed there has to be added here too.
        const IndexedAttribute indexed[] = {{kActs, kName},   {kActs, kRazdel}, {razdels::kArea, kName},
                                            {kPlain, kName},  {kPlain, kRazdel}, {kPlain, kCites},
                                            {kOther, kName}};
        // The 7 is the number of entries in indexed and has to follow that array.
        for (const char* name : {"a.db4", "b.db4", "c.db4"}) MakeVolumeFile(Path(name), structure, indexed, 7);
        // Released after the loop because all three files are made from this one structure.
        structure->Release();
        database = std::make_unique<DataBase>();
        // The order of adding gives the positions 0, 1 and 2 that Put, Held and Holdings count by.
        for (const char* name : {"a.db4", "b.db4", "c.db4"})
            database->AddVolume(Path(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        // Without the razdels a document can still be stored with a link to 500 or 501; the link
        // then points to a number no volume holds.
        if (withRazdels) {
            Put({kRazdelB, razdels::kArea, "razdel b"}, 1);
            Put({kRazdelC, razdels::kArea, "razdel c"}, 2);
        }
        return *database;
    }

    DataBaseVolume* Volume(int position) const { return database->GetVolume(uint32_t(position)); }

    // Stores spec into the volume at position.
    void Put(const Spec& spec, int position = 0) {
        // Builds the document field by field and saves it to the chosen volume, with BeginSave,
        // Store and EndSave in that order. Razdel links go in before the other links, and values
        // of one attribute keep the order of spec.
        VolDoc doc(database.get(), Volume(position));
        doc.SetArea(spec.area);
        doc.SetNumber(spec.number);
        doc.SetStringField(kName, spec.name.c_str());
        for (uint32_t r : spec.razdels) Add(doc, new LinkField(kRazdel, r));
        for (const auto& [attribute, target] : spec.links) Add(doc, new LinkField(attribute, target));
        for (const auto& [attribute, date] : spec.dates) Add(doc, new DateField(attribute, date));
        for (const auto& [attribute, text] : spec.strings) doc.SetStringField(attribute, text.c_str());
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
    }
    static DocArray Set(std::initializer_list<uint32_t> numbers) {
        DocArray set;
        for (uint32_t n : numbers) set.Insert(n);
        return set;
    }
    static void Add(Doc& doc, TavrixField* field) {
        // Holds the field until AddField has returned, so that an exception there frees it. After
        // release() the field belongs to the document.
        std::unique_ptr<TavrixField> owned(field);
        doc.AddField(owned.get());
        owned.release();
    }

    // What the volume at position holds of number: "record", "mark" or "-".
    std::string Held(int position, uint32_t number) const {
        MainKeyIndex* key = Volume(position)->GetMainKey();
        // The lock covers the lookup and lasts until the function returns.
        MainKeyReadLock lock(*key);
        MainKeyIndex::Entry entry{};
        if (!key->FindEntry(number, entry)) return "-";
        // An entry without a record block is a deletion mark: the volume knows the number but
        // stores no document under it.
        return entry.block == MainKeyIndex::kNoRecord ? "mark" : "record";
    }
    // "abc" style: the holdings of the three volumes, one letter each
    // (r record, m mark, - none).
    std::string Holdings(uint32_t number) const {
        std::string out;
        // Reduces the word from Held to its first letter. A number with a record in b and a mark
        // in c gives "-rm".
        for (int v = 0; v < 3; ++v) out += Held(v, number)[0] == 'r' ? 'r' : Held(v, number)[0] == 'm' ? 'm' : '-';
        return out;
    }
    // The copy of number in the volume at position.
    std::unique_ptr<CopyVolDoc> CopyIn(int position, uint32_t number) const {
        // The same volume is passed for both volume arguments, so the copy in that volume is read
        // whatever the other volumes hold.
        auto doc = std::make_unique<CopyVolDoc>(database.get(), Volume(position), Volume(position));
        doc->ReadFromSource(number);
        return doc;
    }
    static std::vector<uint32_t> Values(Doc& doc, uint16_t type, uint16_t attribute) {
        std::vector<uint32_t> values;
        // Starts at the first match and stops at the first field of another attribute, so it
        // relies on fields of one attribute standing together. Fields of the same attribute but
        // another type are passed over; with no match the result is empty.
        for (const TavrixField* f = doc.FindField(type, attribute); f && f->FieldNumber() == attribute;
             f = doc.NextField(f))
            if (f->TypeCode() == type) values.push_back(const_cast<TavrixField*>(f)->GetValue());
        return values;
    }
    static std::string Text(Doc& doc, uint16_t attribute) {
        TavrixField* f = doc.FindField(kStringFieldType, attribute);
        // Falls back to a number field, so a count can be compared as text as well. "(none)" keeps
        // a missing field apart from an empty one.
        if (!f) f = doc.FindField(kNumberFieldType, attribute);
        if (!f) return "(none)";
        // The initializer zeroes the whole buffer and GetText is offered one byte less, so the
        // text stays terminated even at full length.
        char buffer[kFieldDisplaySize] = "";
        f->GetText(buffer, sizeof buffer - 1);
        return buffer;
    }

    // Runs the modal dialog, giving each idle turn to the next step with
    // the dialog then on top; one that waits for more fails and is closed.
    static void RunSteps(Dialog& dialog, std::vector<std::function<void(Window*)>> steps) {
        size_t next = 0;
        headless::SetIdleHook([&] {
            Window* modal = ModalDialog();
            // No dialog is open yet, or it has lost its window: there is nothing to drive, and no
            // step is used up.
            if (!modal || !modal->handle) return false;
            if (next < steps.size()) {
                // The index moves on before the step runs, so if the step opens another modal
                // dialog, that dialog's idle turns get the following step and not this one again.
                steps[next++](modal);
            } else {
                ADD_FAILURE() << "the dialog waits for more";
                // Closing the dialog lets Execute return, so the test fails instead of hanging.
                modal->DestroyWindow();
            }
            return true;
        });
        // These exceptions become test failures here, so the hook is still removed below.
        try {
            dialog.Execute();
        } catch (const Error& e) {
            ADD_FAILURE() << "error " << e.Code() << " " << (e.Text() ? e.Text() : "") << " " << e.Argument();
        } catch (const QuitApp&) {
            ADD_FAILURE() << "quit";
        } catch (const ErrCancel&) {
            ADD_FAILURE() << "cancel";
        }
        // The hook refers to the locals next and steps, so it must be gone before this function
        // returns.
        headless::SetIdleHook(nullptr);
        // Catches a dialog that closed too early: with three steps given and the dialog gone after
        // two, next is 2.
        EXPECT_EQ(next, steps.size());
    }

    // Declared before database, so the folder is destroyed after it.
    TestFolder folder;
    std::unique_ptr<DataBase> database;
    DataBaseHooks saved;
};

}  // namespace list_test

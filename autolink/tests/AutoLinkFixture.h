// Verbs of the automatic linking tests: the application's database over one
// volume whose area 1 holds acts (name 1, text 3, kind 4, act number 6, date
// 7, note 12, cited acts 21) and area 2 the document types; a method that
// links fixed words; the run log read back from a temporary working folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "LinkWriter.h"
#include "Method.h"
#include "MethodKinds.h"
#include "TestLanguage.h"
#include "autolink/AutoLinker.h"
#include "database/app/AppDataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"

namespace autolink_test {

// Builds a small database for each test and links fixed words in it, so results can be foretold
// exactly. SetUp creates the volume, registers WordMethod as method kind 4 and moves into a
// temporary folder where the log is written; TearDown undoes this. Tests save acts with SavedAct,
// run the engine, and read back the links with Cited and the log with Log. WordMethod's static
// members carry the word list in and the seen regions and load count out.
constexpr uint16_t kActs = 1;
constexpr uint16_t kTypes = 2;
constexpr uint16_t kTextAttr = 3;
constexpr uint16_t kCitedAttr = 21;

// Links every occurrence of its words in a region; records the regions.
class WordMethod : public Method {
public:
    // Static because the engine creates the methods itself through Make, so a test has no instance
    // to configure.
    static inline std::map<std::string, uint32_t> words;
    static inline std::vector<std::string> regions;
    static inline int loads = 0;

    // Counts every construction, including that with key 99, which stands for a method that fails
    // to become ready.
    WordMethod(AutoLinker& engine, int32_t key) : Method(engine, 4, key) {
        ++loads;
        notReady = key == 99;
    }
    // A plain function, as the registration by kind needs; the new object is handed to the caller.
    static Method* Make(AutoLinker& engine, int32_t key) { return new WordMethod(engine, key); }

    // Both ends belong to the region: start 10 and end 14 read five bytes. Returns 1 if at least
    // one link was placed.
    int LinkSpan(MapStringsUser& text, int32_t start, int32_t end, DocObjText& paragraph,
                 DataBase* database) override {
        std::string bytes(uint32_t(end - start + 1), '\0');
        text.Seek(uint32_t(start));
        text.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
        regions.push_back(bytes);
        // From the last hit back, so that earlier places stay where they are.
        std::vector<std::pair<size_t, std::pair<size_t, uint32_t>>> hits;
        // The search resumes one byte after a hit, so overlapping occurrences are found as well.
        for (const auto& [word, target] : words)
            for (size_t at = bytes.find(word); at != std::string::npos; at = bytes.find(word, at + 1))
                hits.push_back({at, {word.size(), target}});
        // Sorting through reverse iterators puts the largest offset first: in "alpha, beta" the
        // hit at 7 is linked before the one at 0.
        std::sort(hits.rbegin(), hits.rend());
        int result = 0;
        for (const auto& [at, what] : hits) {
            // Hits are offsets in the region; adding start makes them paragraph positions. The end
            // passed to PlaceLink lies one past the word.
            const uint32_t from = uint32_t(start) + uint32_t(at);
            ::PlaceLink(from, from + uint32_t(what.first), what.second, paragraph, engine.Cited(),
                        engine.CurrentDocument(), database);
            result = 1;
        }
        return result;
    }
};

class AutoLinkTest : public DataBaseTest {
protected:
    void SetUp() override {
        // Field types are registered before the structure that names them is built and the volume
        // is made from it.
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterWordIndex();
        auto* structure = new DefAreas;
        auto* acts = new DefFields;
        acts->AddAttribute(kNameField, new DefNumField("name", kStringFieldType, 0));
        acts->AddAttribute(kTextAttr, new DefNumField("text", kTextFieldType, 0));
        acts->AddAttribute(4, new DefNumField("kind", kStringFieldType, 0));
        acts->AddAttribute(6, new DefNumField("number", kNumberFieldType, 0));
        acts->AddAttribute(7, new DefNumField("date", kDateFieldType, 0));
        acts->AddAttribute(12, new DefNumField("note", kStringFieldType, 0));
        acts->AddAttribute(kCitedAttr, new DefNumField("cited", kLinkFieldType, 0));
        structure->AddArea(kActs, acts);
        auto* types = new DefFields;
        types->AddAttribute(kNameField, new DefNumField("name", kStringFieldType, 0));
        structure->AddArea(kTypes, types);
        MakeVolumeFile(Path(), structure);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(Path().c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        database->GetLanguageInfo()->SetLanguageBlock(TestLanguage().LanguageBlock());
        SetAppDataBase(database.get());
        // The run log lies in the working folder.
        cwd = std::filesystem::current_path();
        // The previous folder is kept in cwd first, because the log goes to whatever folder is
        // current.
        std::filesystem::current_path(folder.HostPath(""));
        RegisterMethodKind(4, WordMethod::Make);
        // Static members outlive a test, so the leftovers of the previous one are cleared here.
        WordMethod::words.clear();
        WordMethod::regions.clear();
        WordMethod::loads = 0;
        messages.clear();
        oldHook = SetAutoLinkMessageHook(Message);
    }
    // The application's pointer is cleared before the database is destroyed, so it never points to
    // a dead object. The working folder is restored before the base class cleans up.
    void TearDown() override {
        SetAutoLinkMessageHook(oldHook);
        RegisterMethodKind(4, nullptr);
        std::filesystem::current_path(cwd);
        SetAppDataBase(nullptr);
        database.reset();
        SetWordIndexFactory(nullptr);
        DataBaseTest::TearDown();
    }

    // Takes the place of a message box: the text is kept as "caption|text" and the answer is fixed
    // at 2, so no test waits for a user.
    static int Message(const char* text, const char* caption) {
        messages.push_back(std::string(caption) + "|" + text);
        return 2;
    }

    // The count before insertion serves as the new paragraph's number. The bytes are written as
    // given, so a test can include run marks.
    static DocObjText* Paragraph(DocObjOwner& owner, const std::string& bytes) {
        auto* p = new DocObjText(&owner, int32_t(owner.Count()));
        owner.InsertObject(p, -1);
        p->Text().Write(bytes.data(), uint32_t(bytes.size()));
        return p;
    }
    // Reads the whole text and leaves the cursor at its end; an empty text is not read at all.
    static std::string Bytes(DocObjText& p) {
        MapStringsUser& cursor = p.Text();
        std::string out(cursor.Length(), '\0');
        cursor.Seek(0);
        if (!out.empty()) cursor.Read(out.data(), cursor.Length(), MustFill::Yes);
        return out;
    }
    // The cast holds because the attribute is declared with the text field type in SetUp; it suits
    // acts only.
    static DocTextField& Text(Doc& doc) {
        return *static_cast<DocTextField*>(doc.GetTextField(kTextAttr, 1));
    }

    // A new act of area 1 in memory.
    std::unique_ptr<Doc> NewAct(const std::string& name, const std::string& number = "", uint32_t date = 0) {
        auto doc = std::make_unique<Doc>(database.get());
        doc->SetArea(kActs);
        doc->SetStringField(kNameField, name.c_str());
        // The number decides about both fields: a date given without a number is not stored.
        if (!number.empty()) {
            TavrixField* f = doc->CreateFieldOfAttribute(6);
            f->SetText(number.c_str());
            doc->AddField(f);
            TavrixField* d = doc->CreateFieldOfAttribute(7);
            d->SetValue(date);
            doc->AddField(d);
        }
        return doc;
    }
    // The document's number is read after the save has ended, and callers use it to load the act
    // or to link to it.
    static uint32_t Save(Doc& doc) {
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }
    // Saves an act whose text has these paragraphs.
    uint32_t SavedAct(const std::string& name, const std::vector<std::string>& paragraphs,
                      const std::string& number = "", uint32_t date = 0) {
        // The document in memory is gone on return; tests load the act again by its number.
        auto doc = NewAct(name, number, date);
        for (const std::string& p : paragraphs) Paragraph(Text(*doc), p);
        return Save(*doc);
    }
    // Lists the targets in field order and keeps duplicates, so a comparison also checks order and
    // count.
    std::vector<uint32_t> Cited(Doc& doc) {
        std::vector<uint32_t> out;
        for (TavrixField* f = doc.FirstField(); f; f = doc.NextField(f))
            if (f->FieldNumber() == kCitedAttr) out.push_back(f->GetValue());
        return out;
    }
    // Opened in binary mode so that line ends are compared as written. A log that does not exist
    // gives an empty string.
    std::string Log() const {
        std::ifstream in(folder.HostPath("autolink.log"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::unique_ptr<myDataBase> database;
    std::filesystem::path cwd;
    AutoLinkMessageHook oldHook = nullptr;
    static inline std::vector<std::string> messages;
};

}  // namespace autolink_test

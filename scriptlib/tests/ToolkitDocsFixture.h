// Verbs of the document control tests: a volume of named documents in a
// temp folder made the application's database (the grids read their rows
// from it), script runs over it on the headless window manager, and test
// globals that show what a grid or a combo holds and drive their windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ScriptDocumentFixture.h"
#include "ToolkitDocs.h"
#include "ToolkitFixture.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/Update.h"
#include "database/wordindex/WordsPositions.h"
#include "search/SearchEngine.h"
#include "testsupport/TestFolder.h"

namespace toolkit_docs {

using scriptdoc::kDocs;
using scriptdoc::kName;

// One volume of the document structure with a document per name; a name
// "#n" makes a document with the number field only (no name).
struct DocsVolume {
    explicit DocsVolume(const std::vector<std::string>& names) {
        const std::string path = folder.SystemPath("docs.db4");
        DefAreas* structure = scriptdoc::DocumentStructure();
        const std::vector<IndexedAttribute> indexed = IndexedAttributes(*structure);
        MakeVolumeFile(path, structure, indexed.data(), uint32_t(indexed.size()));
        structure->Release();
        database.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(&database);
        scriptdb::gTestDb = &database;
        for (const std::string& name : names) {
            Doc doc(&database);
            doc.SetArea(kDocs);
            if (name.rfind('#', 0) == 0)
                doc.AddField(new NumberField(name.c_str() + 1, scriptdoc::kNumber));
            else
                doc.SetStringField(kName, name.c_str());
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
            numbers.push_back(doc.Number());
        }
        FlushDocUpdates();
    }
    ~DocsVolume() {
        SetAppDataBase(nullptr);
        scriptdb::gTestDb = nullptr;
    }
    std::string N(size_t i) const { return std::to_string(numbers.at(i)); }

    TestFolder folder;
    myDataBase database;
    std::vector<uint32_t> numbers;
};

// What the engine needs for lists, sorts and the drop button pictures.
inline void StartDocumentControls() {
    RegisterSearchEngine();
    LoadMainResourceLibrary();
    RegisterFieldTypes();
    RegisterDocFieldTypes();
}

// The headless window manager and scripts over a DocsVolume.
class ToolkitDocsTest : public toolkit_test::ToolkitTest {
protected:
    static void SetUpTestSuite() {
        ToolkitTest::SetUpTestSuite();
        StartDocumentControls();
    }
    void SetUp() override {
        ToolkitTest::SetUp();
        RegisterWordIndex();
    }
    void TearDown() override {
        runner.reset();
        ToolkitTest::TearDown();
        volume.reset();
        SetWordIndexFactory(nullptr);
    }
    void Open(const std::vector<std::string>& names) {
        volume = std::make_unique<DocsVolume>(names);
        runner = std::make_unique<librarytest::SourceRun>(&volume->database);
    }
    std::string N(size_t i) const { return volume->N(i); }

public:
    // What source returns, as text; an error gives "error N".
    std::string Text(const std::string& source) {
        if (const int32_t code = runner->Fails(source)) return "error " + std::to_string(code);
        return runner->lastText;
    }

protected:
    std::unique_ptr<DocsVolume> volume;
    std::unique_ptr<librarytest::SourceRun> runner;
};

}  // namespace toolkit_docs

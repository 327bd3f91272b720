// Database change notifications reach their listeners through the message
// pump alone, once the window library registered its hooks.
#include <memory>

#include "GuiFixture.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/volume/DataBaseVolume.h"
#include "database/fields/DefAreas.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/volume/LanguageBlock.h"
#include "database/keys/MainKeyIndex.h"
#include "database/app/Update.h"
#include "testsupport/TestFolder.h"

namespace gui_test {
namespace {

constexpr uint16_t kArea = 10;
constexpr uint16_t kName = 1;

// A new volume whose one area has a string attribute.
void MakeVolume(const std::string& path) {
    auto* structure = new DefAreas;
    auto* fields = new DefFields;
    fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, 0));
    structure->AddArea(kArea, fields);
    DataBaseVolume volume;
    volume.CreateFile(path.c_str(), &DefaultLanguageInfo());
    uint8_t header[volume_format::kHeaderSize];
    volume.ReadHeaderCheck(header);
    VirtualText text;
    structure->Write(text);
    volume.WriteStructure(header, 0, text, nullptr, 0);
    structure->Release();
}

class Listener : public Update {
public:
    explicit Listener(Log& log_) : log(log_) {}
    int OnUpdate(uint32_t number, uint16_t area, Fields**) override {
        if (number) log.push_back(std::to_string(number) + "/" + std::to_string(area));
        return 0;
    }
    Log& log;
};

using DocUpdates = GuiTest;

TEST_F(DocUpdates, ASavedDocumentReachesItsListenerThroughThePump) {
    TestFolder folder;
    const std::string path = folder.SystemPath("v.db4");
    MakeVolume(path);
    {
        DataBase database;
        database.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        Listener listener(log);
        Doc doc(&database);
        doc.SetArea(kArea);
        doc.SetStringField(kName, "news");
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        EXPECT_TRUE(log.empty());  // never inside the save

        PumpMessages();  // the database engine's own call: one pass that does not wait
        EXPECT_EQ(log, (Log{std::to_string(doc.Number()) + "/" + std::to_string(kArea)}));
    }
    SetMainKeyFactory(nullptr);
}

}  // namespace
}  // namespace gui_test

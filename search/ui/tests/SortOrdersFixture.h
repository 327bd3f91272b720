// Verbs for the tests of the default sort orders: a database whose area 10
// is the sort fixture's and whose area 20 is hidden, a window that records
// the settings broadcasts, and record bytes written by hand.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "SearchUiFixture.h"
#include "core/StreamInts.h"
#include "core/VirtualText.h"
#include "gui/Window.h"
#include "searchui/SortDialog.h"

namespace searchui_test {

constexpr uint16_t kHiddenAreaNo = 20;
constexpr uint16_t kTitle = 1;  // of area 20

// One entry of a record written by hand.
struct Entry {
    uint16_t attribute;
    std::string text;
    bool flag = false;
};

// Record bytes: per area its number and entries.
inline void WriteOrders(Stream& out, const std::vector<std::pair<uint16_t, std::vector<Entry>>>& areas) {
    WriteU16(out, uint16_t(areas.size()));
    for (const auto& [area, entries] : areas) {
        WriteU16(out, area);
        WriteU16(out, uint16_t(entries.size()));
        for (const Entry& e : entries) {
            WriteU16(out, e.attribute);
            WriteU16(out, uint16_t(e.text.size() | (e.flag ? 0x8000 : 0)));
            out.Write(e.text.data(), uint32_t(e.text.size()));
        }
    }
}

inline std::string AllBytes(VirtualText& text) {
    std::string bytes(text.Size(), 0);
    text.Seek(0);
    if (!bytes.empty()) text.Read(bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

// A top-level window that keeps the (id, argument) of every settings
// broadcast it hears; it holds the settings page in the tests of the page.
class BroadcastLog : public Window {
public:
    BroadcastLog() : Window(nullptr, nullptr, WS_POPUP | WS_VISIBLE) { Create(RECT{0, 0, 600, 400}, nullptr); }
    ~BroadcastLog() override { DestroyWindow(); }
    void OnStyleChanged(int code, intptr_t argument) override { heard.emplace_back(code, argument); }
    // The arguments heard for one record id.
    std::vector<intptr_t> Of(int id) const {
        std::vector<intptr_t> found;
        for (const auto& [code, argument] : heard)
            if (code == id) found.push_back(argument);
        return found;
    }
    std::vector<std::pair<int, intptr_t>> heard;
};

class SortOrdersTest : public SearchUiTest {
protected:
    void TearDown() override {
        SortStyle::Instance().Rebuild();
        SearchUiTest::TearDown();
    }
    // The sort fixture's area 10 and a hidden area 20 titled "Archive" with
    // a sortable title.
    myDataBase& OpenTwoAreas() {
        const std::string path = folder.SystemPath("two.db4");
        DefAreas* structure = SortStructure();
        structure->FindByNumber(kArea)->SetName("Acts");
        auto* archive = new DefFields;
        archive->flags = 1;
        archive->SetName("Archive");
        archive->AddAttribute(kTitle, new DefNumField("Title", kStringFieldType, 1));
        structure->AddArea(kHiddenAreaNo, archive);
        MakeVolumeFile(path, structure);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        return *database;
    }
};

}  // namespace searchui_test

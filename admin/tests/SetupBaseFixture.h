// Verbs of the administration dialog's tests: the application's database
// over volumes a, b and c of the list structure in a temporary folder (the
// database folder), each with its own title, listed and attached; entries
// that fail to attach or are unfinished copies; and the grid's cells.
#pragma once

#include <cstring>
#include <string>

#include "ListFixture.h"
#include "VolumeStructure.h"
#include "admin/SetupBaseDlg.h"
#include "core/ByteOrder.h"
#include "core/UserConfig.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/volume/VolumeFormat.h"
#include "gui/MenuCfg.h"
#include "platform/paint.h"

namespace list_test {

class SetupBaseTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        LoadMainResourceLibrary();  // the picture strips and the menus
        DataBaseFolder().SetFolder(folder.SystemPath().c_str());
        dbaseStyles.entries.FreeAll();
        dbaseStyles.scanned = 1;
        dbaseStyles.changeCounter = 0;
        oldUpdateFolder = GetUpdateFolder();
        dbaseStyles.SetUpdateFolder(Path("operup").c_str());
        SetAppDataBase(new myDataBase);
    }
    void TearDown() override {
        CloseAppDataBase();
        dbaseStyles.entries.FreeAll();
        dbaseStyles.scanned = 0;
        dbaseStyles.lastFolder.reset();
        dbaseStyles.SetUpdateFolder(oldUpdateFolder.c_str());
        DataBaseFolder().SetFolder(nullptr);
        ListTest::TearDown();
    }

    // A volume file of the list structure titled title (update number 7).
    void MakeTitled(const std::string& name, const std::string& title) {
        DefAreas* structure = ListStructure();
        const IndexedAttribute indexed[] = {{kPlain, kName}};
        MakeVolumeFile(Path(name), structure, indexed, 1);
        structure->Release();
        std::string bytes = folder.Read(name);
        memset(bytes.data() + volume_format::kOffTitle, 0, 128);
        memcpy(bytes.data() + volume_format::kOffTitle, title.data(), title.size());
        byte_order::Put16(reinterpret_cast<uint8_t*>(bytes.data()) + volume_format::kOffUpdateNumber, 7);
        folder.Write(name, bytes);
    }
    // Lists path with flags and tries to attach it at the end.
    uint32_t List(const std::string& path, uint32_t flags = 0x03) {
        const uint32_t index = dbaseStyles.entries.Count();
        dbaseStyles.entries.Insert(index, path.c_str(), flags);
        dbaseStyles.AttachVolume(index, kAppend, kNextNumber);
        return index;
    }
    // a, b and c titled "Volume A" ... listed and attached; then, with
    // broken, a missing file (state 1) and an unfinished copy (state 2).
    void ListVolumes(bool broken = false) {
        for (const char* n : {"a", "b", "c"}) {
            MakeTitled(std::string(n) + ".db4", std::string("Volume ") + char(toupper(n[0])));
            List(Path(std::string(n) + ".db4"));
        }
        if (!broken) return;
        List(Path("missing.db4"));
        folder.Write("copy.db4", std::string("INS_\0", 5) + std::string(400, '\0'));
        List(Path("copy.db4"));
    }
    // File names of the set's volumes, and of the entries, in order.
    static std::string SetOrder() {
        std::string names;
        for (uint32_t i = 0; i < AppDataBase()->VolumeCount(); ++i)
            names += std::string(FileNamePart(AppDataBase()->GetVolume(i)->Name())) + " ";
        return names;
    }
    static std::string ListOrder() {
        std::string names;
        for (const DBvolRec& e : dbaseStyles.entries) names += std::string(FileNamePart(e.name)) + " ";
        return names;
    }
    static POINT CellPoint(Grid& grid, int column, int row) {
        RECT cell{};
        grid.GetCellRect(&cell, row, column);
        return headless::ScreenPoint(grid.handle, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    }
    static void Click(Grid& grid, int column, int row) {
        const POINT p = CellPoint(grid, column, row);
        headless::Click(headless::Button::Left, p.x, p.y);
        headless::Pump();
    }
    static bool Enabled(Window& window, int command) {
        int state = 0;
        window.CommandState(command, &state);
        return state & 1;
    }

    std::string oldUpdateFolder;
};

}  // namespace list_test

// Command 2720: a file inserted at the caret, through the outside-file
// builder when one is registered, else as plain text.
#include <memory>

#include "core/Error.h"
#include "core/File.h"
#include "core/Resources.h"
#include "gui/FileDialog.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "viewer/EditUndo.h"
#include "viewer/OutsideFileHook.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"

namespace {

OutsideFileLoader loader = nullptr;

constexpr int kInsertFileTemplate = 2001;
constexpr int kOpenFileTitle = 9017;
constexpr uint32_t kOemBit = 0x1000;

}  // namespace

void SetOutsideFileLoader(OutsideFileLoader given) { loader = given; }
OutsideFileLoader CurrentOutsideFileLoader() { return loader; }

void Viewer::InsertFile() {
    static const int kTypes[] = {30030, 30010, 30004, 30000, 30014, 30016, 0};
    char name[ComDlgOpen::kMaxPath + 1] = "";
    ComDlgOpen dialog(name, kTypes, LoadResString(kOpenFileTitle), kInsertFileTemplate);
    dialog.checkShown = 1;
    const int chosen = dialog.Run();
    if (chosen <= 0) return;
    const int oem = dialog.checkState ? 1 : 0;
    // The undo group opens once a file is chosen, so a cancelled dialog returns above without
    // having opened one.
    UndoGroup group(this, 0);
    BusyCursor busy;
    try {
        std::unique_ptr<ScreenDoc> built;
        if (loader) {
            // Run's result counts from one and the loader's types from zero: the second type with
            // the box checked goes out as 1 | 0x1000 = 0x1001.
            uint32_t type = uint32_t(chosen - 1) | (oem ? kOemBit : 0);
            built.reset(loader(name, type, 0, 1, 0));
        }
        if (built) {
            // Text fields are pasted one by one in document order and fields of other kinds are
            // passed over. The built document stays owned here and is freed on return, also when a
            // paste throws.
            for (TavrixField* f = built->FirstField(); f; f = built->NextField(f))
                if (auto* text = dynamic_cast<SDocTextField*>(f)) PasteFields(*text);
            return;
        }
        // Reached without a loader, and also when the loader gave back null.
        File file;
        file.Open(name, 1);
        PasteText(file, oem);
    } catch (const Error& error) {
        Shell().ShowError(error);
    }
}

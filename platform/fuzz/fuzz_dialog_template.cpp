// Arbitrary bytes as a dialog template: reading either answers false or a
// template; a template read is written again, read back, and built as a
// dialog on the headless backend. Its sizes and font size are kept small
// first: a window's backing bitmap and a font's glyphs take memory in
// proportion to them, and they are not what is fuzzed here.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/dialogs.h"
#include "platform/dlgtemplate.h"
#include "platform/headless.h"
#include "platform/messages.h"

namespace {

INT_PTR DialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

int16_t Small(int16_t v) { return int16_t(std::clamp<int>(v, -200, 200)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool headless = setenv("TAVRIX_HEADLESS", "1", 1) == 0;
    platform::DialogTemplate dialog;
    if (!platform::ParseDialogTemplate(data, size, dialog)) return 0;
    if (dialog.items.size() > 0xFFFF) abort();

    // What the writer makes of it reads back the same.
    std::vector<BYTE> bytes = platform::WriteDialogTemplate(dialog);
    platform::DialogTemplate again;
    if (!platform::ParseDialogTemplate(bytes.data(), bytes.size(), again) || !(again == dialog)) abort();

    if (!headless || !platform::headless::Active()) return 0;
    for (auto* box : {&dialog.x, &dialog.y, &dialog.cx, &dialog.cy}) *box = Small(*box);
    dialog.pointSize = std::min<WORD>(dialog.pointSize, 72);
    for (auto& item : dialog.items)
        for (auto* box : {&item.x, &item.y, &item.cx, &item.cy}) *box = Small(*box);
    bytes = platform::WriteDialogTemplate(dialog);
    HWND window =
        CreateDialogIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), nullptr, DialogProc, 0);
    if (window) DestroyWindow(window);
    platform::headless::Reset();
    return 0;
}

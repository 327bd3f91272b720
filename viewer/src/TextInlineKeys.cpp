// Keys of a paragraph whose inline object is current.
#include "platform/input.h"
#include "viewer/ScrObjText.h"
#include "viewer/Viewer.h"

// Caret positions start at 1 and text offsets at 0, so with the caret at 5 the object after it is
// at offset 4 and the one before it at offset 3. A negative place, as before caret 1, skips the
// loop and gives -1.
int ScrObjText::InlineObjectBeside(int forward) {
    const int n = int(DocObjOwner::Count());
    const int place = forward ? caret - 1 : caret - 2;
    for (int i = 0; i < n && place >= 0; i++)
        if (MarkerPosition(uint32_t(i)) == place) return i;
    return -1;
}

void ScrObjText::KeyDown(int* key) {
    ScreenObj* inner = ScrObjOwner::ObjectAt(ScrObjOwner::current);
    if (!*key || !inner || !IsEditMode(0) || !dynamic_cast<Viewer*>(ScreenText::owner)) {
        ScreenText::KeyDown(key);
        return;
    }
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    // These keys reach the text while the object stays current.
    if ((*key & 0x8000) || (ctrl && (*key == VK_HOME || *key == VK_END)) || *key == VK_ESCAPE) {
        ScreenText::KeyDown(key);
        return;
    }
    if (*key == VK_DELETE) {
        DeleteCurrentObject();
        if (ScreenText::owner) ScreenText::owner->RelayoutObject(this);
        *key = 0;
        return;
    }
    const int at = MarkerPosition(uint32_t(ScrObjOwner::current));
    // The object's place was read above because current is lost here. Activate then makes the
    // paragraph itself the active object before the selection and caret are set.
    ScrObjOwner::SetCurrent(-1);
    Activate();
    if (at < 0) return;
    // The selection goes on the object, the caret after it.
    if (ScreenText::owner) ScreenText::owner->StartSelection(at + 1, at + 2, this, ViewerSelection::kModeExact);
    if (*key == VK_LEFT || *key == VK_RIGHT) {
        const int position = *key == VK_LEFT ? at + 1 : at + 2;
        if (ScreenText::owner) ScreenText::owner->StartSelection(position, position, this, ViewerSelection::kModeExact);
        SetCaret(position, 1);
        *key = 0;
        return;
    }
    SetCaret(at + 2, 0);
    ScreenText::KeyDown(key);
}

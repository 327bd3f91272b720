// What the viewer needs of the layers above it, set by them at start-up: visited documents, form input fields,
// the field picker, list line and RTF writers and the table command.
#include "viewer/ViewerHooks.h"

#include <algorithm>

#include "viewer/LinkTarget.h"

namespace {
VisitedDocHook visited = nullptr;
InputFieldValueHook inputField = nullptr;
FieldPicker* picker = nullptr;
ListLineWriter lineWriter = nullptr;
ScreenDocRtfWriter rtfWriter = nullptr;
LinkTarget linkTarget{};
}  // namespace

LinkTarget& TheLinkTarget() { return linkTarget; }

void SetVisitedDocHook(VisitedDocHook hook) { visited = hook; }
bool IsVisitedDoc(uint32_t document, uint16_t area) { return visited && visited(document, area); }

void SetInputFieldValueHook(InputFieldValueHook hook) { inputField = hook; }
void InputFieldValue(ScreenText& text, uint32_t fieldReference) {
    if (inputField) inputField(text, fieldReference);
}

void SetFieldPicker(FieldPicker* p) { picker = p; }
FieldPicker* CurrentFieldPicker() { return picker; }

void SetListLineWriter(ListLineWriter writer) { lineWriter = writer; }
ListLineWriter CurrentListLineWriter() { return lineWriter; }

void SetScreenDocRtfWriter(ScreenDocRtfWriter writer) { rtfWriter = writer; }
ScreenDocRtfWriter CurrentScreenDocRtfWriter() { return rtfWriter; }

int IsBoxChar(unsigned char ch) { return ch > 128 && ch < 144; }

char* CopyBookmarkText(const char* text, int length, int max) {
    const int n = std::max(0, std::min(length, max));
    char* out = new char[size_t(std::max(0, max)) + 1];
    int k = 0;
    for (int i = 0; i < n && text; i++) {
        const auto b = uint8_t(text[i]);
        if (b < 0x20) {
            out[k++] = ' ';
        } else if (b == ' ' || IsBoxChar(b)) {
            // Blanks and box drawing fold into one blank between words.
            if (k && out[k - 1] != ' ') out[k++] = ' ';
        } else {
            out[k++] = char(b);
        }
    }
    out[k] = 0;
    return out;
}

namespace {
InsertTableCommand insertTable = nullptr;
}
void SetInsertTableCommand(InsertTableCommand command) { insertTable = command; }
InsertTableCommand CurrentInsertTableCommand() { return insertTable; }

namespace {
ListCommandHook listCommand = nullptr;
}  // namespace

void SetListCommandHook(ListCommandHook hook) { listCommand = hook; }
ListCommandHook CurrentListCommandHook() { return listCommand; }

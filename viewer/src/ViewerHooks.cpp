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

char* CopyBookmarkText(const char* text, int length, int max) {
    char* out = new char[size_t(std::max(0, max)) + 1];
    int n = 0;
    bool blank = false;
    for (int i = 0; i < length && n < max; i++) {
        const auto b = uint8_t(text[i]);
        if (b <= 32) {
            if (!blank) out[n++] = ' ';
            blank = true;
            continue;
        }
        blank = false;
        out[n++] = char(b);
    }
    out[n] = 0;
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

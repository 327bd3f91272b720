#include "viewer/ViewerHooks.h"

#include "viewer/LinkTarget.h"

namespace {
VisitedDocHook visited = nullptr;
InputFieldValueHook inputField = nullptr;
FieldPicker* picker = nullptr;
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

void SetScreenDocRtfWriter(ScreenDocRtfWriter writer) { rtfWriter = writer; }
ScreenDocRtfWriter CurrentScreenDocRtfWriter() { return rtfWriter; }

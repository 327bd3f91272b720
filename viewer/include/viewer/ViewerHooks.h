// What the viewer needs of the subsystems above it, registered by them at
// start-up. Until they are registered: no document counts as visited, a
// form-field link does nothing, and the field picker is unavailable.
#pragma once

#include <cstdint>
#include <string>

class ScrObjOwner;
class ScreenText;

// Whether a document was visited (area 0xFFFF: any); links to visited
// documents are drawn in style 10.
using VisitedDocHook = bool (*)(uint32_t document, uint16_t area);
void SetVisitedDocHook(VisitedDocHook hook);
bool IsVisitedDoc(uint32_t document, uint16_t area = 0xFFFF);

// Asks the user for the value of a form field and stores it (a followed
// link of marker type 7).
using InputFieldValueHook = void (*)(ScreenText& text, uint32_t fieldReference);
void SetInputFieldValueHook(InputFieldValueHook hook);
void InputFieldValue(ScreenText& text, uint32_t fieldReference);

// The field picker of command 2614 ("Insert field"): whether the owner is a
// viewer showing a form template or a script, and the reference text the
// user picked for it (false when cancelled).
class FieldPicker {
public:
    virtual ~FieldPicker() = default;
    virtual bool Available(ScrObjOwner* owner) = 0;
    virtual bool Run(ScrObjOwner* owner, std::string* reference) = 0;
};
void SetFieldPicker(FieldPicker* picker);
FieldPicker* CurrentFieldPicker();

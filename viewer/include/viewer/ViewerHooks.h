// What the viewer needs of the subsystems above it, registered by them at
// start-up. Until they are registered: no document counts as visited, a
// form-field link does nothing, the field picker is unavailable, and screen
// documents cannot be written as RTF.
#pragma once

#include <cstdint>
#include <string>

class DataBase;
class Doc;
class DocArray;
class DocObjOwner;
class ScrObjOwner;
class ScreenText;
class Stream;
class Viewer;
class ViewerSelection;
struct RtfProgress;
struct RunContext;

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

// Writes a document's line of an embedded list (nameKey: the name to show,
// 0 the first); nonzero when written. While none is registered the list
// runs the document's form itself.
using ListLineWriter = int (*)(Doc& document, std::string& line, uint16_t nameKey);
void SetListLineWriter(ListLineWriter writer);
ListLineWriter CurrentListLineWriter();

// The RTF writer of screen documents, for everyone who hands a screen
// document or a selection of it out as RTF (the clipboard, RTF text columns
// of queries). It writes owner's objects, or the ranges of selection when
// given, to target; answers the writer's result. Errors: the target's.
using ScreenDocRtfWriter = int (*)(DocObjOwner& owner, Stream& target, const ViewerSelection* selection,
                                   DataBase* database, RunContext* formContext, int markers,
                                   const RtfProgress* progress);
void SetScreenDocRtfWriter(ScreenDocRtfWriter writer);
// Null until the writer is registered.
ScreenDocRtfWriter CurrentScreenDocRtfWriter();

// The bytes 129 to 143: the box-drawing characters of the text.
int IsBoxChar(unsigned char ch);
// The first min(length, max) bytes of a text range as a name, into a new
// NUL-terminated buffer the caller frees with delete[]: each byte below 32
// becomes a blank; a blank or box character becomes a blank only after a
// byte that is not one (so leading ones go and runs fold into one); other
// bytes are copied. Used for a bookmark's proposed name and the find
// dialog's text.
char* CopyBookmarkText(const char* text, int length, int max);

// "Insert table" (command 2740): a new table at the viewer's caret, built by
// the screen tables, which register it. Disabled until then.
using InsertTableCommand = void (*)(Viewer& viewer);
void SetInsertTableCommand(InsertTableCommand command);
InsertTableCommand CurrentInsertTableCommand();

// The administration commands of a document list (2352 change structure,
// 2377 group attribute setting, 2935 copy by volumes, 2936 erase): run with
// the documents of the selected lines and the list's area. Disabled until
// the administration registers them.
using ListCommandHook = void (*)(int command, const DocArray& documents, uint16_t area);
void SetListCommandHook(ListCommandHook hook);
ListCommandHook CurrentListCommandHook();

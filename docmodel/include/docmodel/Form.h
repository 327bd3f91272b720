// The form of a shown document: its screen form (items over the document's
// text fields and text fields the form generates), the interpreter that
// writes generated texts from the screen-form template, list lines and the
// information text, and the form's script program.
//
// Generated fields get numbers from 0xF000 (texts and contents; 0xF800 on
// inside a "{" part) and 0xF400 (scripted texts); each Generate restarts the
// series. Runs of field values carry marker 0x3003 (a link) or 0x3007 (an
// anchor on a field of the shown document: FieldAnchorValue, meaningful
// while the document is in memory).
//
// Document windows derive from Form and make their panes in AddInputItem and
// AddTextItem; lists, the information bar and scripts build one per use.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Arrays.h"
#include "core/VirtualText.h"
#include "docmodel/FormScript.h"
#include "docmodel/FormTemplate.h"

class DefFields;
class DefNumField;
class Doc;
class DocObjOwner;
class DocObjPict;
class DocTextField;
class SharedDoc;
class Stream;

// One item of a generated screen form.
struct FormInfo {
    static constexpr uint32_t kInput = 1;      // an input item, or a text showing the name
    static constexpr uint32_t kFullText = 2;   // read by scripts
    static constexpr uint32_t kFullTextAuto = 4;
    static constexpr uint32_t kChecked = 8;    // the item's check answered true

    enum EmptyState : uint32_t { kUntested = 0, kEmpty = 1, kHasContent = 2 };

    char* caption;              // owned (malloc)
    uint32_t type;              // command index that made it
    uint16_t attribute;         // field number of its text field
    uint32_t templateParagraph; // where its template text continues in field 4
    uint32_t templatePosition;
    uint32_t emptyState;
    uint32_t flags;
};

// The value of a 0x3007 run for a field of document: its type, its place
// among the fields of its number and type, and its number. The field must be
// in the document.
uint32_t FieldAnchorValue(Doc& document, const TavrixField* field);
// The field such a value names; null for a missing field (0xFFFF0000 + N)
// or one the document no longer holds.
TavrixField* FieldOfAnchor(Doc& document, uint32_t value);

class Form {
public:
    // Holds a reference to value and to form (the database's form of the
    // shown document when null). Errors: those of FormHash::GetForm.
    Form(FormDocValue* value, SharedDoc* form, RunContext* context);
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form();

    virtual void AddInputItem(uint16_t field, const char* caption, uint32_t command, uint32_t item, uint32_t popup);
    virtual void AddTextItem(DocTextField* field, const char* caption, uint32_t command, uint32_t item,
                             uint32_t popup);
    // Builds the items from template field 4 (flags: kFormIncludeHidden,
    // kFormEdit). Errors: a script error the callback refuses; those of
    // the objects and containers.
    virtual void Generate(uint32_t flags, FormErrorCallback callback, void* data);

    void SetContext(FormDocValue* value);
    void ClearItems();
    // Makes the program, restores saved variables and runs the start
    // script; 1 to show the document, 0 to refuse it.
    int SetupVariables(const int32_t* linkParameter, ValObj* previous, FormErrorCallback callback,
                       Stream* saved, Executor* caller);
    // The number in the document value's "r" (an integer, or a text's
    // leading signed number); 0 when undefined or without a program.
    int32_t ResultNumber();
    static int32_t ResultNumber(const FormScriptValue& value);
    // Rebuilds a generated text item's field from its template.
    void ResetInputItem(DocTextField& field, uint32_t item, uint32_t flags);
    // 1 when the item shows nothing; decided at the first call.
    int IsItemEmpty(uint32_t item);

    // Writes the template text from (paragraph, position) of template into
    // out; answers nonzero when the document's name was written.
    int Run(DocObjOwner& out, DocObjOwner& templates, uint32_t& paragraph, uint32_t& position, uint32_t limit,
            uint32_t& blocks, uint32_t flags, FormErrorCallback callback, void* data);

    // One list line into line; 1 when written, 0 when nothing could be.
    int WriteListItem(std::string& line, uint16_t nameKey, FormMarkers* markers);
    // The information text (the form's), null when none.
    VirtualText* GetTemplateText();

    // Template language (docmodel/FormTemplate.h).
    uint32_t ReadInsert(FormCursor& cursor);
    uint32_t ParsePopup(FormCursor& cursor);
    int ReadCheck(FormCursor& cursor);
    // The function's text; with result, its value too. Null when the name
    // finds no function, or for an error with result given; without result
    // the error's text stands for the value.
    std::unique_ptr<std::string> CallScriptFunction(const char* name, FormScriptValue* result);

    // What an expansion writes into and with.
    struct Expansion {
        FormOutput* out = nullptr;
        uint16_t nameKey = 0;
        uint32_t flags = 0;
        DefFields* attributes = nullptr;
        FormMarkers* markers = nullptr;
        GroupSet* group = nullptr;
        int* nameShown = nullptr;
        int* insideRun = nullptr;
        uint32_t* openRun = nullptr;  // marker index of the copied run open while *insideRun
        uint32_t* textFieldAnswer = nullptr;
        DocObjText* paragraph = nullptr;
    };
    uint32_t ExpandText(FormCursor& cursor, Expansion& x);
    int ExpandField(Expansion& x, const DefNumField* definition, uint16_t number, const char* function);

    Doc* Document() const { return docValue->Document(); }
    FormDocValue* DocumentValue() const { return docValue; }
    SharedDoc* FormDocument() const { return formDoc; }
    FormProgram* Program() const { return program.get(); }
    uint32_t ItemCount() const { return items.Count(); }
    const FormInfo& Item(uint32_t i) const { return items[i]; }
    // Pictures script inserts returned, in the order written (marker {0, 0}).
    const std::vector<std::unique_ptr<DocObjPict>>& ScriptPictures() const { return scriptPictures; }

protected:
    // The program, made on first use; null without a script host.
    FormProgram* EnsureProgram();
    // The objects of the form's text field number, null when none.
    DocTextField* FormTextField(uint16_t number) const;
    // The attributes of the shown document's area; null when unknown.
    DefFields* Attributes() const;
    uint32_t AppendItem(const std::string& caption, uint32_t type, uint16_t attribute, uint32_t paragraph,
                        uint32_t position, uint32_t flags);

    SharedDoc* formDoc = nullptr;
    std::unique_ptr<VirtualText> infoText;
    uint32_t infoTextBuilt = 0;
    RunContext* context;
    FormDocValue* docValue;
    UnsortCore<FormInfo, 10> items;
    std::unique_ptr<FormProgram> program;
    std::unique_ptr<VirtualText> startScript;
    std::vector<std::unique_ptr<DocObjPict>> scriptPictures;

private:
    struct Expander;
    class Runner;
    void ScanItems(uint32_t flags, FormErrorCallback callback, void* data);
    void MakeScriptText(FormCursor& cursor, uint32_t paragraph, uint16_t number, FormErrorCallback callback,
                        void* data);
    // Writes one value as a run of marker {code, value} (plain without
    // markers), closing and reopening a copied run around it.
    void WriteValueRun(Expansion& x, const char* text, bool run, uint16_t code, uint32_t value);
};

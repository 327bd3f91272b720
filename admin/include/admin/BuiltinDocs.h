// Three small services for form and script documents: the built-in
// documents of the language library (default forms of some areas, stored as
// RTF), the compilation of a script pane's text into its document's program
// field when a document window saves, and the line of a document in an
// embedded list written through the document's form.
//
// One thread.
#pragma once

#include <cstdint>
#include <string>

class Doc;
class ScreenDoc;
class TavrixFields;
class Viewer;

namespace builtin_docs {
constexpr uint16_t kResourceType = 120;
constexpr uint32_t kNumberBase = 1900000000;  // document number of resource id 0
constexpr uint32_t kDefaultFormFlag = 0x10000;
constexpr uint16_t kAreaLink = 3;              // a form's link to the area it serves
constexpr uint16_t kOldProgramField = 101;     // where an older program of a text may sit
}  // namespace builtin_docs

// Fills document with the built-in document of resource type 120 and id's
// low 16 bits, read as RTF: number 1900000000 + id, link attribute 3 =
// id + 65536. Answers 1 when filled; 0 when the resource is missing or
// unreadable (the document's number then stays).
int LoadBuiltinDocument(Doc* document, uint32_t id);

// A compile error of a script pane: the compiler's code (7000 to 7099) and
// the place of the token it stopped at.
struct CompileError {
    int32_t code;
    uint32_t offset;
    uint16_t length;
};

// For a pane in script mode: its text compiled into fields as the program
// field numbered and of kind a (the pane's text field number), the old
// program fields of that text (a, and the first 101 of kind a) removed
// first. Other panes are left alone. Errors: CompileError for codes 7000 to
// 7099 (no program is added); other errors pass on.
void CompileText(Viewer& pane, TavrixFields& fields);

// The document windows' save hook: CompileText with a CompileError answered
// as its code and range.
int CompilePaneText(ScreenDoc& doc, Viewer* pane, int* from, int* to);

// The document's line in an embedded list, written by its own form with the
// document as the scripts' "Document" value. Answers what
// Form::WriteListItem answers.
int RunFormWithDoc(Doc& document, std::string& line, uint16_t nameKey);

// Registers the three with the database, the document windows and the
// embedded lists.
void RegisterBuiltinDocuments();

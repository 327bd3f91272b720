// Embedded lists as plain text: one line per document, made by its form.
#include <memory>
#include <string>

#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/documents/Doc.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/Form.h"
#include "docmodel/TextLine.h"

// Turns a list of documents into text by running each document's form. The database comes from the
// surrounding document if that is a Doc, otherwise from the application. SaveAsText walks the
// requested lines, WriteLineText converts control bytes for the TextLine, and ItemText loads the
// document and lets its form write the item.
void DocObjList::SetDocument(TavrixFields* document) {
    if (auto* doc = dynamic_cast<Doc*>(document)) database = doc->Database();
}

void DocObjList::SaveAsText(Stream& output, uint32_t from, uint32_t to, uint32_t width, DataBaseYield* /*progress*/) {
    TextLine maker(output, 0, width);
    const uint32_t first = from ? from - 1 : 0;
    // to counts from 1; -1 (and anything past the list) means the last.
    const uint32_t last = to == 0xFFFFFFFF ? 0xFFFFFFFF : to - 1;
    // A to of 0 wraps in last, so it is tested here and writes no lines. The break at 0xFFFFFFFF
    // keeps line from wrapping to 0 and looping forever. From 2 to 3 visits indexes 1 and 2.
    for (uint32_t line = first; to != 0 && line <= last; ++line)
        if (!WriteLineText(maker, line, 0) || line == 0xFFFFFFFF) break;
    output.Write("\r\n", 2);
}

// The result tells whether the line exists, not whether text came out, so SaveAsText goes on past
// a document that failed. With test set nothing is written.
int DocObjList::WriteLineText(TextLine& maker, uint32_t line, int test) {
    if (documents.Count() <= 0 || line >= uint32_t(documents.Count())) return 0;
    if (test) return 1;
    std::string text;
    if (!ItemText(line, text, nullptr, nullptr)) return 1;  // the line is left out
    uint32_t lines = 0;
    for (const char c : text) {
        switch (c) {
        case '\n':
            maker.Layout();
            ++lines;
            break;
        case '\r': maker.Append(' '); break;
        case 14: maker.Append('\t'); break;
        case 0: case 1: case 4: case 5: break;  // marker bytes
        default: maker.Append(c); break;
        }
    }
    maker.Layout();
    // A document of several lines leaves an empty line after it.
    if (lines) maker.Layout();
    return 1;
}

int DocObjList::ItemText(uint32_t item, std::string& text, DataBase* source, RunContext* context) {
    text.clear();
    if (item >= uint32_t(documents.Count())) return 0;
    try {
        if (!source) source = database ? database : AppDataBase();
        if (!source) ThrowError(kErrInternal, int32_t(item));
        auto doc = std::make_unique<Doc>(source);
        doc->Read(documents.GetAt(item));
        FormDocHolder* holder = new FormDocHolder(doc.release(), true);
        // Declared before the form, so it drops the reference after the form is gone, also when
        // the form throws.
        struct Release {
            FormDocHolder* holder;
            ~Release() { holder->Release(); }
        } release{holder};
        Form form(holder, nullptr, context);
        form.WriteListItem(text, 0, nullptr);
    } catch (const Error&) {
        text.clear();
        return 0;
    }
    return 1;
}

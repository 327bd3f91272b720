// Arbitrary bytes as a form's screen-form template (paragraphs split at
// 0xFF, the first byte choosing the flags) and as its list-line template,
// over a small fixed document: generating the screen form and writing the
// line either end or raise an Error, in bounded time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/LangDll.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/documents/DocCaches.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/fields/StringField.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docmodel/Form.h"
#include "docmodel/FormHash.h"

namespace {

// Turns one input into a form document and runs it against a fixed document. The database is made
// on the first call and shared by later ones, while both documents are built anew for each input.
// The input bytes become paragraphs, which AddText stores as the screen template and, joined, as
// the list-line template. A Form over the two documents then generates the screen and writes the
// line, and the results are dropped.
constexpr uint16_t kArea = 10;

// A database without volumes whose structure knows area 10; null when no
// language library can be bound (the form then expands no fields).
DataBase* Database() {
    // Initialised once per process. The catch inside the lambda lets initialisation finish even
    // after an Error, so a failed setup is not tried again on the next input.
    static DataBase* database = [] {
        DataBase* made = nullptr;
        try {
            RegisterDocFieldTypes();
            BindLanguage(0);
            made = new DataBase;
            auto* fields = new DefFields;
            fields->AddAttribute(kNameField, new DefNumField("Name", kStringFieldType, 0));
            fields->AddAttribute(2, new DefNumField("Tags", kStringFieldType, 0));
            fields->AddAttribute(3, new DefNumField("No", kNumberFieldType, 0));
            fields->AddAttribute(4, new DefNumField("Author", kLinkFieldType, 0));
            fields->AddAttribute(7, new DefNumField("Refs", kArrayFieldType, 0));
            fields->AddAttribute(12, new DefNumField("Comment", kTextFieldType, 0));
            made->Structure()->AddArea(kArea, fields);
        } catch (const Error&) {
        }
        return made;
    }();
    return database;
}

// An empty paragraph still gets its own object, so the field holds as many objects as there are
// paragraphs; only the write is skipped.
void AddText(Doc& doc, uint16_t number, const std::vector<std::string>& paragraphs) {
    auto* field = new DocTextField(number);
    doc.AddField(field);
    for (const std::string& text : paragraphs) {
        auto* p = new DocObjText(field, int32_t(field->Count()));
        field->InsertObject(p, -1);
        if (!text.empty()) p->Text().Write(text.data(), uint32_t(text.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The cap also bounds the paragraphs: a flags byte and 4095 bytes of 0xFF give 4096 of them.
    if (size > 4096) return 0;
    DataBase* database = Database();
    const uint32_t flags = size ? data[0] & 3 : 0;
    // Starts with one paragraph so that back() is valid even for empty input. Bytes 02 41 FF 42
    // give flags 2 and the paragraphs "A" and "B".
    std::vector<std::string> paragraphs(1);
    for (size_t i = size ? 1 : 0; i < size; ++i) {
        if (data[i] == 0xFF) {
            paragraphs.emplace_back();
        } else {
            paragraphs.back() += char(data[i]);
        }
    }
    try {
        Doc doc(database);
        doc.SetArea(kArea);
        doc.SetNumber(2000000001);
        for (const char* tag : {"Smith", "one", "two"}) doc.AddField(new StringField(tag, tag[0] == 'S' ? 1 : 2));
        doc.AddField(new StringField("12", 3));
        doc.AddField(new LinkField(4, 2000000002));
        AddText(doc, 12, {"comment"});

        auto* formDoc = new Doc(database);
        formDoc->SetArea(kFormArea);
        AddText(*formDoc, kFormScreen, paragraphs);
        std::string line;
        for (const std::string& p : paragraphs) line += p;
        AddText(*formDoc, kFormListLine, {line});
        SharedDoc* holder = new SharedDoc(formDoc);
        auto* value = new FormDocHolder(&doc, false);
        {
            Form form(value, holder, nullptr);
            // The form is used after both releases, so it must hold its own references by then.
            value->Release();
            holder->Release();
            // Caught here so that an Error in Generate does not keep the list line from being
            // tried.
            try {
                form.Generate(flags, nullptr, nullptr);
            } catch (const Error&) {
            }
            std::string out;
            FormMarkers markers;
            form.WriteListItem(out, 0, &markers);
            form.GetTemplateText();
        }
    } catch (const Error&) {
    }
    return 0;
}

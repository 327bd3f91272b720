// A document as one line of a list, and its information text.
#include <cstring>
#include <string>
#include <vector>

#include "FormMarkers.h"
#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/documents/DocCaches.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/volume/LanguageBlock.h"
#include "docmodel/DocTextField.h"
#include "docmodel/Form.h"
#include "docmodel/FormHash.h"

namespace {

// Turns a document into short texts by running form templates through ExpandText. WriteListItem
// appends one list line with its markers and falls back on the document's name when the template
// fails. GetTemplateText picks the first section of the information template whose condition the
// document meets, and keeps the result in the form. Conditions on link fields go through
// LinksToName, which compares names without regard to case.
constexpr uint32_t kMaxConditionName = 255;

std::string Upper(DataBase* database, std::string text) {
    const LanguageSpecificInfo& language = database ? *database->GetLanguageInfo() : DefaultLanguageInfo();
    if (!text.empty()) language.ToUpper(text.data(), uint32_t(text.size()));
    return text;
}

// Whether a link field numbered number of doc leads to a document named name.
bool LinksToName(Doc& doc, uint16_t number, const std::string& name) {
    DataBase* database = doc.Database();
    if (!database) return false;
    // Both names are raised to upper case by the same database's language rules, since mixing
    // rules could make equal names differ.
    const std::string wanted = Upper(database, name);
    for (TavrixField* f = doc.FindField(kLinkFieldType, number);
         f && f->TypeCode() == kLinkFieldType && f->FieldNumber() == number; f = doc.NextField(f)) {
        SharedDoc* linked = nullptr;
        try {
            // The short document comes with a reference that is released below, after the
            // comparison, because text points into the document.
            linked = database->ReadShortDoc(f->GetValue());
        } catch (const Error&) {
            continue;  // an unreadable document is passed over
        }
        const char* text = linked->Get()->GetNameText(0);
        const bool same = text && Upper(database, text) == wanted;
        linked->Release();
        if (same) return true;
    }
    return false;
}

}  // namespace

int Form::WriteListItem(std::string& line, uint16_t nameKey, FormMarkers* markers) {
    // Text and markers already present belong to earlier items; these two marks let a failure cut
    // back only what this item added.
    const uint32_t start = uint32_t(line.size());
    const uint32_t markStart = markers ? markers->Count() : 0;
    Doc* doc = Document();
    int nameShown = 0;
    try {
        DocTextField* field = FormTextField(kFormListLine);
        auto* paragraph = field ? dynamic_cast<DocObjText*>(field->ObjectAt(0)) : nullptr;
        DefFields* attributes = Attributes();
        // A missing template or definition takes the same way out as a failed expansion: the plain
        // name.
        if (!paragraph || !attributes) ThrowError(kErrInternal, kFormListLine);
        const std::vector<uint8_t> bytes = paragraph->Bytes();
        FormCursor cursor(bytes.data(), uint32_t(bytes.size()));
        StringOutput output(line);
        Expansion x;
        x.out = &output;
        x.nameKey = nameKey;
        x.flags = kFormInline;
        x.attributes = attributes;
        x.markers = markers;
        x.nameShown = &nameShown;
        ExpandText(cursor, x);
    } catch (const Error&) {
        line.erase(start);
        if (markers) TruncateMarkers(*markers, markStart, nullptr);
        const char* name = doc->GetNameText(0);
        // 0 is returned only here, when neither the template nor the name gave a text; line is
        // then as it was on entry.
        if (!name || !*name) return 0;
        line += name;
        return 1;
    }
    if (!nameShown && markers)
        if (TavrixField* name = doc->FindField(kStringFieldType, kNameField)) {
            // The expansion did not show the name, so the whole item is wrapped in a run from byte
            // 0 to byte 1 that leads to the name field.
            line.insert(line.begin() + start, '\0');
            line += '\1';
            // The new start byte precedes the item's other runs, so its marker must come first
            // too. With markStart 3 and two markers written by the item, those move from 3 and 4
            // to 4 and 5.
            markers->InsertAt(markStart, 1);
            (*markers)[markStart] = DocMarker{kFormAnchorRun, FieldAnchorValue(*doc, name)};
        }
    return 1;
}

VirtualText* Form::GetTemplateText() {
    if (infoTextBuilt) return infoText.get();
    // Set before the work begins, so a null result is remembered as well and the template is
    // examined once per form. The returned text stays owned by the form.
    infoTextBuilt = 1;
    DocTextField* field = FormTextField(kFormInfo);
    DefFields* attributes = Attributes();
    if (!field || !attributes) return nullptr;
    Doc* doc = Document();
    for (uint32_t i = 0; i < field->Count(); ++i) {
        auto* paragraph = dynamic_cast<DocObjText*>(field->ObjectAt(i));
        if (!paragraph) continue;
        const std::vector<uint8_t> bytes = paragraph->Bytes();
        // Line starts; a line runs to its LF.
        std::vector<uint32_t> lines{0};
        // A final LF starts no further line: "%5", LF, "ab", LF gives the starts 0 and 3.
        for (uint32_t k = 0; k < bytes.size(); ++k)
            if (bytes[k] == '\n' && k + 1 < bytes.size()) lines.push_back(k + 1);
        auto isCondition = [&](size_t l) { return lines[l] < bytes.size() && bytes[lines[l]] == '%'; };
        for (size_t l = 0; l < lines.size(); ++l) {
            if (!isCondition(l)) continue;
            FormCursor cursor(bytes.data(), uint32_t(bytes.size()), lines[l]);
            const uint32_t number = FormReader::ReadFieldRef(cursor, nullptr);
            const DefNumField* definition = number <= 0xFFFF ? attributes->FindByNumber(uint16_t(number)) : nullptr;
            bool holds = false;
            if (definition && (definition->type == kStringFieldType || definition->type == kNumberFieldType)) {
                // For string and number fields the mere presence of the field is enough; the rest
                // of the line is ignored.
                holds = doc->FindField(definition->type, uint16_t(number)) != nullptr;
            } else if (definition && definition->type == kLinkFieldType) {
                FormReader::SkipBlanks(cursor);
                std::string name;
                while (!cursor.AtEnd() && cursor.Peek() != '\n' && name.size() < kMaxConditionName)
                    name += char(cursor.Get());
                while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.pop_back();
                // The name is compared after trailing blanks and CR are cut, otherwise a line
                // ending in CR LF could not match.
                holds = LinksToName(*doc, uint16_t(number), name);
            }
            if (!holds) continue;
            // Condition lines that follow directly are skipped, so several in a row share one body
            // and any of them can select it.
            size_t body = l + 1;
            while (body < lines.size() && isCondition(body)) ++body;
            size_t next = body + 1;
            while (next < lines.size() && !isCondition(next)) ++next;
            // For "%5", "%6", "A", "B", "%7", "C" the lines start at 0, 3, 6, 8, 10 and 13. If the
            // first condition holds, the body runs from 6 up to 9, "A", LF, "B", without the LF
            // before "%7". A condition without a body gives an empty text.
            const uint32_t end = next < lines.size() ? lines[next] - 1 : uint32_t(bytes.size());
            const uint32_t from = body < lines.size() ? lines[body] : end;
            std::string result;
            try {
                FormCursor section(bytes.data() + from, end - from);
                StringOutput output(result);
                Expansion x;
                x.out = &output;
                x.flags = kFormInline;
                x.attributes = attributes;
                ExpandText(section, x);
            } catch (const Error&) {
                // What was written so far stays.
            }
            infoText = std::make_unique<VirtualText>();
            if (!result.empty()) infoText->Write(result.data(), uint32_t(result.size()));
            // Rewinds the text for its first reader; later calls return the same object without
            // rewinding it.
            infoText->Seek(0);
            return infoText.get();
        }
    }
    return nullptr;
}

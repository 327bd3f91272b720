// Expanding template text: field inserts, conditional parts, groups,
// escapes and the script functions inserts call.
#include <cstdio>
#include <cstring>
#include <memory>

#include "FormMarkers.h"
#include "core/Error.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/Form.h"

namespace {

// Expands template text into an output stream and a list of markers. ExpandLevel copies plain
// bytes and, at a delimiter, inserts a value, opens a nested part or hands control back to its
// caller. ExpandField fetches the values of a field or script function and writes them, as runs
// where they need an anchor or link. A run is a byte 0, its text and a byte 1, with one marker for
// the opening byte, so text and markers must be added and cut back together. Nested levels work on
// copies of the Expansion but share its stream, markers and group.
constexpr uint32_t kDocumentNumberInsert = 32766;
constexpr char kInlineDelimiters[] = "<>%\\{}";
constexpr uint32_t kErrorTextSize = 512;

// Type bits of an anchor value; 0xF never names a type, so a missing
// field's value cannot be taken for a field.
constexpr uint32_t kAnchorTypeShift = 28;
// An anchor holds the type in bits 28 to 31, the ordinal in bits 16 to 27 and the field number
// below. Type 3, ordinal 2, number 45 gives 0x3002002D.
constexpr uint32_t kAnchorOrdinalShift = 16;
constexpr uint32_t kAnchorOrdinalMask = 0xFFF;

}  // namespace

// The ordinal counts the fields of the same type and number that stand before this one, so a value
// holds only while their order stays the same. A field not found among them gets the missing
// value.
uint32_t FieldAnchorValue(Doc& document, const TavrixField* field) {
    const uint16_t type = field->TypeCode();
    const uint16_t number = field->FieldNumber();
    uint32_t ordinal = 0;
    TavrixField* f = document.FindField(type, number);
    for (; f && f != field; f = document.NextField(f)) {
        if (f->TypeCode() != type || f->FieldNumber() != number) return kMissingFieldAnchor + number;
        ++ordinal;
    }
    // An ordinal of 4096 would spill into the type bits (4096 << 16 is 0x10000000), and type 0xF
    // is kept for missing fields, so both give the missing value.
    if (!f || type > 0xE || ordinal > kAnchorOrdinalMask) return kMissingFieldAnchor + number;
    return uint32_t(type) << kAnchorTypeShift | ordinal << kAnchorOrdinalShift | number;
}

// Takes the value apart again and steps ordinal fields on from the first match. If there are now
// fewer such fields, the walk meets another field or the end and the answer is null.
TavrixField* FieldOfAnchor(Doc& document, uint32_t value) {
    const uint16_t type = uint16_t(value >> kAnchorTypeShift);
    if (type == 0xF) return nullptr;
    const uint16_t number = uint16_t(value);
    uint32_t ordinal = (value >> kAnchorOrdinalShift) & kAnchorOrdinalMask;
    TavrixField* f = document.FindField(type, number);
    for (; f && ordinal; --ordinal) {
        f = document.NextField(f);
        if (f && (f->TypeCode() != type || f->FieldNumber() != number)) return nullptr;
    }
    return f;
}

// Makes the program on first need and gives null without a host. A program made here has not run
// the start script; a later SetupVariables replaces it.
FormProgram* Form::EnsureProgram() {
    if (!program)
        if (FormScriptHost* host = GetFormScriptHost()) program = host->NewProgram(docValue, context);
    return program.get();
}

// Null means that no value came back. With a result, an error also gives null and an empty result,
// so ReadInsert, ReadCheck and ExpandField treat a failing function like a missing one. Without a
// result, the error's message is returned as the text.
std::unique_ptr<std::string> Form::CallScriptFunction(const char* name, FormScriptValue* result) {
    FormProgram* p = EnsureProgram();
    if (result) result->Reset();
    if (!p) return nullptr;
    try {
        FormScriptValue local;
        FormScriptValue& value = result ? *result : local;
        if (!p->CallByName(name, &value)) return nullptr;
        return std::make_unique<std::string>(value.text);
    } catch (const Error& error) {
        if (result) {
            result->Reset();
            return nullptr;
        }
        char text[kErrorTextSize];
        Error::GetText(error, text, sizeof text);
        return std::make_unique<std::string>(text);
    }
}

uint32_t Form::ReadInsert(FormCursor& cursor) {
    std::string name;
    uint32_t number = FormReader::ReadFieldRef(cursor, &name);
    if (!name.empty()) {
        FormScriptValue value;
        // A function stands for a field only through an integer result; text, a failure or no
        // program gives 0.
        number = CallScriptFunction(name.c_str(), &value) && value.isInt ? uint32_t(value.intValue) : 0;
    }
    return number;
}

// Blanks and a foreign command are put back, so a check command that follows directly is still
// there for ReadCheck to find.
uint32_t Form::ParsePopup(FormCursor& cursor) {
    const uint32_t at = cursor.Tell();
    FormReader::SkipBlanks(cursor);
    if (!cursor.AtEnd() && cursor.Peek() == '\\' && FormCommand::Lookup(cursor) == kCmdPopup) {
        const uint32_t field = FormReader::ReadFieldRef(cursor, nullptr);
        FormReader::SkipToDelimiter(cursor);
        return field;
    }
    cursor.Seek(at);
    return 0;
}

int Form::ReadCheck(FormCursor& cursor) {
    const uint32_t at = cursor.Tell();
    FormReader::SkipBlanks(cursor);
    if (!cursor.AtEnd() && cursor.Peek() == '\\' && FormCommand::Lookup(cursor) == kCmdCheck) {
        const std::string name = FormReader::ReadWord(cursor);
        FormScriptValue value;
        // Only a true boolean counts as checked; an integer 1 does not.
        return CallScriptFunction(name.c_str(), &value) && value.isBool && value.boolValue ? 1 : 0;
    }
    cursor.Seek(at);
    return 0;
}

void Form::WriteValueRun(Expansion& x, const char* text, bool run, uint16_t code, uint32_t value) {
    const uint32_t length = uint32_t(strlen(text));
    if (!run || !x.markers) {
        x.out->Write(text, length);
        return;
    }
    // A value inside a copied run cannot nest in it, so that run is closed first and opened again
    // afterwards: "Bob" is written as 1, 0, Bob, 1, 0. The reopened run gets a copy of its marker,
    // and openRun moves to that copy for the next value.
    const bool inside = x.insideRun && *x.insideRun;
    const uint8_t open = 0;
    const uint8_t close = 1;
    if (inside) x.out->Write(&close, 1);
    x.out->Write(&open, 1);
    AppendMarker(*x.markers, DocMarker{code, value});
    x.out->Write(text, length);
    x.out->Write(&close, 1);
    if (inside && x.openRun && *x.openRun < x.markers->Count()) {
        // The copied run goes on after the value.
        const DocMarker enclosing = (*x.markers)[*x.openRun];
        x.out->Write(&open, 1);
        *x.openRun = CopyMarker(*x.markers, x.paragraph, enclosing, x.paragraph);
    }
}

// Returns 1 when something was written, and ExpandLevel joins that into its result flags. A
// function name takes precedence over the definition.
int Form::ExpandField(Expansion& x, const DefNumField* definition, uint16_t number, const char* function) {
    Doc* doc = Document();
    if (function) {
        FormScriptValue value;
        std::unique_ptr<std::string> text = CallScriptFunction(function, &value);
        if (!text) return 0;
        if (value.picture && x.paragraph) {
            const uint8_t open = 0;
            x.out->Write(&open, 1);
            if (x.markers) AppendMarker(*x.markers, DocMarker{0, 0});
            std::unique_ptr<DocObject> object(x.paragraph->CreateObject(kDocObjPict));
            if (auto* picture = dynamic_cast<DocObjPict*>(object.get())) {
                picture->SetPicture(value.picture);
                object.release();
                scriptPictures.emplace_back(picture);
            }
            return 1;
        }
        // The place is kept because _link is read only after the text is out. With "Anna" starting
        // at 10, the byte 0 goes in at 10, the name moves to 11 to 14, and the byte 1 follows at
        // 15.
        const uint32_t start = x.out->Tell();
        int wrote = 0;
        if (!text->empty()) {
            x.out->Write(*text);
            wrote = 1;
        }
        if (FormProgram* p = program.get()) {
            try {
                FormScriptValue isName;
                p->GetVariable("_is_name", isName);
                if (isName.isBool) {
                    if (isName.boolValue && x.nameShown) *x.nameShown = 1;
                    // Both variables are cleared once read, or the next function's text would
                    // inherit them.
                    p->ClearVariable("_is_name");
                }
                FormScriptValue link;
                p->GetVariable("_link", link);
                if (link.field) {
                    uint16_t code = 0;
                    uint32_t target = 0;
                    // Edit and inline output point at the linked field itself. Elsewhere only a
                    // link field makes a run, and its target is the value that field holds.
                    if ((x.flags & (kFormEdit | kFormInline)) && x.markers) {
                        code = kFormAnchorRun;
                        target = FieldAnchorValue(*doc, link.field);
                    } else if (x.markers && link.field->TypeCode() == kLinkFieldType) {
                        code = kFormLinkRun;
                        target = link.field->GetValue();
                    }
                    if (code && wrote) {
                        x.out->InsertByte(start, 0);
                        const uint8_t close = 1;
                        x.out->Write(&close, 1);
                        AppendMarker(*x.markers, DocMarker{code, target});
                    }
                    p->ClearVariable("_link");
                }
            } catch (const Error&) {
                // The variables are the script's; the text stays.
            }
        }
        return wrote;
    }
    if (!definition || !doc) return 0;

    const uint16_t type = definition->type;
    const bool edit = (x.flags & kFormEdit) != 0;
    GroupSet::Entry* entry = x.group ? &x.group->Of(number) : nullptr;
    bool byKey = false;
    TavrixField* field = nullptr;
    bool placeholder = false;
    auto first = [&]() -> TavrixField* {
        if (number == kNameField && x.nameKey) {
            byKey = true;
            return doc->FindNameField(x.nameKey);
        }
        return doc->FindField(type, number);
    };
    if (entry) {
        // In a group the entry carries the field's place from one pass to the next: kAt goes on
        // with the value the last pass stopped at, and kUsedUp writes nothing more.
        switch (entry->kind) {
            case GroupSet::kUsedUp:
                return 0;
            case GroupSet::kAt:
                field = entry->next;
                break;
            case GroupSet::kPlaceholder:
                placeholder = true;
                break;
            case GroupSet::kNotStarted:
                field = first();
                placeholder = !field && edit;
                break;
        }
    } else {
        field = first();
        placeholder = !field && edit;
    }

    auto held = [&]() {
        uint32_t n = 0;
        for (TavrixField* f = doc->FindField(type, number); f && f->FieldNumber() == number && f->TypeCode() == type;
             f = doc->NextField(f))
            ++n;
        return n;
    };
    const bool anchored = x.markers && (edit || (x.flags & kFormInline));
    uint32_t written = 0;
    bool stopped = false;
    char buffer[kFieldDisplaySize];
    // Each turn handles one field, and a placeholder gets a last turn of its own. Fields with
    // empty text are passed over without counting, so no ", " appears for them.
    while (field || placeholder) {
        const char* text = nullptr;
        std::unique_ptr<TavrixField> empty;
        if (field) {
            text = field->DisplayText(doc->Database(), buffer, 0);
        } else {
            empty.reset(doc->CreateFieldOfAttribute(number));
            if (empty) text = empty->DisplayText(doc->Database(), buffer, 1);
        }
        if (text && *text) {
            if (written) {
                // While the group is unfinished, a pass writes one value per field and leaves the
                // second for the next pass. Once it is finished, no pass follows, so the remaining
                // values are joined with ", ".
                if (x.group && !x.group->Finished()) {
                    entry->kind = field ? GroupSet::kAt : GroupSet::kPlaceholder;
                    entry->next = field;
                    stopped = true;
                    break;
                }
                x.out->Write(", ", 2);
            }
            if (anchored) {
                WriteValueRun(x, text, true, kFormAnchorRun,
                              field ? FieldAnchorValue(*doc, field) : kMissingFieldAnchor + number);
            } else if (field && type == kLinkFieldType && x.markers) {
                WriteValueRun(x, text, true, kFormLinkRun, field->GetValue());
            } else if (field && type == kBinFieldType && x.markers) {
                // An attachment's title is where the reader opens the file.
                WriteValueRun(x, text, true, kFormAnchorRun, FieldAnchorValue(*doc, field));
            } else {
                WriteValueRun(x, text, false, 0, 0);
            }
            ++written;
            if (number == kNameField && x.nameShown) *x.nameShown = 1;
        }
        if (!field) break;  // the placeholder comes last
        // A name found by its key is a single choice, so no further names follow it.
        TavrixField* next = byKey ? nullptr : doc->NextField(field);
        if (next && (next->FieldNumber() != number || next->TypeCode() != type)) next = nullptr;
        // In edit mode a placeholder follows the last field while there is room: with further at
        // 3, three fields leave none, and 0 sets no limit.
        if (!next && edit && !(definition->further && held() >= definition->further)) placeholder = true;
        field = next;
    }
    if (x.group) {
        if (!stopped) {
            // Only a field that runs out before another has produced in this pass finishes the
            // group, so the first field sets the number of passes. With a1, a2 and b1, b2, b3,
            // pass one writes a1 and b1; pass two writes a2, finishes, and writes "b2, b3".
            if (!(x.group->state & GroupSet::kProduced))
                x.group->state = (x.group->state & ~GroupSet::kStateMask) | GroupSet::kFinished | GroupSet::kProduced;
            entry->kind = GroupSet::kUsedUp;
            entry->next = nullptr;
        }
        if (written) x.group->state |= GroupSet::kProduced;
    }
    return written ? 1 : 0;
}

namespace {

// One level of an expansion: up to its ">" (nested) or the template's end.
uint32_t ExpandLevel(Form& form, FormCursor& cursor, Form::Expansion& x) {
    const bool inlineMode = (x.flags & kFormInline) != 0;
    // These starting points let a group command erase what the level has written and let another
    // pass read the template again.
    const uint32_t outStart = x.out->Tell();
    const uint32_t markStart = x.markers ? x.markers->Count() : 0;
    const uint32_t templateStart = cursor.Tell();
    std::unique_ptr<GroupSet> own;
    uint32_t result = 0;
    bool repeated = false;
    for (;;) {
        // Working on a copy keeps a group opened here from reaching the caller, while nested parts
        // receive it through level. Each pass makes the copy anew, so the group is set again.
        Form::Expansion level = x;
        if (own) level.group = own.get();
        bool levelEnd = false;
        while (!cursor.AtEnd() && !levelEnd) {
            const uint32_t from = cursor.Tell();
            // With true, the search also stops at bytes 0 and 1, which the delimiter string cannot
            // name.
            const int d = cursor.SeekAnyOf(kInlineDelimiters, true);
            if (cursor.Tell() > from) x.out->Write(cursor.Data() + from, cursor.Tell() - from);
            if (d < 0) break;
            switch (d) {
                case '%': {
                    std::string name;
                    const uint32_t number = FormReader::ReadFieldRef(cursor, &name);
                    if (!name.empty()) {
                        result |= uint32_t(form.ExpandField(level, nullptr, 0, name.c_str()));
                    } else if (number == kDocumentNumberInsert) {
                        char text[16];
                        snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(form.Document()->Number()));
                        x.out->Write(text, uint32_t(strlen(text)));
                        result |= kExpandWrote;
                    } else {
                        const DefNumField* definition =
                            x.attributes && number <= 0xFFFF ? x.attributes->FindByNumber(uint16_t(number)) : nullptr;
                        if (!definition) break;
                        // A caller that supplies textFieldAnswer gets the number of a text field
                        // back instead of having it expanded here.
                        if (x.textFieldAnswer && definition->type == kTextFieldType) {
                            *x.textFieldAnswer = number;
                            return result | kExpandTextField;
                        }
                        result |= uint32_t(form.ExpandField(level, definition, uint16_t(number), nullptr));
                    }
                    break;
                }
                case '<': {
                    cursor.Get();
                    // Outside inline mode the delimiter is consumed and a flag tells the caller
                    // which one it was; what was written so far stays in the result.
                    if (!inlineMode) return result | kExpandLess;
                    const uint32_t at = x.out->Tell();
                    const uint32_t marks = x.markers ? x.markers->Count() : 0;
                    const uint32_t nested = ExpandLevel(form, cursor, level);
                    if (nested & kExpandWrote) {
                        result |= kExpandWrote;
                    } else {
                        // A part like "<Tel. ...>" whose insert gave no value vanishes with its
                        // plain text. Its markers go as well, or later runs would be matched with
                        // the wrong ones.
                        x.out->EraseFrom(at);
                        if (x.markers) TruncateMarkers(*x.markers, marks, x.paragraph);
                    }
                    break;
                }
                case '>':
                    cursor.Get();
                    if (!inlineMode) return result | kExpandGreater;
                    levelEnd = true;
                    break;
                case '{':
                case '}':
                    cursor.Get();
                    if (!inlineMode) return result | (d == '{' ? kExpandOpen : kExpandClose);
                    x.out->Write(d == '{' ? "{" : "}", 1);
                    break;
                case 0:
                case 1:
                    cursor.Get();
                    if (!inlineMode) return result | (d == 0 ? kExpandRunStart : kExpandRunEnd);
                    break;
                case '\\': {
                    const uint32_t at = cursor.Tell();
                    const uint32_t command = FormCommand::Lookup(cursor);
                    if (command && !inlineMode) {
                        // Unlike the other delimiters, a command is put back so that the caller
                        // can look it up itself.
                        cursor.Seek(at);
                        return result | kExpandCommand;
                    }
                    if (command == kCmdGroup) {
                        if (!cursor.AtEnd()) cursor.Get();
                        // Text before the group command is erased on the first pass only, so it
                        // separates the passes: with "; " in front, they give A, then "; B".
                        // Clearing kProduced lets each pass judge afresh whether its first field
                        // ran out.
                        if (repeated) {
                            own->state &= ~GroupSet::kProduced;
                        } else if (!own) {
                            own = std::make_unique<GroupSet>();
                            level.group = own.get();
                            x.out->EraseFrom(outStart);
                            if (x.markers) TruncateMarkers(*x.markers, markStart, x.paragraph);
                        }
                        break;
                    }
                    // An escape: the next byte as it is.
                    cursor.Seek(at + 1);
                    if (!cursor.AtEnd()) {
                        const uint8_t b = cursor.Get();
                        x.out->Write(&b, 1);
                    }
                    break;
                }
            }
        }
        if (!own) return result;
        // Another pass only while a field of the set gave a value in this one:
        // inserts the set does not track (functions, the document number)
        // would repeat forever.
        if ((result & kExpandWrote) && !own->Finished() && (own->state & GroupSet::kProduced)) {
            // Only the template is rewound; the next pass adds to the output already there.
            cursor.Seek(templateStart);
            repeated = true;
            continue;
        }
        return result;
    }
}

}  // namespace

// In inline mode this runs to the end of the template or a ">" of its own level. Otherwise it
// returns at the first delimiter the caller must handle, and the caller can go on from the same
// cursor.
uint32_t Form::ExpandText(FormCursor& cursor, Expansion& x) { return ExpandLevel(*this, cursor, x); }

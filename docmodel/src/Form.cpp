// The form object: its items, its script program and the screen-form scan.
#include "docmodel/Form.h"

#include "FormOutput.h"

#include <cstdlib>
#include <cstring>

#include "core/Error.h"
#include "core/StreamInts.h"
#include "database/documents/Doc.h"
#include "database/documents/DocCaches.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/BinField.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocTextField.h"
#include "docmodel/FormHash.h"

namespace {

// Ties one document to the form it is shown with, runs the form's script and turns the screen form
// into a table of items. The constructor finds or builds the form document, SetupVariables creates
// the program and gives it its values before the start script runs, and Generate scans the screen
// field. The scan adds generated fields to the shown document, not to the form. Auto text items
// remember where their template text starts, so ResetInputItem can expand one again without a new
// scan. MakeScriptText uses a program only if one exists already, so SetupVariables belongs before
// Generate.
constexpr uint16_t kGeneratedText = 0xF000;
// Generated field numbers count up from these three bases. Items inside a plain "{" part take the
// last range, other texts the first; 0xF400 - 0xF000 leaves 1024 numbers before one range meets
// the next.
constexpr uint16_t kGeneratedScript = 0xF400;
constexpr uint16_t kGeneratedPart = 0xF800;
constexpr uint16_t kResultArea = 5;   // its documents are their own result
constexpr uint16_t kNoCopyArea = 1;   // takes no result from the form before
constexpr uint32_t kMaxErrorText = 511;

int16_t ReadI16(Stream& stream) { return int16_t(ReadU16(stream)); }

// length must not be negative, as the cast to size_t would then ask for a huge string;
// SetupVariables tests the sign first. Zero gives an empty string and leaves the stream alone.
std::string ReadBytes(Stream& stream, int16_t length) {
    std::string text(size_t(length), '\0');
    if (length > 0) stream.Read(text.data(), uint32_t(length), MustFill::Yes);
    return text;
}

}  // namespace

// A destructor does not run when its constructor throws, so the catch gives back the reference on
// docValue. A form passed in gets a reference of its own; one from the cache or built here is kept
// as it comes. The destructor releases formDoc once in each case.
Form::Form(FormDocValue* value, SharedDoc* form, RunContext* context) : context(context), docValue(value) {
    docValue->AddRef();
    try {
        if (form) {
            form->AddRef();
            formDoc = form;
        } else {
            Doc* doc = Document();
            DataBase* database = doc->Database();
            auto* hash = database ? dynamic_cast<FormHash*>(database->Cache(DataBaseCache::kForms)) : nullptr;
            if (hash) {
                formDoc = hash->GetForm(*doc);
            } else {
                // A database without a form cache still shows its documents.
                auto generated = std::make_unique<Doc>(database);
                // The unique_ptr holds the new document until it is filled, so an exception from
                // BuildDefaultForm still frees it.
                BuildDefaultForm(*generated, doc->Area(), doc);
                formDoc = new SharedDoc(generated.release());
            }
        }
    } catch (...) {
        docValue->Release();
        throw;
    }
}

// The program was made with docValue and may have been given the form's database, so it goes
// before the references on both are released.
Form::~Form() {
    ClearItems();
    program.reset();
    if (formDoc) formDoc->Release();
    docValue->Release();
}

void Form::AddInputItem(uint16_t, const char*, uint32_t, uint32_t, uint32_t) {}

void Form::AddTextItem(DocTextField*, const char*, uint32_t, uint32_t, uint32_t) {}

// AddRef comes before Release so that passing the value already held cannot drop its last
// reference. An existing program is pointed at the new value too.
void Form::SetContext(FormDocValue* value) {
    value->AddRef();
    docValue->Release();
    docValue = value;
    if (program) program->SetThis(value);
}

// Captions are StrDup copies from AppendItem, so each is freed before the table that points at it
// goes.
void Form::ClearItems() {
    for (FormInfo& item : items) free(item.caption);
    items.Free();
}

// Returns the index of the new item. The caption is copied before the table grows, and freed again
// if growing throws, so a failure leaves neither a leak nor a half-filled slot.
uint32_t Form::AppendItem(const std::string& caption, uint32_t type, uint16_t attribute, uint32_t paragraph,
                          uint32_t position, uint32_t flags) {
    char* copy = StrDup(caption.c_str());
    try {
        items.Grow(1);
    } catch (...) {
        free(copy);
        throw;
    }
    items[items.Count() - 1] = FormInfo{copy, type, attribute, paragraph, position, FormInfo::kUntested, flags};
    return items.Count() - 1;
}

DocTextField* Form::FormTextField(uint16_t number) const {
    if (!formDoc) return nullptr;
    return dynamic_cast<DocTextField*>(formDoc->Get()->FindField(kTextFieldType, number));
}

DefFields* Form::Attributes() const {
    Doc* doc = Document();
    DataBase* database = doc->Database();
    return database ? database->Structure()->FindByNumber(doc->Area()) : nullptr;
}

// Returns 1 when there is nothing to run: no form document, host, program or script field.
// Otherwise the start script's own result comes back. Members are filled from the saved values and
// from previous before the script runs, so it can already read them.
int Form::SetupVariables(const int32_t* linkParameter, ValObj* previous, FormErrorCallback callback, Stream* saved,
                         Executor* caller) {
    if (!formDoc) return 1;
    FormScriptHost* host = GetFormScriptHost();
    if (!host) return 1;
    program = host->NewProgram(docValue, context);
    if (!program) return 1;

    if (saved) {
        for (;;) {
            // A saved record is a 16-bit name length, the name, a 16-bit kind and a value: four
            // bytes for kind 1, or a 16-bit length and that many bytes for kind 0. After another
            // kind the next name length is read at once. A name length of 0 ends the list.
            const int16_t nameLength = ReadI16(*saved);
            // A negative length is no length: the list ends there too.
            if (nameLength <= 0) break;
            const std::string name = ReadBytes(*saved, nameLength);
            const int16_t kind = ReadI16(*saved);
            if (kind == 1) {
                program->SetThisMemberInt(name.c_str(), int32_t(ReadU32(*saved)));
            } else if (kind == 0) {
                const int16_t textLength = ReadI16(*saved);
                if (textLength < 0) break;
                program->SetThisMemberText(name.c_str(), ReadBytes(*saved, textLength).c_str());
            }
        }
    }
    program->SetThis(docValue);

    Doc* doc = Document();
    if (doc->Area() == kResultArea) {
        program->SetThisMemberInt("r", int32_t(doc->Number()));
    } else if (doc->Area() != kNoCopyArea && previous) {
        program->CopyFromPrevious(previous, "r", false);
    }
    // A "v" that the saved values have set already is kept; only a missing one is taken from
    // previous.
    if (previous && !program->ThisHasMember("v")) program->CopyFromPrevious(previous, "v", true);

    auto* code = dynamic_cast<BinField*>(formDoc->Get()->FindField(kBinFieldType, kFormScript));
    if (!code) return 1;
    // The script is copied into a stream this Form owns, so the program does not depend on the
    // read position of a field in a form document that others may share.
    startScript = std::make_unique<VirtualText>();
    VirtualText& bytes = code->Bytes();
    std::string copy(bytes.Size(), '\0');
    bytes.Seek(0);
    if (!copy.empty()) bytes.Read(copy.data(), uint32_t(copy.size()), MustFill::Yes);
    if (!copy.empty()) startScript->Write(copy.data(), uint32_t(copy.size()));
    // Writing left the position at the end, where the program would find nothing to read.
    startScript->Seek(0);
    program->SetStartScript(*startScript, formDoc->Get()->Number(), formDoc->Get()->Database(), kFormScript);

    if (linkParameter) program->SetVariableInt("linkParam", *linkParameter);
    if (previous) program->SetPrevious(previous);
    return program->RunStartScript(callback, nullptr, FormTextField(kFormScript), caller);
}

// Text is read as a decimal number as far as it goes: "12abc" gives 12 and "abc" gives 0, the same
// as an undefined value.
int32_t Form::ResultNumber(const FormScriptValue& value) {
    if (value.isInt) return value.intValue;
    if (!value.defined) return 0;
    return int32_t(strtol(value.text.c_str(), nullptr, 10));
}

int32_t Form::ResultNumber() {
    if (!program) return 0;
    FormScriptValue value;
    program->GetThisMember("r", value);
    return ResultNumber(value);
}

// Old items go even when the form has no screen field, which leaves the table empty. ScanItems
// uses that field without a test, so the check must come before it. The loop afterwards gives each
// text field its document, the generated ones included, and stops at the first field of another
// type.
void Form::Generate(uint32_t flags, FormErrorCallback callback, void* data) {
    ClearItems();
    if (!FormTextField(kFormScreen)) return;
    ScanItems(flags, callback, data);
    Doc* doc = Document();
    for (TavrixField* f = doc->FindFieldOfType(kTextFieldType); f && f->TypeCode() == kTextFieldType;
         f = doc->NextField(f))
        if (auto* text = dynamic_cast<DocTextField*>(f)) text->SetDocument(doc);
}

// Does not return null: if the document cannot create a text field, or creates some other class, a
// plain DocTextField takes its place. The caller owns the field until AddField has accepted it.
DocTextField* MakeAutoTextField(Doc& doc, uint16_t number) {
    TavrixField* made = nullptr;
    try {
        made = doc.CreateField(kTextFieldType);
    } catch (const Error&) {
        // No text field type: the caller gets null and says so.
    }
    auto* field = dynamic_cast<DocTextField*>(made);
    if (!field) {
        delete made;
        field = new DocTextField(number);
    }
    field->SetFieldNumber(number);
    return field;
}

// Falls back to a plain DocObjText in the same way. Either way the paragraph is given the index
// after the owner's last object, but is not inserted; the caller does that.
DocObjText* MakeOutputParagraph(DocObjOwner& owner) {
    DocObject* made = nullptr;
    try {
        made = owner.CreateObject(kDocObjText);
    } catch (const Error&) {
        // No paragraph type: the caller gets null and says so.
    }
    auto* paragraph = dynamic_cast<DocObjText*>(made);
    if (!paragraph) {
        delete made;
        return new DocObjText(&owner, int32_t(owner.Count()));
    }
    DocObjText::PlaceTextCursor(paragraph, &owner, int32_t(owner.Count()));
    return paragraph;
}

std::unique_ptr<DocObjList> MakeOutputList(DocObjOwner& owner) {
    DocObject* made = nullptr;
    try {
        made = owner.CreateObject(kDocObjList);
    } catch (const Error&) {
        // No list type: the caller gets null and says so.
    }
    if (auto* list = dynamic_cast<DocObjList*>(made)) return std::unique_ptr<DocObjList>(list);
    delete made;
    return std::make_unique<DocObjList>(&owner);
}

// index and position say where to go on. An auto text may use up template text over several
// paragraphs, and Run moves both past it, so the outer loop resumes there instead of at the next
// paragraph.
void Form::ScanItems(uint32_t flags, FormErrorCallback callback, void* data) {
    DocTextField* screen = FormTextField(kFormScreen);
    Doc* doc = Document();
    // Bit 1 is set inside a "{[" part, bit 2 inside a plain "{" part. These are flags and not
    // depths.
    uint32_t blocks = 0;
    uint16_t nextText = kGeneratedText;
    uint16_t nextScript = kGeneratedScript;
    uint16_t nextPart = kGeneratedPart;
    uint32_t index = 0;
    uint32_t position = 0;
    while (index < screen->Count()) {
        auto* paragraph = dynamic_cast<DocObjText*>(screen->ObjectAt(index));
        if (!paragraph) {
            ++index;
            position = 0;
            continue;
        }
        const std::vector<uint8_t> bytes = paragraph->Bytes();
        FormCursor cursor(bytes.data(), uint32_t(bytes.size()), position);
        bool resumed = false;
        while (!cursor.AtEnd()) {
            // A "{[" part is skipped without kFormIncludeHidden and a plain one without kFormEdit.
            // While skipping, only "}" stops the search, so commands inside make no items.
            const bool skipping = ((blocks & 1) && !(flags & kFormIncludeHidden)) || ((blocks & 2) && !(flags & kFormEdit));
            if (cursor.SeekAnyOf(skipping ? "}" : "\\{}", false) < 0) break;
            const uint8_t b = cursor.Peek();
            if (b == '{') {
                cursor.Get();
                if (!cursor.AtEnd() && cursor.Peek() == '[') {
                    cursor.Get();
                    blocks |= 1;
                } else {
                    blocks |= 2;
                }
                continue;
            }
            if (b == '}') {
                cursor.Get();
                // With both kinds open, the first "}" ends the "{[" part: blocks goes from 3 to 2,
                // then to 0.
                blocks &= (blocks & 1) ? ~1u : ~2u;
                continue;
            }
            const uint32_t command = FormCommand::Lookup(cursor);
            switch (command) {
                case kCmdText:
                case kCmdForm:
                case kCmdScript:
                case kCmdFullText:
                case kCmdNoFullText: {
                    // The parts after the command come in a fixed order: field, caption, popup,
                    // check. The last two put the cursor back when they are absent, so Tell then
                    // gives the place right after what was really there.
                    const uint32_t field = ReadInsert(cursor);
                    const std::string caption = FormReader::ReadWord(cursor);
                    const uint32_t popup = ParsePopup(cursor);
                    const int check = ReadCheck(cursor);
                    const uint32_t item = AppendItem(caption, command, uint16_t(field), index, cursor.Tell(),
                                                     FormInfo::kInput | (check ? FormInfo::kChecked : 0));
                    AddInputItem(uint16_t(field), items[item].caption, command, item, popup);
                    break;
                }
                case kCmdAutoText: {
                    const uint16_t number = (blocks & 2) ? nextPart++ : nextText++;
                    // The document's own kind of text field: a screen
                    // document's panes show only screen fields.
                    DocTextField* field = MakeAutoTextField(*doc, number);
                    {
                        // AddField may throw; the holder frees the field in that case and lets go
                        // once the document has it.
                        std::unique_ptr<DocTextField> holder(field);
                        doc->AddField(field);
                        holder.release();
                    }
                    const std::string caption = FormReader::ReadWord(cursor);
                    const uint32_t popup = ParsePopup(cursor);
                    const int check = ReadCheck(cursor);
                    uint32_t runIndex = index;
                    uint32_t runPosition = cursor.Tell();
                    // The item is stored before Run, since Run moves runIndex and runPosition and
                    // the item has to keep the start. Its flags follow afterwards because only
                    // Run's result tells whether a name was shown.
                    const uint32_t item = AppendItem(caption, kCmdAutoText, number, runIndex, runPosition, 0);
                    const int name =
                        Run(*field, *screen, runIndex, runPosition, screen->Count(), blocks, flags, callback, data);
                    items[item].flags = (name ? FormInfo::kInput : 0) | (check ? FormInfo::kChecked : 0);
                    AddTextItem(field, items[item].caption, kCmdAutoText, item, popup);
                    if (runIndex >= screen->Count()) return;
                    index = runIndex;
                    position = runPosition;
                    resumed = true;
                    break;
                }
                case kCmdContens: {
                    const uint16_t number = (blocks & 2) ? nextPart++ : nextText++;
                    // The document's own kind of text field: a screen
                    // document's panes show only screen fields.
                    DocTextField* field = MakeAutoTextField(*doc, number);
                    {
                        std::unique_ptr<DocTextField> holder(field);
                        doc->AddField(field);
                        holder.release();
                    }
                    auto* contents = new DocObjContens(field);
                    contents->SetDocument(doc);
                    field->InsertObject(contents, -1);
                    const std::string caption = FormReader::ReadWord(cursor);
                    const uint32_t popup = ParsePopup(cursor);
                    const uint32_t item = AppendItem(caption, kCmdContens, number, index, cursor.Tell(), 0);
                    AddTextItem(field, items[item].caption, kCmdContens, item, popup);
                    break;
                }
                case kCmdScriptText:
                    MakeScriptText(cursor, index, nextScript++, callback, data);
                    break;
                default:
                    break;
            }
            if (resumed) break;
        }
        if (!resumed) {
            ++index;
            position = 0;
        }
    }
}

// The field joins the document before the function is called, so the function writes into a field
// in place. Without a program, or when CallTextFunction finds nothing to call, the field is taken
// out again and no item is made.
void Form::MakeScriptText(FormCursor& cursor, uint32_t paragraph, uint16_t number, FormErrorCallback callback,
                          void* data) {
    Doc* doc = Document();
    auto* field = new DocTextField(number);
    {
        std::unique_ptr<DocTextField> holder(field);
        doc->AddField(field);
        holder.release();
    }
    const std::string name = FormReader::ReadToken(cursor);
    std::string caption = FormReader::ReadWord(cursor);
    const uint32_t popup = ParsePopup(cursor);
    const int check = ReadCheck(cursor);
    bool made = false;
    if (program) {
        FormScriptValue result;
        try {
            if (program->CallTextFunction(name.c_str(), *field, caption.c_str(), result)) {
                made = true;
                if (!result.text.empty()) caption = result.text;
            }
        } catch (const FormScriptError& error) {
            // A callback that returns nonzero accepts the error, and the field stays with what was
            // written so far. Otherwise the error goes on as a plain Error, which a handler for
            // FormScriptError further out does not catch.
            if (!callback || !callback(error, FormTextField(kFormScript), error.executor, docValue, data))
                throw Error(error);
            made = true;
        } catch (const Error& error) {
            made = true;
            char text[kMaxErrorText + 1];
            Error::GetText(error, text, sizeof text);
            // Other errors are shown in place: their text becomes a paragraph of the field.
            DocObjText* p = MakeOutputParagraph(*field);
            field->InsertObject(p, -1);
            p->Text().Write(text, uint32_t(strlen(text)));
        }
    }
    if (!made) {
        doc->RemoveField(field);
        return;
    }
    const uint32_t item =
        AppendItem(caption, kCmdScriptText, number, paragraph, cursor.Tell(), check ? FormInfo::kChecked : 0);
    AddTextItem(field, items[item].caption, kCmdScriptText, item, popup);
}

void Form::ResetInputItem(DocTextField& field, uint32_t item, uint32_t flags) {
    if (item >= items.Count() || items[item].type != kCmdAutoText) return;
    DocTextField* screen = FormTextField(kFormScreen);
    if (!screen) return;
    while (field.Count()) field.DeleteObjects(field.Count() - 1, 1);
    // Copies are passed because Run moves them, while the item must keep its start for the next
    // reset.
    uint32_t paragraph = items[item].templateParagraph;
    uint32_t position = items[item].templatePosition;
    uint32_t blocks = 0;
    Run(field, *screen, paragraph, position, screen->Count(), blocks, flags, nullptr, nullptr);
}

// The answer is worked out on the first call and kept in the item. A checked item counts as empty
// without a look at its field, and so does one whose field is missing; an index past the table
// gives 0.
int Form::IsItemEmpty(uint32_t item) {
    if (item >= items.Count()) return 0;
    FormInfo& info = items[item];
    if (info.emptyState == FormInfo::kUntested) {
        info.emptyState = FormInfo::kEmpty;
        if (!(info.flags & FormInfo::kChecked)) {
            Doc* doc = Document();
            if (auto* text = dynamic_cast<DocTextField*>(doc->FindField(kTextFieldType, info.attribute)))
                for (uint32_t i = 0; i < text->Count(); ++i)
                    if (!text->ObjectAt(i)->IsEmpty(doc->Database())) {
                        info.emptyState = FormInfo::kHasContent;
                        break;
                    }
        }
    }
    return info.emptyState == FormInfo::kEmpty ? 1 : 0;
}

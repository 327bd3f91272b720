// The form interpreter: writes a generated text from the screen-form
// template, level by level, with its lists, tables and copied runs.
#include <memory>
#include <vector>

#include "FormMarkers.h"
#include "FormOutput.h"
#include "MarkerKind.h"
#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/ShortArray.h"
#include "database/fields/TermWeights.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/DocTextField.h"
#include "docmodel/Form.h"
#include "docmodel/FormHash.h"

namespace {

// Runs a screen template against a document and writes paragraphs, tables, pictures and lists into
// an output owner. Go reads template paragraphs in order, lets ExpandText write text up to the
// next control sign, and acts on the code it returns. At "<" the state is pushed; at ">" the level
// is kept, rolled back if it gave nothing, or repeated for a group. levelResult carries the news
// that something was written outwards. Each table cell is run by a nested Runner with its own
// stack, so levels do not cross cell borders.
constexpr uint16_t kListOfLinks = 0x200;
constexpr uint16_t kListByAttribute = 0x81;
constexpr uint16_t kListOfArea = 0x82;

enum ListOption : uint16_t {
    kOptionEdit = 1,
    kOptionNoWeight = 2,
    kOptionToPoint = 4,
    kOptionFill = 8,
};

}  // namespace

// One entry of the nesting stack: the state at "<".
struct formPos {
    int32_t lastObject;        // index of the last output object
    DocObject* last;           // that object, to find it again
    DocObjText* paragraph;     // the output paragraph then (null: none)
    uint32_t outPosition;      // its length then
    uint32_t templateParagraph;
    uint32_t templatePosition; // just after "<"
    uint32_t levelResult;      // of the enclosing level
    uint32_t restart;          // of the enclosing level
    int32_t slot;              // 0: no group in the level yet; 1: set holds the enclosing set
    GroupSet* set;             // owned while slot is 1
    uint32_t markerCount;      // of the paragraph then
    uint32_t insideRun;
    uint32_t insideFont;
    uint32_t fontIndex;        // marker index of the open copied font run
};

// Owns the group sets parked in its entries, so those of levels still open are freed when a run
// ends early or throws. Whoever pops an entry with slot 1 must take over its set.
class PosStack {
public:
    PosStack() = default;
    PosStack(const PosStack&) = delete;
    PosStack& operator=(const PosStack&) = delete;
    ~PosStack() {
        for (formPos& e : entries)
            if (e.slot) delete e.set;
    }

    // 0 when set (null too) went into the top entry; 1 without an entry or
    // when the top one holds a set already.
    int AttachSet(GroupSet* set) {
        if (entries.empty() || entries.back().slot) return 1;
        entries.back().slot = 1;
        entries.back().set = set;
        return 0;
    }

    std::vector<formPos> entries;
};

// The state of one run over one list of template objects. index, position and blocks refer to the
// caller's variables, so the caller sees how far the run came and which parts are still open.
class Form::Runner {
public:
    Runner(Form& form, DocObjOwner& out, DocObjOwner& templates, uint32_t& index, uint32_t& position, uint32_t limit,
           uint32_t& blocks, uint32_t flags, FormErrorCallback callback, void* data)
        : form(form),
          out(out),
          templates(templates),
          index(index),
          position(position),
          limit(limit),
          blocks(blocks),
          flags(flags),
          callback(callback),
          data(data),
          doc(form.Document()) {
        attributes = form.Attributes();
    }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;
    // Frees only the current set; the enclosing ones belong to the stack.
    ~Runner() { delete group; }

    int Go();

private:
    // Step 1: the next template paragraph from index on, copying pictures and
    // tables before it. False at the limit.
    bool NextTemplateParagraph();
    void Load(DocObjText* paragraph, uint32_t at);
    void CopyTable(DocObjTable& table);
    DocObjText* Output();
    // The output paragraph loses a trailing LF; an empty one goes.
    void FinishParagraph();
    void DeleteParagraph(DocObjText* paragraph);
    // Removes what the level of e wrote.
    void RollBack(const formPos& e);
    void Restore(const formPos& e);
    bool SkipPart();
    void CopyRunStart();
    void ReadOptions(uint16_t& options, ShortArray& sort);
    void List();
    void ListAuto();
    void ListScript();
    void Group();
    void WriteByte(uint8_t b) {
        ParagraphOutput o(*Output());
        o.Write(&b, 1);
    }

    Form& form;
    DocObjOwner& out;
    DocObjOwner& templates;
    uint32_t& index;
    uint32_t& position;
    uint32_t limit;
    uint32_t& blocks;
    uint32_t flags;
    FormErrorCallback callback;
    void* data;
    Doc* doc;
    DefFields* attributes = nullptr;

    DocObjText* paragraph = nullptr;  // current output paragraph
    DocObjText* source = nullptr;     // template paragraph being read
    std::vector<uint8_t> bytes;       // its bytes
    FormCursor cursor;
    PosStack stack;
    GroupSet* group = nullptr;  // current group set, owned
    uint32_t levelResult = 0;
    uint32_t restart = 0;
    int insideRun = 0;
    int insideFont = 0;
    uint32_t fontIndex = 0;
    int name = 0;
};

void Form::Runner::Load(DocObjText* p, uint32_t at) {
    source = p;
    bytes = p->Bytes();
    // The cursor reads from the member bytes, so bytes must be filled first and must not change
    // while the cursor is in use.
    cursor = FormCursor(bytes.data(), uint32_t(bytes.size()), at);
}

bool Form::Runner::NextTemplateParagraph() {
    while (index < limit) {
        DocObject* object = templates.ObjectAt(index);
        if (auto* p = dynamic_cast<DocObjText*>(object)) {
            // position applies just to the first paragraph reached and is 0 for later ones. index
            // stays on this paragraph until Go or SkipPart moves on.
            Load(p, position);
            return true;
        }
        if (auto* table = dynamic_cast<DocObjTable*>(object)) {
            // The open paragraph is closed first, so that text after the table starts a new
            // paragraph behind it.
            FinishParagraph();
            CopyTable(*table);
        } else if (dynamic_cast<DocObjPict*>(object)) {
            FinishParagraph();
            object->CopyTo(out, -1);
        }
        ++index;
        position = 0;
    }
    return false;
}

void Form::Runner::CopyTable(DocObjTable& table) {
    auto* copy = new DocObjTable(&out);
    out.InsertObject(copy, -1);
    copy->wordA = table.wordA;
    for (uint32_t r = 0; r < table.Rows().Count(); ++r) {
        const TableRow& from = *table.Rows()[r];
        auto* row = new TableRow;
        row->height = from.height;
        row->leftIndent = from.leftIndent;
        row->gap = from.gap;
        copy->Rows().InsertRow(row, -1);
        for (uint32_t c = 0; c < from.cells.Count(); ++c) {
            row->InsertCells(c, 1);
            row->cells[c].width = from.cells[c].width;
            row->cells[c].borders = from.cells[c].borders;
            uint32_t cellIndex = table.CellObjectIndex(c, r);
            uint32_t cellPosition = 0;
            const uint32_t end = table.CellObjectEnd(c, r);
            // A cell's objects are appended to the table's common object list, so the growth of
            // that list during the nested run is the cell's share.
            const uint32_t before = copy->Count();
            name |= form.Run(*copy, table, cellIndex, cellPosition, end, blocks, flags, callback, data);
            uint32_t produced = copy->Count() - before;
            // A cell that produced nothing gets an empty paragraph, so its object count is at
            // least 1.
            if (!produced) {
                DocObjText* empty = MakeOutputParagraph(*copy);
                copy->InsertObject(empty, -1);
                produced = 1;
            }
            row->cells[c].objects = uint16_t(produced);
        }
    }
    // A table counts as a result even when its cells stayed empty, which keeps the enclosing level
    // from being rolled back.
    levelResult = 1;
}

DocObjText* Form::Runner::Output() {
    // The paragraph is created on first need and takes the style of the template paragraph being
    // read at that moment.
    if (!paragraph) {
        paragraph = MakeOutputParagraph(out);
        out.InsertObject(paragraph, -1);
        if (source) paragraph->SetStyle(source->Style());
    }
    return paragraph;
}

void Form::Runner::DeleteParagraph(DocObjText* p) {
    // Saved levels may still point at this paragraph; their pointers are cleared before the
    // deletion so that a later RollBack does not touch a freed object.
    for (formPos& e : stack.entries) {
        if (e.paragraph == p) e.paragraph = nullptr;
        if (e.last == p) e.last = nullptr;
    }
    const int32_t at = out.IndexOf(p);
    if (at >= 0) out.DeleteObjects(uint32_t(at), 1);
    if (paragraph == p) paragraph = nullptr;
}

void Form::Runner::FinishParagraph() {
    if (!paragraph) return;
    paragraph->DropTrailingNewline();
    DocObjText* p = paragraph;
    // Cleared before the empty test, so the next write opens a new paragraph whether this one
    // stays or goes.
    paragraph = nullptr;
    if (!p->Text().Length()) DeleteParagraph(p);
    insideRun = insideFont = 0;
}

void Form::Runner::RollBack(const formPos& e) {
    int32_t keep = e.lastObject;
    // The object is looked up again because deletions since "<" may have shifted the indexes; the
    // saved index serves only when the object is gone or there was none.
    if (e.last) {
        const int32_t at = out.IndexOf(e.last);
        if (at >= 0) keep = at;
    }
    // keep is -1 when the output was empty at "<", and then everything goes. The signed comparison
    // is needed for that case.
    if (keep + 1 < int32_t(out.Count())) {
        for (uint32_t i = uint32_t(keep + 1); i < out.Count(); ++i) {
            DocObject* gone = out.ObjectAt(i);
            for (formPos& s : stack.entries)
                if (s.paragraph == gone) s.paragraph = nullptr;
            if (paragraph == gone) paragraph = nullptr;
        }
        out.DeleteObjects(uint32_t(keep + 1), out.Count() - uint32_t(keep + 1));
    }
    if (e.paragraph) {
        paragraph = e.paragraph;
        ParagraphOutput o(*paragraph);
        // The paragraph shrinks to its length at "<" and becomes the current output again. Its
        // markers are cut by the same measure, since the text's start bytes and the marker table
        // must agree.
        o.EraseFrom(e.outPosition);
        TruncateMarkers(paragraph->Markers(), e.markerCount, paragraph);
    }
    insideRun = int(e.insideRun);
    insideFont = int(e.insideFont);
    fontIndex = e.fontIndex;
}

void Form::Runner::Restore(const formPos& e) {
    // Another pass begins at "<", so a run left open by the last pass is closed first.
    if (insideRun && paragraph) WriteByte(1);
    insideRun = insideFont = 0;
    // If "<" stood inside a copied run, the new pass needs that run again: a fresh start byte and
    // a copy of its marker. The saved paragraph may have been deleted since, hence the null test.
    if (e.insideRun && e.paragraph && e.fontIndex < e.paragraph->Markers().Count()) {
        DocObjText* p = Output();
        const DocMarker m = e.paragraph->Markers()[e.fontIndex];
        WriteByte(0);
        fontIndex = CopyMarker(p->Markers(), p, m, e.paragraph);
        insideRun = 1;
        insideFont = int(e.insideFont);
    }
}

bool Form::Runner::SkipPart() {
    for (;;) {
        // The first "}" ends the part; braces in between are not counted. The search may cross
        // several template paragraphs, and false means that the template ran out.
        if (cursor.SeekAnyOf("}", false) >= 0) {
            cursor.Get();
            return true;
        }
        FinishParagraph();
        ++index;
        position = 0;
        source = nullptr;
        if (!NextTemplateParagraph()) return false;
    }
}

void Form::Runner::CopyRunStart() {
    const uint32_t at = cursor.Tell() - 1;
    uint32_t n = 0;
    // Start bytes 0 and 4 each own one marker, so the number of them before this one is its marker
    // index. In the bytes a, 0, b, 1, 4, 0 the last one has two before it and uses marker 2.
    for (uint32_t i = 0; i < at; ++i) n += bytes[i] == 0 || bytes[i] == 4;
    // Output runs do not nest: an open one is ended before the next starts.
    if (insideRun) {
        WriteByte(1);
        insideRun = insideFont = 0;
    }
    // Without a marker no run is opened, and because insideRun is 0 the matching end byte writes
    // nothing.
    if (n >= source->Markers().Count()) return;
    const DocMarker m = source->Markers()[n];
    DocObjText* p = Output();
    switch (KindOf(m)) {
        case kMarkLink:
        case kMarkContext:
            WriteByte(0);
            CopyMarker(p->Markers(), p, m, source);
            insideRun = 1;
            break;
        case kMarkObject: {
            DocObject* object = source->ObjectAt(source->CountObjectMarkers(n));
            // Byte and marker are written only after the object was copied, otherwise the marker
            // would stand for an object the paragraph lacks. insideRun stays 0, as an embedded
            // object has no closing byte.
            if (object && object->CopyTo(*p, -1)) {
                WriteByte(0);
                AppendMarker(p->Markers(), m);
            }
            break;
        }
        case kMarkFont:
            WriteByte(0);
            fontIndex = CopyMarker(p->Markers(), p, m, source);
            // Go passes insideFont and fontIndex on to ExpandText, so the expansion knows which
            // font run is open; link and context runs leave both alone.
            insideRun = insideFont = 1;
            break;
        default:
            break;
    }
}

void Form::Runner::ReadOptions(uint16_t& options, ShortArray& sort) {
    for (;;) {
        const uint32_t option = FormCommand::Option(cursor);
        if (option == kCmdEdit) {
            options |= kOptionEdit;
        } else if (option == kCmdNoWeight) {
            options |= kOptionNoWeight;
        } else if (option == kCmdToPoint) {
            options |= kOptionToPoint;
        } else if (option == kCmdFill) {
            options |= kOptionFill;
        } else if (option == kCmdSort) {
            const uint32_t field = FormReader::ReadFieldRef(cursor, nullptr);
            // Sort fields keep the order in which they are written; 0 and numbers beyond 16 bits
            // are dropped.
            if (field && field <= 0xFFFF) sort.Append(uint16_t(field));
        } else {
            break;
        }
    }
    if (DataBase* database = doc->Database()) sort.CheckFields(*database);
}

void Form::Runner::List() {
    const uint32_t number = FormReader::ReadFieldRef(cursor, nullptr);
    uint16_t options = 0;
    ShortArray sort;
    ReadOptions(options, sort);
    // The fill option has no effect here or in ListScript; only ListAuto passes it on.
    options &= ~kOptionFill;
    // The list is an object of its own, so the paragraph ends here, even if the checks below then
    // insert no list.
    FinishParagraph();
    const DefNumField* definition =
        attributes && number && number <= 0xFFFF ? attributes->FindByNumber(uint16_t(number)) : nullptr;
    if (!definition) return;
    std::unique_ptr<DocObjList> list = MakeOutputList(out);
    list->SetQuery(definition->linkedArea, uint16_t(number), kListOfLinks);
    list->SetOptions(options);
    list->SetSortFields(sort);
    DocArray set;
    for (TavrixField* f = doc->FindField(kLinkFieldType, uint16_t(number));
         f && f->TypeCode() == kLinkFieldType && f->FieldNumber() == number; f = doc->NextField(f))
        set.Insert(f->GetValue());
    if (definition->type == kArrayFieldType)
        if (auto* array = dynamic_cast<ArrayField*>(doc->FindField(kArrayFieldType, uint16_t(number)))) {
            set.Union(array->Documents());
            // The list gets its own copy of the weights, independent of the document's field.
            if (array->Weights()) list->SetWeights(new TermWeights(*array->Weights()));
        }
    DataBase* database = doc->Database();
    const bool any = database && set.Count() > 0 && database->HasAnyDocumentOf(set);
    // A list whose documents are all missing from the database is left out, except in edit mode,
    // where the empty list is inserted.
    if (!any && !(flags & kFormEdit)) return;
    list->Documents() = set;
    out.InsertObject(list.get(), -1);
    list.release();
    // Tells the enclosing level that it has content, so ">" does not roll the list back.
    levelResult = 1;
}

void Form::Runner::ListAuto() {
    const uint32_t area = FormReader::ReadFieldRef(cursor, nullptr);
    uint32_t attribute = 0;
    {
        // Looks ahead past the blanks and returns, so that an option following the area is not
        // taken for the attribute. In "5 6" the 6 is read as attribute; in "5" followed by an
        // option word the attribute stays 0.
        const uint32_t at = cursor.Tell();
        FormReader::SkipBlanks(cursor);
        // The attribute is a reference like the area's: "%6(name)" or "6".
        const bool reference =
            !cursor.AtEnd() && ((cursor.Peek() >= '0' && cursor.Peek() <= '9') || cursor.Peek() == '%');
        cursor.Seek(at);
        if (reference && at < cursor.Size() && cursor.Peek() == ' ')
            attribute = FormReader::ReadFieldRef(cursor, nullptr);
    }
    uint16_t options = 0;
    ShortArray sort;
    // Set before ReadOptions, so the area is in place when the sort fields are checked there.
    sort.area = uint16_t(area);
    ReadOptions(options, sort);
    FinishParagraph();
    DataBase* database = doc->Database();
    if (!database || area > 0xFFFF || attribute > 0xFFFF) return;
    DefFields* fields = database->Structure()->FindByNumber(uint16_t(area));
    // Attribute 0 is valid and lists the whole area; any other number must be defined in that
    // area.
    if (!fields || (attribute && !fields->FindByNumber(uint16_t(attribute)))) return;
    std::unique_ptr<DocObjList> list = MakeOutputList(out);
    list->SetQuery(uint16_t(area), uint16_t(attribute), attribute ? kListByAttribute : kListOfArea);
    list->SetOptions(options);
    list->SetSortFields(sort);
    list->SetLinkTarget(doc->Number());
    list->SetSecondTarget(uint32_t(form.ResultNumber()));
    // Outside edit mode the list is asked whether it would be empty, and an empty one is not
    // inserted.
    if (!(flags & kFormEdit) && list->IsEmpty(database)) return;
    out.InsertObject(list.get(), -1);
    list.release();
    levelResult = 1;
}

void Form::Runner::ListScript() {
    const std::string name = FormReader::ReadToken(cursor);
    uint16_t options = 0;
    ShortArray sort;
    ReadOptions(options, sort);
    options &= ~kOptionFill;
    FinishParagraph();
    FormProgram* program = form.Program();
    if (!program) return;
    FormScriptValue result;
    try {
        if (!program->CallListFunction(name.c_str(), result)) return;
    } catch (const FormScriptError& error) {
        // A script error goes to the callback, if there is one, and the form continues without
        // this list.
        if (callback) callback(error, form.FormTextField(kFormScript), error.executor, form.DocumentValue(), data);
        return;
    }
    // Unlike List, an empty result gives no list even in edit mode.
    if (!result.isList || result.documents.Count() == 0) return;
    std::unique_ptr<DocObjList> list = MakeOutputList(out);
    list->SetOptions(options);
    list->SetSortFields(sort);
    list->Documents() = result.documents;
    out.InsertObject(list.get(), -1);
    list.release();
    levelResult = 1;
}

void Form::Runner::Group() {
    if (!cursor.AtEnd()) cursor.Get();
    // In a repeated pass the set already exists. Clearing kProduced makes the flag tell, at ">",
    // whether this pass gave a value.
    if (restart) {
        if (group) group->state &= ~GroupSet::kProduced;
        return;
    }
    // Outside a level, or where the level already has a set, the command is ignored. Otherwise the
    // enclosing set, possibly null, is parked in the stack entry until the group ends.
    if (stack.AttachSet(group)) return;
    group = new GroupSet;
    formPos e = stack.entries.back();
    // What the level wrote before the command is dropped in the first pass. Later passes return
    // above and keep it, so such text appears only between the passes.
    RollBack(e);
}

int Form::Runner::Go() {
    bool loaded = false;
    for (;;) {
        if (!loaded) {
            if (!NextTemplateParagraph()) break;
            loaded = true;
        }
        if (cursor.AtEnd()) {
            // At the end of a template paragraph an empty output paragraph is removed; unlike in
            // FinishParagraph, a trailing LF stays. The level stack is untouched, so a level may
            // span several template paragraphs.
            if (paragraph && !paragraph->Text().Length()) DeleteParagraph(paragraph);
            paragraph = nullptr;
            insideRun = insideFont = 0;
            loaded = false;
            source = nullptr;
            ++index;
            position = 0;
            continue;
        }
        DocObjText* p = Output();
        ParagraphOutput output(*p);
        int nameShown = 0;
        uint32_t textField = 0;
        Expansion x;
        x.out = &output;
        // Only these two flags reach the expansion; the part bits 1 and 2 are handled here.
        x.flags = flags & (kFormIncludeHidden | kFormEdit);
        x.attributes = attributes;
        x.markers = &p->Markers();
        x.group = group;
        x.nameShown = &nameShown;
        x.insideRun = &insideFont;
        x.openRun = &fontIndex;
        x.textFieldAnswer = &textField;
        x.paragraph = p;
        const uint32_t code = form.ExpandText(cursor, x);
        name |= nameShown;
        levelResult |= code & kExpandWrote;
        const uint32_t what = code & ~kExpandWrote;
        if (what == kExpandTextField) {
            // Text after the insert goes on in this paragraph when it stays.
            p->DropTrailingNewline();
            if (!p->Text().Length()) DeleteParagraph(p);
            auto* field = dynamic_cast<DocTextField*>(doc->FindField(kTextFieldType, uint16_t(textField)));
            // A field inserted into itself would copy forever.
            if (field && field != out.TextField()) {
                const uint32_t n = field->Count();
                for (uint32_t i = 0; i < n; ++i) field->ObjectAt(i)->CopyTo(out, -1);
                if (n) levelResult = 1;
            }
        } else if (what == kExpandLess) {
            formPos e{};
            // With no output yet this is -1, from which RollBack concludes that everything after
            // it can go.
            e.lastObject = int32_t(out.Count()) - 1;
            e.last = out.Count() ? out.ObjectAt(out.Count() - 1) : nullptr;
            e.paragraph = paragraph;
            e.outPosition = paragraph ? paragraph->Text().Length() : 0;
            e.templateParagraph = index;
            e.templatePosition = cursor.Tell();
            e.levelResult = levelResult;
            e.restart = restart;
            e.markerCount = paragraph ? paragraph->Markers().Count() : 0;
            e.insideRun = uint32_t(insideRun);
            e.insideFont = uint32_t(insideFont);
            e.fontIndex = fontIndex;
            stack.entries.push_back(e);
            // The enclosing values were saved above; a new level starts without a result and
            // outside any repetition, so a group nested in a repeated pass begins afresh.
            levelResult = 0;
            restart = 0;
        } else if (what == kExpandGreater) {
            // A ">" without a "<" ends the run, leaving position just behind the point reached.
            if (stack.entries.empty()) break;
            formPos e = stack.entries.back();
            stack.entries.pop_back();
            if (e.slot) {
                // Another pass only while a field of the set gave a value in
                // this one, so a group fed by other inserts ends.
                if (group && !group->Finished() && levelResult && (group->state & GroupSet::kProduced)) {
                    // The entry goes back with its slot and parked set, since the level is still
                    // open.
                    stack.entries.push_back(e);
                    // The level began in an earlier template paragraph, so that one is loaded
                    // again and the output continues in a new paragraph.
                    if (e.templateParagraph != index) {
                        auto* back = dynamic_cast<DocObjText*>(templates.ObjectAt(e.templateParagraph));
                        if (!back) ThrowError(kErrInternal, int32_t(e.templateParagraph));
                        FinishParagraph();
                        index = e.templateParagraph;
                        Load(back, e.templatePosition);
                    } else {
                        cursor.Seek(e.templatePosition);
                    }
                    Restore(e);
                    // Makes Group go on with the present set instead of starting another.
                    restart = 1;
                    continue;
                }
                // The group is finished: its set is freed and the parked enclosing one becomes
                // current again. The entry is already popped, so the set has one owner.
                delete group;
                group = e.set;
            }
            restart = e.restart;
            // A level without a result leaves no trace and the outer result returns. With a
            // result, levelResult stays set and so counts for the enclosing level too.
            if (!levelResult) {
                RollBack(e);
                levelResult = e.levelResult;
            }
        } else if (what == kExpandOpen) {
            // A plain opening sign asks for flag 2, one followed by "[" for flag 1. Without that
            // flag the part is skipped.
            uint32_t bit = 2;
            if (!cursor.AtEnd() && cursor.Peek() == '[') {
                cursor.Get();
                bit = 1;
            }
            if (flags & bit) {
                blocks |= bit;
            } else if (!SkipPart()) {
                loaded = false;
                break;
            }
        } else if (what == kExpandClose) {
            // An open part 1 is closed before part 2: blocks goes from 3 to 2 and then to 0.
            blocks &= (blocks & 1) ? ~1u : ~2u;
        } else if (what == kExpandRunStart) {
            CopyRunStart();
        } else if (what == kExpandRunEnd) {
            if (insideRun) {
                WriteByte(1);
                insideRun = insideFont = 0;
            }
        } else if (what == kExpandCommand) {
            const uint32_t at = cursor.Tell();
            const uint32_t command = FormCommand::Lookup(cursor);
            if (command == kCmdList) {
                List();
            } else if (command == kCmdListAuto) {
                ListAuto();
            } else if (command == kCmdListScript) {
                ListScript();
            } else if (command == kCmdGroup) {
                Group();
            } else {
                // An unknown command stops the run. The cursor returns to the start of its name,
                // and position reports that place to the caller.
                cursor.Seek(at);
                break;
            }
        }
    }
    FinishParagraph();
    // If the template was used up, position is 0 and index equals limit or lies beyond it;
    // otherwise both show where the run stopped.
    position = loaded ? cursor.Tell() : 0;
    // Generated output is not an edit, so it is marked unmodified.
    out.SetModified(0);
    return name;
}

int Form::Run(DocObjOwner& out, DocObjOwner& templates, uint32_t& paragraph, uint32_t& position, uint32_t limit,
              uint32_t& blocks, uint32_t flags, FormErrorCallback callback, void* data) {
    // paragraph is the index of the first template object and limit the index after the last. The
    // Runner lives on the stack, so its group sets are freed even when Go throws.
    Runner runner(*this, out, templates, paragraph, position, limit, blocks, flags, callback, data);
    return runner.Go();
}

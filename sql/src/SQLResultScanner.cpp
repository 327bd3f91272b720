// SQLResultScanner: the rows of a result, its table's documents in ascending number read ahead into row objects,
// with column expressions evaluated per row.
#include "sql/SQLResultScanner.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "core/DocArray.h"
#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/btree/BTree.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/Fields.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/StringField.h"
#include "docmodel/DocTextField.h"
#include "core/CnvStream.h"
#include "scriptlib/DocVal.h"
#include "SQLErrors.h"
#include "viewer/ViewerHooks.h"

namespace {

constexpr uint32_t kAsciiWidth = 68;  // columns of ASCII(text)
constexpr uint16_t kAsciiTable = 0;   // code table of ASCII(text)

// Rows read under one lock: the lock and the look-up of the main key's root
// cost more than a short read of a row.
constexpr uint32_t kReadAhead = 64;
// Short rows kept for later are their records' leading bytes only: more of
// them share one lock. A walk that takes every row of a batch while fresh
// reads twice as many in the next, up to the most: the lock and the look at
// the main key's root cost as much as many rows.
constexpr uint32_t kShortReadAhead = 256;
constexpr uint32_t kMostShortReadAhead = 4096;
// How long rows read ahead stay good for the position reaching them.
constexpr std::chrono::milliseconds kAheadAge(20);
// Rows taken between two looks at the clock.
constexpr uint32_t kAgeStride = 16;

// A column value holds at most 255 bytes and ends at the first zero, as the
// field's text does: the length of the value of a text stored with length
// bytes.
// Values are mostly short words: a loop here costs less than a call.
uint32_t ColumnValueLength(const char* stored, uint32_t length) {
    const uint32_t most = std::min<uint32_t>(length, 255);
    uint32_t n = 0;
    while (n < most && stored[n]) ++n;
    return n;
}

}  // namespace

// ---- SQLColumnExpressionExecuter

void SQLColumnExpressionExecuter::Evaluate(const CompiledOperation& op) {
    if (op.code == kOpParameter) RaiseSQLInternal(op.code);
    if (op.code != kOpColumn) {
        SQLExecuter::Evaluate(op);
        return;
    }
    if (!query || uint32_t(op.a1) >= query->Columns().Count()) RaiseSQLInternal(op.code);
    const uint16_t attribute = query->Columns()[uint32_t(op.a1)].attribute;
    if (columns && columns->Active()) {
        PushColumn(*columns, attribute);
        return;
    }
    if (attribute == kOidAttribute) {
        stack.Push(StackResult::Number(double(row.Number())));
        return;
    }
    TavrixField* field = row.FieldOfAttribute(attribute);
    if (!field) {
        stack.Push(StackResult());
        return;
    }
    switch (field->TypeCode()) {
    case kDateFieldType: stack.Push(StackResult::Date(field->GetValue())); return;
    case kStringFieldType:
    case kNumberFieldType: {
        // The field's own text, unless longer than a column value may be:
        // the row stays as it is until the item's value has been taken.
        // The plain types are told by their type record, without a search
        // of the class tree.
        const std::type_info& type = typeid(*field);
        const auto* string = type == typeid(StringField) || type == typeid(NumberField)
                                 ? static_cast<const StringField*>(field)
                                 : dynamic_cast<const StringField*>(field);
        const char* own = string && string->Text() ? string->Text() : "";
        if (string && strnlen(own, 256) < 256) {
            stack.Push(StackResult::String(own, false));
            return;
        }
        char text[256] = {};
        field->GetText(text, sizeof text);
        text[255] = 0;
        stack.Push(StackResult::String(text, true));
        return;
    }
    case kLinkFieldType: stack.Push(StackResult::Number(double(field->GetValue()))); return;
    default: stack.Push(StackResult::Field(field)); return;
    }
}

// As above, from a row read without its document: the same values.
void SQLColumnExpressionExecuter::PushColumn(const ShortColumns& columns, uint16_t attribute) {
    if (attribute == kOidAttribute) {
        stack.Push(StackResult::Number(double(columns.Number())));
        return;
    }
    const int32_t k = columns.IndexOf(attribute);
    if (k < 0) RaiseSQLInternal(kOpColumn);
    const ShortColumns::Value& value = columns.ValueAt(uint32_t(k));
    switch (value.type) {
    case kDateFieldType: stack.Push(StackResult::Date(value.number)); return;
    case kLinkFieldType: stack.Push(StackResult::Number(double(value.number))); return;
    case kStringFieldType:
    case kNumberFieldType: {
        // The stored bytes end with no zero: the value is pushed as a copy.
        char text[256];
        const uint32_t length = ColumnValueLength(columns.Text(value), value.length);
        memcpy(text, columns.Text(value), length);
        text[length] = 0;
        stack.Push(StackResult::String(text, true));
        return;
    }
    default: stack.Push(StackResult()); return;
    }
}

void SQLColumnExpressionExecuter::CallFunction(int32_t function, int32_t /*count*/) {
    if (function != 1 && function != 2) RaiseSQLInternal(kOpFunction);
    StackResult operand = stack.Pop();
    auto* text = operand.kind == StackResult::kField ? dynamic_cast<DocTextField*>(operand.field) : nullptr;
    if (!text) throw SQLSyntaxError(17, 0);
    auto made = std::make_unique<VirtualText>();
    if (function == 1) {
        CnvStream out(*made, kAsciiTable);
        for (uint32_t i = 0; i < text->Count(); ++i)
            text->ObjectAt(i)->SaveAsText(out, 0, 0xFFFFFFFF, kAsciiWidth, nullptr);
    } else {
        ScreenDocRtfWriter writer = CurrentScreenDocRtfWriter();
        if (!writer) RaiseSQLInternal(kOpFunction);
        writer(*text, *made, nullptr, database, nullptr, 1, nullptr);
    }
    made->Seek(0);
    stack.Push(StackResult::Text(made.release()));
}

// ---- SQLResultScanner

SQLResultScanner::SQLResultScanner(std::unique_ptr<SQLResult> taken) : result(std::move(taken)), row(new DocVal()) {
    // The documents stay as found while the result is held.
    const DocArray* documents = (*result)[0].documents.get();
    rowCount = documents ? uint32_t(documents->Count()) : 0;
    if (!result->List()) result->SetList(MakeDefaultSelectList(result->Database(), (*result)[0].area));
    DefAreas* structure = result->Database() ? result->Database()->Structure() : nullptr;
    DefFields* fields = structure ? structure->FindByNumber((*result)[0].area) : nullptr;
    const SelectList& list = *result->List();
    std::vector<uint16_t> wanted;
    bool every = false;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const SQLQuery* item = list[i].expression.get();
        if (!item) {
            every = true;
            continue;
        }
        if (NeedsFullRead(*item, fields)) readMode = 0;
        for (uint32_t c = 0; c < item->Columns().Count(); ++c) wanted.push_back(item->Columns()[c].attribute);
    }
    // A row read over the last one brings only the fields the items read;
    // rows whose bytes are kept give those straight from the bytes.
    if (!every && !wanted.empty()) {
        columnsOn = readMode == 1;
        columns.Want(wanted);
        rowFields.Want(std::move(wanted));
    }
    // The first rows, read while the documents were found.
    if (readMode == 1 && !result->ahead.rows.empty()) {
        std::swap(ahead, result->ahead);
        aheadFirst = 0;
        aheadRead = result->aheadRead;
        aheadStamp = std::move(result->aheadStamp);
        FindKeys();
    }
}

SQLResultScanner::~SQLResultScanner() { row->Release(); }

void SQLResultScanner::Load() {
    columns.Clear();
    // A row read ahead needs no look-up of its number.
    if (position >= 0 && TakeAhead(uint32_t(position))) return;
    const DocArray* documents = (*result)[0].documents.get();
    const uint32_t number = documents && position >= 0 ? documents->GetAt(uint32_t(position)) : 0;
    if (number && result->Database()) {
        ReadAhead(uint32_t(position));
        if (TakeAhead(uint32_t(position))) return;
    }
    // The row on its own: a failed read raises its error here.
    row->Load(number, result->Database(), readMode == 1);
}

bool SQLResultScanner::TakeAhead(uint32_t at) {
    if (at < aheadFirst || at - aheadFirst >= ahead.rows.size() || ahead.rows[at - aheadFirst].taken) return false;
    // The clock costs more than the rest of a kept row: it is read on
    // the batch's first row and every kAgeStride rows after.
    const bool timed = (at - aheadFirst) % kAgeStride == 0;
    if ((timed && std::chrono::steady_clock::now() - aheadRead > kAheadAge) || ChangedSinceAhead()) {
        ahead.rows.clear();
        return false;
    }
    if (columnsOn && columns.Read(result->Database(), ahead, at - aheadFirst)) return true;
    // The row's document is read over while nothing else holds it: its
    // field objects serve the next row.
    Doc* current = row->Owns() && row->Holder()->references == 1 ? row->Document() : nullptr;
    if (current && current->ReadMode() == 1 && current->ReadShortRow(ahead, at - aheadFirst, rowFields)) return true;
    std::unique_ptr<Doc> taken = Doc::TakeShortRow(result->Database(), ahead, at - aheadFirst);
    if (!taken) return false;
    row->Adopt(std::move(taken));
    return true;
}

void SQLResultScanner::ReadAhead(uint32_t from) {
    // Every row of the last batch taken, and this one follows it.
    const bool followed = !ahead.rows.empty() && from == aheadFirst + ahead.rows.size() && ahead.rows.back().taken;
    aheadSize = followed ? std::clamp(aheadSize * 2, kShortReadAhead, kMostShortReadAhead) : kShortReadAhead;
    ahead.rows.clear();
    aheadFirst = from;
    DataBase* database = result->Database();
    const DocArray& documents = *(*result)[0].documents;
    const uint32_t end = std::min(RowCount(), from + (readMode == 1 ? aheadSize : kReadAhead));
    try {
        if (readMode == 1) {
            aheadNumbers.resize(end - from);
            for (uint32_t i = from; i < end; ++i) aheadNumbers[i - from] = documents.GetAt(i);
            Doc::ReadShortBatch(database, aheadNumbers.data(), end - from, ahead);
        } else {
            DataBaseReadLock lock(*database);
            for (uint32_t i = from; i < end; ++i) {
                auto doc = std::make_unique<Doc>(database);
                doc->Read(documents.GetAt(i));
                ahead.rows.emplace_back().doc = std::move(doc);
            }
        }
    } catch (const Error&) {
        // The row that failed is read again on its own when reached.
    }
    aheadRead = std::chrono::steady_clock::now();
    ChangeStamp(aheadStamp);
    FindKeys();
}

void SQLResultScanner::ChangeStamp(std::vector<uint16_t>& stamp) { MainKeyChangeStamp(result->Database(), stamp); }

void SQLResultScanner::FindKeys() {
    DataBase* database = result->Database();
    aheadKeys.clear();
    for (uint32_t i = 0; i < database->VolumeCount(); ++i) {
        const MainKeyIndex* key = database->GetVolume(i)->GetMainKey();
        aheadKeys.push_back({key, dynamic_cast<const BTree*>(key)});
    }
}

bool SQLResultScanner::ChangedSinceAhead() const {
    DataBase* database = result->Database();
    if (database->VolumeCount() != aheadStamp.size() || aheadKeys.size() != aheadStamp.size()) return true;
    for (uint32_t i = 0; i < database->VolumeCount(); ++i) {
        // Another key object than the one found is a change in itself.
        if (database->GetVolume(i)->GetMainKey() != aheadKeys[i].key) return true;
        if ((aheadKeys[i].tree ? aheadKeys[i].tree->ChangeCount() : 0) != aheadStamp[i]) return true;
    }
    return false;
}

bool SQLResultScanner::Next() {
    const int32_t n = int32_t(RowCount());
    if (position < n) {
        ++position;
        Load();
    }
    return position < n;
}

bool SQLResultScanner::Prev() {
    if (position >= 0) {
        --position;
        Load();
    }
    return position >= 0;
}

void SQLResultScanner::AfterLast() { position = int32_t(RowCount()); }
void SQLResultScanner::BeforeFirst() { position = -1; }
bool SQLResultScanner::IsAfterLast() const { return position >= int32_t(RowCount()); }
bool SQLResultScanner::IsBeforeFirst() const { return position < 0; }

int32_t SQLResultScanner::FindItem(const char* name) const {
    const SelectList& list = *result->List();
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list[i].name && name && strcmp(list[i].name.get(), name) == 0) return int32_t(i);
    return -1;
}

StackResult SQLResultScanner::Evaluate(uint32_t item) {
    if (items.size() <= item) items.resize(item + 1);
    std::unique_ptr<SQLColumnExpressionExecuter>& executer = items[item];
    if (!executer)
        executer = std::make_unique<SQLColumnExpressionExecuter>(
            result->Database(), (*result->List())[item].expression.get(), &noParameters, *row, &columns);
    executer->Run();
    StackResult value = executer->Operands().Pop();
    // What else the item left is not wanted; its stack keeps its room.
    executer->Operands().Clear();
    return value;
}

int SQLResultScanner::GetColumnText(uint32_t item, KString& out) {
    if (item >= result->List()->Count()) return 0;
    if (columns.Active() && ColumnText(item, out)) return 1;
    StackResult value = Evaluate(item);
    switch (value.kind) {
    case StackResult::kNull: out.Assign("NULL"); break;
    case StackResult::kString: out.Assign(value.text); break;
    case StackResult::kNumber: out.SetDouble(value.number); break;
    default: RaiseSQLInternal(value.kind);
    }
    return 1;
}

int32_t SQLResultScanner::PlainColumn(uint32_t item) {
    if (plainColumns.size() <= item) plainColumns.resize(item + 1, kNotKnown);
    int32_t& known = plainColumns[item];
    if (known != kNotKnown) return known;
    known = -1;
    const SQLQuery* expression = (*result->List())[item].expression.get();
    if (!expression || !expression->Count() || (*expression)[0].code != kOpColumn) return known;
    if (expression->Count() > 1 && (*expression)[1].code != kOpStop) return known;
    const uint32_t column = uint32_t((*expression)[0].a1);
    if (column < expression->Columns().Count()) known = expression->Columns()[column].attribute;
    return known;
}

// The text GetColumnText gives through the item's executer, made here for
// an item that only names a column; false for another item or a date
// (which the executer refuses).
bool SQLResultScanner::ColumnText(uint32_t item, KString& out) {
    const int32_t attribute = PlainColumn(item);
    if (attribute < 0) return false;
    if (attribute == kOidAttribute) {
        out.SetDouble(double(columns.Number()));
        return true;
    }
    const int32_t k = columns.IndexOf(uint16_t(attribute));
    if (k < 0) return false;
    const ShortColumns::Value& value = columns.ValueAt(uint32_t(k));
    switch (value.type) {
    case 0: out.Assign("NULL"); return true;
    case kLinkFieldType: out.SetDouble(double(value.number)); return true;
    case kStringFieldType:
    case kNumberFieldType: {
        const char* stored = columns.Text(value);
        out.Assign(stored, ColumnValueLength(stored, value.length));
        return true;
    }
    default: return false;
    }
}

std::unique_ptr<VirtualText> SQLResultScanner::GetColumnStream(uint32_t item) {
    if (item >= result->List()->Count()) return nullptr;
    StackResult value = Evaluate(item);
    switch (value.kind) {
    case StackResult::kNull:
    case StackResult::kField: return std::make_unique<VirtualText>();
    case StackResult::kText: return std::unique_ptr<VirtualText>(value.TakeText());
    default: RaiseSQLInternal(value.kind);
    }
}

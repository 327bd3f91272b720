// The "Document" members that store, delete, check, copy, compile and run
// documents.
#include <cstring>
#include <memory>
#include <vector>

#include "DocValParts.h"
#include "ScriptValues.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/keys/MainKey.h"
#include "database/volume/DataBaseVolume.h"
#include "docmodel/BinField.h"
#include "docmodel/DocTextField.h"
#include "script/Compiler.h"
#include "script/DocumentRunner.h"
#include "script/StreamObj.h"
#include "scriptlib/DataBaseObj.h"
#include "scriptlib/DocVal.h"

namespace {

// Carries out the calls on a script's "Document" object that store, delete, check, compile, run or
// copy the document behind it. Each call reads its arguments through NativeArgs, takes the Doc
// from the DocVal and hands one result back to the executor. Storing and deleting pass the
// executor's lock set on to the database code. Compiling turns a text field into a binary field
// that executing looks up by the same number, so changed text has to be compiled again before a
// run shows the change.
constexpr uint16_t kCodeByKindField = 101;
constexpr uint32_t kUpdateVolume = 0x10;
constexpr uint32_t kNoWriteAccess = 0x200;
// The main key is the tree of attribute 0 among the volume's own trees.
constexpr uint16_t kVolumeTrees = 0xFFFF;
constexpr uint16_t kMainKeyAttribute = 0;

// Removes every field of that key (with kind: only binary fields of it).
void RemoveFields(Doc& document, uint16_t type, uint16_t number, int32_t kind = -1) {
    TavrixField* f = document.FindField(type, number);
    // The walk ends at the first field of another type or number, so it relies on fields of one
    // key standing next to each other in the document.
    while (f && f->TypeCode() == type && f->FieldNumber() == number) {
        // The next field must be fetched before the removal, because f can no longer lead on to it
        // once it has left the document.
        TavrixField* next = document.NextField(f);
        auto* binary = dynamic_cast<BinField*>(f);
        if (kind < 0 || (binary && binary->Kind() == uint16_t(kind))) document.RemoveField(f);
        f = next;
    }
}

// Drops n's main-key entry from the volume that names it, unless that
// volume may not be written.
void DropMainKeyEntry(DataBase& database, uint32_t n) {
    uint32_t block;
    uint16_t number;
    DataBaseVolume* volume = database.FindDocumentEntry(n, block, number, 1);
    // A volume with either flag keeps its entry, and so does a number that no volume names; the
    // caller is not told which case it was.
    if (!volume || (volume->Flags() & (kVolumeReadOnly | kNoWriteAccess))) return;
    BTree* tree = volume->FindIndex(kVolumeTrees, kMainKeyAttribute);
    MainKeyIndex* key = volume->GetMainKey();
    if (!tree || !key) return;
    Locks locks;
    locks.Add(tree);
    locks.LockAll();
    MainKeyIndex::Entry entry{};
    // The entry is looked up after the lock is taken, so the bytes deleted below match what the
    // tree holds at that moment.
    if (!key->FindEntry(n, entry)) return;
    // The tree deletes by the packed form of the entry, so the number alone would not be enough.
    uint8_t packed[MainKey::kEntrySize];
    MainKey::PackEntry(entry, packed);
    tree->Delete(packed);
    // Releasing the write lock writes the tree.
    locks.UnlockAll();
}

// A document bound to one volume for saving and deleting.
class VolDoc : public Doc {
public:
    VolDoc(DataBase* database, DataBaseVolume* volume) : Doc(database), volume(volume) {}
    // Names the volume chosen by the script, which is how DocDelete directs one deletion to one
    // volume.
    DataBaseVolume* VolumeForSave() override { return volume; }

private:
    // Borrowed: nothing here releases it, so the volume has to outlive this object.
    DataBaseVolume* volume;
};

}  // namespace

void DocWrite(DocVal& self, Executor& ex) {
    NativeArgs args(ex);
    self.CheckModifiable();
    Doc& document = self.Need();
    // The presence of an argument counts, not its value: even false clears the document's own
    // number before the store.
    if (args.Count() > 0) document.SetOwnNumberField(0);
    document.Store(RunLockSet(ex));
    // What is stored is no longer a change: a window showing the document
    // asks no save question for it.
    document.ResetModified();
    ReturnBool(ex, true);
}

void DocDelete(DocVal& self, Executor& ex) {
    NativeArgs args(ex);
    const bool keepMark = OptionalBool(args, 0, false);
    Doc& document = self.Need();
    std::vector<DataBaseVolume*> volumes;
    // An explicit undefined counts as not given, so a script can pass the first argument alone or
    // fill the second place with undefined.
    const bool given = args.Count() > 1 && !args.Get(1).IsUndefined();
    if (given) {
        ValObj* obj = args.Get(1).Tag() == kTagObject ? args.Get(1).Object() : nullptr;
        // An array gives one volume for each element, and any other value is taken as a single
        // volume. An empty array still counts as given, so nothing is deleted then.
        auto* array = obj && !obj->AsVars() ? dynamic_cast<ArrObj*>(obj) : nullptr;
        if (array) {
            for (uint32_t i = 0; i < array->Count(); ++i) volumes.push_back(ObjectOf<VolumeObj>(array->At(i)).Volume());
        } else {
            volumes.push_back(ObjectOf<VolumeObj>(args.Get(1)).Volume());
        }
    }
    // The sense is turned round here: a script that asks to keep the mark gets 0, and the default
    // of false gives 1.
    const int removeEntry = keepMark ? 0 : 1;
    if (!given) {
        DeleteDocument(document.Number(), document.Database(), &document, RunLockSet(ex), removeEntry);
    } else {
        const uint32_t number = document.Number();
        for (DataBaseVolume* volume : volumes) {
            // A fresh document is bound for each volume and given the number by hand, since it has
            // read nothing from the database itself.
            VolDoc bound(document.Database(), volume);
            bound.SetOwnNumberField(number);
            DeleteDocument(number, document.Database(), &bound, RunLockSet(ex), removeEntry);
        }
    }
    ReturnBool(ex, true);
}

void DocTestRead(DocVal& self, Executor& ex) {
    NativeArgs args(ex);
    Doc& document = self.Need();
    // Checked before DeleteAll, so a document in the middle of a save keeps its fields.
    if (document.SaveBegun()) ThrowError(kErrDocumentLocked);
    document.DeleteAll();
    const uint32_t n = uint32_t(args.GetInt(0));
    // The result is 0 when the whole document reads, 1 when only its short data does, and -1 when
    // both attempts fail. Only in the last case, and only with a second argument, is the main-key
    // entry dropped.
    int32_t result = -1;
    try {
        document.Read(n);
        result = 0;
    } catch (const Error&) {
        try {
            document.ReadShortData(n, 0);
            result = 1;
        } catch (const Error&) {
            // Only the result tells of failures, the repair's too.
            if (args.Count() > 1 && document.Database()) try {
                    DropMainKeyEntry(*document.Database(), n);
                } catch (const Error&) {
                    // Only the result tells of failures, the repair's too.
                }
        }
    }
    ReturnInt(ex, result);
}

void DocCompile(DocVal& self, Executor& ex) {
    NativeArgs args(ex);
    self.CheckModifiable();
    Doc& document = self.Need();
    const uint16_t n = uint16_t(args.GetInt(0));
    auto* text = dynamic_cast<DocTextField*>(document.FindField(kTextFieldType, n));
    if (!text) {
        ReturnBool(ex, false);
        return;
    }
    // The text is copied out before any field is removed, and the copy is rewound because writing
    // leaves its position at the end.
    VirtualText source;
    text->SaveChildren(source);
    source.Seek(0);
    // Earlier code for n can be held in two ways, as binary fields numbered n or as fields
    // numbered 101 whose kind is n. Both go before compiling, so after a failed compile the
    // document holds no code for n.
    RemoveFields(document, kBinFieldType, n);
    RemoveFields(document, kBinFieldType, kCodeByKindField, n);
    auto field = std::make_unique<BinField>(n, n);
    bool compiled;
    {
        // The compiler writes straight into the new field's bytes, and the inner block ends its
        // life before the field is handed over.
        ScriptCompiler compiler(source, field->Bytes());
        compiled = compiler.CompileUnit();
    }
    if (compiled) {
        field->SetModified(1);
        // Ownership is given up only after AddField returns, so an exception from it still frees
        // the field.
        document.AddField(field.get());
        field.release();
    }
    ReturnBool(ex, compiled);
}

void DocExecute(DocVal& self, Executor& ex) {
    NativeArgs args(ex);
    self.EnsureComplete();
    Doc& document = self.Need();
    const uint16_t n = uint16_t(args.GetInt(0));
    // The document itself is "this" unless a second argument names another object; a second
    // argument that is no object is an error.
    ValObj* thisObj = &self;
    if (args.Count() > 1) {
        thisObj = args.Get(1).Tag() == kTagObject ? args.Get(1).Object() : nullptr;
        if (!thisObj) ThrowError(kErrCannotCast);
    }
    // With no compiled code under n nothing runs, and the script gets the untouched result value
    // rather than an error.
    BinField* code = FindCodeField(document, n);
    Val result;
    if (code) {
        VirtualText& bytes = code->Bytes();
        bytes.Seek(0);
        // The code joins the running program as a unit of its own, and the call below starts at
        // offset 0 of that unit.
        const uint16_t unit = ex.Program().AddSourceUnit(bytes, document.Number(), document.Database(), n);
        Val keep;  // the this-object lives through the call
        keep.SetObject(thisObj);
        // The call runs on the executor that is already in the middle of the calling script, so
        // its place there is saved and put back afterwards.
        const CodePos saved = ex.GetPosition();
        ex.CallFunction(Val::Undefined(), CodePos{0, unit}, thisObj, result, NewLocals::kYes);
        ex.RestorePosition(saved);
    }
    ReturnValue(ex, result);
}

void DocSaveTo(DocVal& self, Executor& ex) {
    NativeArgs args(ex);
    auto& stream = ObjectOf<StreamObj>(args.Get(0));
    self.EnsureComplete();
    Doc& document = self.Need();
    ObjStream output(&stream, ex);
    const uint32_t number = document.Number();
    // The number goes ahead of the document, lowest byte first whatever the machine's byte order:
    // 0x01020304 is written as 04 03 02 01.
    const uint8_t bytes[4] = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16), uint8_t(number >> 24)};
    output.Write(bytes, sizeof bytes);
    document.Write(output, nullptr);
    ReturnBool(ex, true);
}

bool DocInOperUpd(Doc& document) {
    DataBase* database = document.Database();
    // A document without a database is in no volume at all, so the answer is true.
    if (!database) return true;
    for (uint32_t i = 0; i < database->VolumeCount(); ++i) {
        if (database->GetVolume(i)->Flags() & kUpdateVolume) continue;
        // One volume that is not an update volume and holds the document settles the answer, so
        // the search stops there.
        if (database->IsDocumentInVolume(document.Number(), database->VolumeNumberAt(i))) return false;
    }
    return true;
}

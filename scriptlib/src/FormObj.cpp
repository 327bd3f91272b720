// Form documents driven by scripts: "FormDoc" (FormObj) over a "Document" and "HashFormDoc", kept between runs
// under a name in HashFormCache.
#include "scriptlib/FormObj.h"

#include <string>
#include <vector>

#include "FormCacheStamps.h"
#include "FormHost.h"
#include "ScriptValues.h"
#include "core/DateTime.h"
#include "core/VirtualText.h"
#include "database/app/DataBaseHooks.h"
#include "database/documents/DocCaches.h"
#include "docmodel/DocObjText.h"
#include "docmodel/Form.h"
#include "docmodel/RtfHooks.h"
#include "script/StreamObj.h"
#include "scriptlib/DocVal.h"
#include "scriptlib/TextPrint.h"

namespace {

// Wraps a Form in script objects. A constructor call reads its arguments and makes a FormObj, or a
// HashFormObj that a small cache keeps and later finds by integer key. The form is generated late:
// reading "holder" or calling "toRTF" runs Generate, and from then on names of the form's program
// can be reached as members of the object too. Ids of zero and up belong to the program's
// variables, negative ones to the members declared here. Holder and entry objects count a
// reference on their FormObj, so the form stays alive while they do.
constexpr int32_t FormId(uint32_t n) { return int32_t(0xF0000000u | n); }
// The values are 1-based positions in kFormNames, so both lists must change together. An id is
// FormId(position + OwnBase()): with a base of 1, "holder" (2) becomes 0xF0000003.
enum : uint32_t { kDocName = 1, kHolder, kInfo, kDoc, kFormNumber, kToRtf, kFormMemberCount = kToRtf };
// The same number as "docName" on an object whose OwnBase() is 0, which is why HashFormObj tests
// for it before handing an id on to FormObj.
constexpr int32_t kIdHashKey = FormId(1);

const char kFormNames[] = "docName\0holder\0info\0doc\0formND\0toRTF\0";
const char kInfoNames[] = "type\0attr\0isEmpty\0name\0isName\0fullText\0fullTextAuto\0";
enum : int32_t { kIdType = 1, kIdAttr, kIdIsEmpty, kIdName, kIdIsName, kIdFullText, kIdFullTextAuto };

// The private copy of a form document: written to a paged text and read
// back into a new document of the same database, keeping its number.
SharedDoc* CopyFormDocument(DocVal& given) {
    given.EnsureComplete();
    Doc& source = given.Need();
    VirtualText text;
    source.Write(text, nullptr);
    text.Seek(0);
    // The unique_ptr frees the new document if reading into it throws; release() hands it to the
    // SharedDoc once it is whole.
    auto copy = std::make_unique<Doc>(source.Database());
    copy->ReadAndAttach(text, ReadScope::kAllFields);
    copy->SetOwnNumberField(source.Number());
    return new SharedDoc(copy.release());
}

// What "FormDoc" and "HashFormDoc" are made with.
struct FormArgs {
    DocVal* document = nullptr;
    Vars* variables = nullptr;
    SharedDoc* copy = nullptr;  // one reference, or null
    // Runs on success and on a throw alike, so the constructors below never release the copy
    // themselves. A Form that keeps the copy needs a reference of its own.
    ~FormArgs() {
        if (copy) copy->Release();
    }
};

// Errors: 7002 for arguments of the wrong class.
void ReadFormArgs(const NativeArgs& args, FormArgs& out) {
    out.document = &ObjectOf<DocVal>(args.Get(0));
    out.document->Need();  // a form needs a document to show
    if (args.Count() > 1 && !args.Get(1).IsUndefined()) {
        const Val& v = args.Get(1);
        out.variables = v.Tag() == kTagObject ? v.Object()->AsVars() : nullptr;
        if (!out.variables) ThrowError(kErrCannotCast);
    }
    // Made last, so a wrong class in the earlier arguments costs no copy. An undefined second
    // argument is skipped, which lets a script give a form document without variables.
    if (args.Count() > 2 && !args.Get(2).IsUndefined()) out.copy = CopyFormDocument(ObjectOf<DocVal>(args.Get(2)));
}

void ConstructFormDoc(Executor& ex) {
    NativeArgs args(ex);
    FormArgs made;
    ReadFormArgs(args, made);
    args.SetInstance(new FormObj(*made.document, made.variables, made.copy, ex.Context()));
}

// ---- the cache of "HashFormDoc" objects

class HashFormCache {
public:
    static constexpr uint32_t kEntries = 50;

    ~HashFormCache() = default;

    // Objects that scripts still hold live on; just the cache's references go. The key counter is
    // not reset, so new keys continue after the old ones.
    void Clear() {
        for (Entry& e : entries) Free(e);
    }

    // The object of key (one more reference), or null.
    HashFormObj* Find(uint32_t key) {
        Entry* found = nullptr;
        for (Entry& e : entries)
            if (e.key && e.key == key) found = &e;
        if (!found) return nullptr;
        // When the stored document has changed since, the entry is freed and its key counts as
        // unknown from then on.
        if (!Unchanged(*found->object)) {
            Free(*found);
            return nullptr;
        }
        // The entry with the largest stamp keeps it, so repeated finds use up no numbers. With
        // stamps 5, 8 and 9, finding 5 makes it 10, while finding 9 changes nothing.
        if (found->stamp != Largest()) found->stamp = NextStamp();
        found->object->AddRef();
        return found->object;
    }

    // Enters a new object; answers it with one reference for the caller.
    HashFormObj* Add(DocVal& document, Vars* variables, SharedDoc* copy, const RunContext& context) {
        Entry* slot = nullptr;
        for (Entry& e : entries)
            if (!e.key) {
                slot = &e;
                break;
            }
        // With no free slot, the entry with the smallest stamp gives up its place.
        if (!slot) {
            slot = &entries[0];
            for (Entry& e : entries)
                if (e.stamp < slot->stamp) slot = &e;
        }
        // Made before the old entry is freed, so a constructor that throws leaves the entries as
        // they were. The first reference stays with the entry; the AddRef below is the caller's.
        auto* object = new HashFormObj(NextKey(), document, variables, copy, context);
        Free(*slot);
        slot->stamp = NextStamp();
        slot->key = object->Key();
        slot->object = object;
        object->AddRef();
        return object;
    }

    // Just looks: the stamp is not renewed and the document is not checked. 0 means the key is not
    // in the cache.
    uint32_t StampOf(uint32_t key) const {
        for (const Entry& e : entries)
            if (e.key && e.key == key) return e.stamp;
        return 0;
    }

    uint32_t FirstKey() const { return firstKey; }

    void SetLargest(uint32_t stamp) {
        Entry* largest = nullptr;
        for (Entry& e : entries)
            if (e.key && (!largest || e.stamp > largest->stamp)) largest = &e;
        if (largest) largest->stamp = stamp;
    }

private:
    struct Entry {
        uint32_t key = 0;
        uint32_t stamp = 0;
        HashFormObj* object = nullptr;  // counted
    };

    // The entry is emptied before Release, because that may destroy the object: code reaching the
    // cache from there finds a free slot, not a dying object.
    static void Free(Entry& e) {
        HashFormObj* object = e.object;
        e = Entry();
        if (object) object->Release();
    }

    // A stored document must still be the one in the database.
    static bool Unchanged(HashFormObj& object) {
        Doc* doc = object.Document().Document();
        // A document without a number or a database has no stored record to compare with, so it
        // passes as unchanged.
        if (!doc || !doc->Number() || !doc->Database()) return true;
        return doc->Database()->IsDocumentUnchanged(doc->Number(), doc->RecordCrc());
    }

    // 0 for an empty cache, which makes the first stamp given out 1.
    uint32_t Largest() const {
        uint32_t largest = 0;
        for (const Entry& e : entries)
            if (e.key && e.stamp > largest) largest = e.stamp;
        return largest;
    }

    // The largest stamp plus 1, the stamps lowered first when the largest
    // is at the top.
    uint32_t NextStamp() {
        if (Largest() == 0xFFFFFFFFu) {
            uint32_t smallest = 0xFFFFFFFFu;
            for (const Entry& e : entries)
                if (e.key && e.stamp < smallest) smallest = e.stamp;
            for (Entry& e : entries)
                if (e.key) e.stamp -= smallest - 1;
        }
        return Largest() + 1;
    }

    // The first call starts the counter from the clock, at the seconds modulo 1000: at
    // 1700000123456 ms that is 123, so the first key is 124, which firstKey remembers. 0 is
    // skipped when the counter wraps, because a key of 0 marks a free entry.
    uint32_t NextKey() {
        if (!keysStarted) {
            keysStarted = true;
            DateTime now;
            now.SetNow();
            counter = uint32_t(uint64_t(now.UnixMs() * 0.001) % 1000);
            firstKey = counter + 1;
        }
        if (++counter == 0) counter = 1;
        return counter;
    }

    Entry entries[kEntries];
    uint32_t counter = 0;
    uint32_t firstKey = 0;
    bool keysStarted = false;
};

// The cache itself is never deleted, so no destructor at process exit releases script objects.
HashFormCache& Cache() {
    static HashFormCache* cache = new HashFormCache;  // objects go with ClearHashFormDocCache
    return *cache;
}

void ConstructHashFormDoc(Executor& ex) {
    NativeArgs args(ex);
    int32_t key = 0;
    // An integer as first argument means a lookup and the other arguments are ignored; a miss
    // hands null to SetInstance. Otherwise the arguments are those of "FormDoc" and a new entry is
    // made.
    if (args.Get(0).Tag() == kTagInt && args.Get(0).GetInt(key)) {
        args.SetInstance(Cache().Find(uint32_t(key)));
        return;
    }
    FormArgs made;
    ReadFormArgs(args, made);
    args.SetInstance(Cache().Add(*made.document, made.variables, made.copy, ex.Context()));
}

// Errors of a holder's generation keep their context; the generation then
// stops (the error is dropped there).
int KeepErrorContext(const Error&, DocObjOwner*, Executor*, FormDocValue*, void*) { return 0; }

// The attributes "toRTF" writes: every filled entry's, or those of wanted
// that a filled entry has; ended by 0.
std::vector<uint16_t> RtfAttributes(Form& form, ArrObj* wanted) {
    std::vector<uint16_t> filled;
    for (uint32_t i = 0; i < form.ItemCount(); ++i)
        if (!form.IsItemEmpty(i)) filled.push_back(form.Item(i).attribute);
    if (!wanted) {
        filled.push_back(0);
        return filled;
    }
    std::vector<uint16_t> list;
    // The result follows the order of wanted, not of the form. With filled attributes 5, 9 and 12
    // and wanted 9, 7, 5 it is 9, 5, 0: 7 has no filled entry. Elements that are no integers are
    // passed over, and repeated ones are listed again.
    for (uint32_t i = 0; i < wanted->Count(); ++i) {
        int32_t v = 0;
        if (!wanted->At(i).GetInt(v)) continue;
        for (uint16_t a : filled)
            if (a == uint16_t(v)) {
                list.push_back(a);
                break;
            }
    }
    list.push_back(0);
    return list;
}

}  // namespace

ClassGlobal FormDocClass("FormDoc", MakeClassObj<ConstructFormDoc>);
ClassGlobal HashFormDocClass("HashFormDoc", MakeClassObj<ConstructHashFormDoc>);
ClassPtr HolderClass("Holder", nullptr);
ClassPtr FormInfoClass("FormInfo", nullptr);
ClassPtr DocNameClass("DocName", nullptr);

// ---- "FormDoc"

FormObj::FormObj(DocVal& document, Vars* variables, SharedDoc* formDocument, const RunContext& runContext,
                 ValObj* classObj)
    : ValObj(classObj ? classObj : FormDocClass.GetClass()),
      variables(variables),
      document(&document),
      context(std::make_unique<RunContext>(runContext)) {
    // The object may outlive the run that made it: keep only its database.
    context->callback = nullptr;
    context->hostValue = 0;
    document.AddRef();
    if (variables) variables->AddRef();
    // The destructor does not run for an object whose constructor throws, so both references must
    // be given back here.
    try {
        form = std::make_unique<Form>(&document, formDocument, context.get());
    } catch (...) {
        document.Release();
        if (variables) variables->Release();
        throw;
    }
    if (formDocument) formNumber = formDocument->Get()->Number();
}

FormObj::~FormObj() {
    // The form was given pointers to the document and the context, so it goes first, while both
    // still exist.
    form.reset();
    document->Release();
    if (variables) variables->Release();
}

// Runs at most once per object. The first caller therefore decides about the error context: after
// "toRTF" (false), reading "holder" (true) no longer changes it.
void FormObj::Generate(Executor* ex, bool errorContext) {
    if (generated) return;
    document->EnsureComplete();
    form->SetContext(document);
    // Set before any script runs: a form script that gets back to this object finds the program's
    // scope and does not start a second generation. A failed generation is not tried again either,
    // but a throw from the two calls above leaves the flag clear.
    generated = true;
    FormErrorCallback callback = errorContext ? KeepErrorContext : nullptr;
    try {
        if (form->SetupVariables(nullptr, variables, callback, nullptr, ex)) form->Generate(0, callback, nullptr);
    } catch (const Error&) {
        // The form stays as far as it got.
    }
}

// The names declared here win over those of ValObj, and both win over the program's variables. A
// new variable can be created just in the program's scope, so before generation an unknown name
// gives -1 even with create set.
int32_t FormObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kFormNames, name)) return FormId(uint32_t(pos + OwnBase()));
    const int32_t base = ValObj::FindMember(name, false);
    if (base != -1) return base;
    Vars* scope = generated ? FormProgramScope(form->Program()) : nullptr;
    return scope ? scope->FindMember(name, create) : -1;
}

void FormObj::GetMember(int32_t id, Val& out) {
    out.Clear();
    Vars* scope = generated ? FormProgramScope(form->Program()) : nullptr;
    // Without a scope out stays cleared.
    if (id >= 0) {
        if (scope) scope->GetMember(id, out);
        return;
    }
    // The subtraction is unsigned, so ids below the range wrap to large numbers and land in
    // default, as do the two methods "docName" and "toRTF".
    switch (uint32_t(id) - 0xF0000000u - uint32_t(OwnBase())) {
    case kHolder:
        Generate(nullptr, true);
        TakeObject(out, new HolderObj(*this));
        return;
    case kInfo:
        if (VirtualText* info = form->GetTemplateText()) {
            // The whole template is read as bytes, but SetString gets a plain C string, so the
            // text ends at the first zero byte.
            std::string bytes(info->Size(), '\0');
            info->Seek(0);
            if (!bytes.empty()) info->Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
            out.SetString(bytes.c_str());
        }
        return;
    case kDoc:
        out.SetObject(document);
        return;
    case kFormNumber:
        if (formNumber) out.SetInt(int32_t(formNumber));
        return;
    default:
        ValObj::GetMember(id, out);
    }
}

void FormObj::SetMember(int32_t id, const Val& value, Executor& ex) {
    Vars* scope = generated ? FormProgramScope(form->Program()) : nullptr;
    if (id >= 0 && scope) {
        scope->SetMember(id, value, ex);
        return;
    }
    // The object's own members cannot be assigned. The range includes the base: with a base of 1
    // it is 1 to 7, which covers "ID" as well.
    const uint32_t own = uint32_t(id) - 0xF0000000u;
    if (id < 0 && own >= 1 && own <= kFormMemberCount + uint32_t(OwnBase())) ThrowError(kErrCannotCast);
    ValObj::SetMember(id, value, ex);
}

void FormObj::CallMethod(int32_t id, Executor& ex) {
    Vars* scope = generated ? FormProgramScope(form->Program()) : nullptr;
    if (id >= 0 && scope) {
        NativeArgs args(ex);
        // The function is fetched as a value and called through the form's host, so it runs with
        // the program's this-object and not with this one.
        Val function, result;
        scope->GetMember(id, function);
        CallFormProgramFunction(form->Program(), function, args, result);
        ReturnValue(ex, result);
        return;
    }
    const uint32_t own = uint32_t(id) - 0xF0000000u - uint32_t(OwnBase());
    if (id >= 0 || (own != kDocName && own != kToRtf)) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    // Does not call Generate: the name comes from the form as it stands. The kind defaults to 0
    // and is cut to 16 bits.
    if (own == kDocName) {
        int32_t kind = 0;
        if (args.Count() > 0 && !args.Get(0).IsUndefined()) kind = args.GetInt(0);
        ReturnObject(ex, new DocNameObj(*form, *document, uint16_t(kind)));
        return;
    }
    Generate(&ex, false);
    StreamObj* stream = ex.Output();
    // The run's output is the default target. With neither, nothing is written, though the form
    // has been generated and the second argument's class checked.
    if (args.Count() > 0 && !args.Get(0).IsUndefined()) stream = &ObjectOf<StreamObj>(args.Get(0));
    ArrObj* wanted = args.Count() > 1 && !args.Get(1).IsUndefined() ? &ObjectOf<ArrObj>(args.Get(1)) : nullptr;
    if (stream) {
        // The writer gets the list without a length, so the closing 0 is what ends it; the vector
        // must live until the call returns.
        const std::vector<uint16_t> attributes = RtfAttributes(*form, wanted);
        RtfDocWriter writer = CurrentRtfDocWriter();
        if (!writer) ThrowError(kErrInternal, 0);
        ObjStream target(stream, ex);
        Doc& doc = document->Need();
        SharedDoc* formDoc = form->FormDocument();
        // The running script's database comes first; the document's own serves when the run has
        // none.
        DataBase* database = ex.Context().database ? ex.Context().database : doc.Database();
        writer(target, doc, formDoc ? formDoc->Get() : nullptr, attributes.data(), database, context.get(), 0,
               nullptr);
    }
    ReturnValue(ex, Val::Undefined());
}

// ---- "HashFormDoc"

HashFormObj::HashFormObj(uint32_t key, DocVal& document, Vars* variables, SharedDoc* formDocument,
                         const RunContext& context)
    : FormObj(document, variables, formDocument, context, HashFormDocClass.GetClass()), key(key) {}

int32_t HashFormObj::FindMember(const char* name, bool create) {
    if (!strcmp(name, "ID")) return kIdHashKey;
    return FormObj::FindMember(name, create);
}

void HashFormObj::GetMember(int32_t id, Val& out) {
    if (id == kIdHashKey) {
        out.SetInt(int32_t(key));
        return;
    }
    FormObj::GetMember(id, out);
}

// ---- "Holder" and "FormInfo"

HolderObj::HolderObj(FormObj& owner) : ValObj(HolderClass.GetClass()), owner(&owner) { owner.AddRef(); }

HolderObj::~HolderObj() { owner->Release(); }

int32_t HolderObj::FindMember(const char* name, bool create) {
    if (!strcmp(name, "length")) return FormId(1);
    return ValObj::FindMember(name, create);
}

void HolderObj::GetMember(int32_t id, Val& out) {
    out.Clear();
    const uint32_t count = owner->TheForm().ItemCount();
    if (id == FormId(1)) out.SetInt(int32_t(count));
    else if (id >= 0 && uint32_t(id) < count) TakeObject(out, new FInfoObj(*owner, uint32_t(id)));
    else ValObj::GetMember(id, out);
}

bool HolderObj::Enumerate(uint32_t& cursor, Val& out) {
    if (cursor >= owner->TheForm().ItemCount()) return false;
    out.SetInt(int32_t(cursor++));
    return true;
}

FInfoObj::FInfoObj(FormObj& owner, uint32_t index) : ValObj(FormInfoClass.GetClass()), owner(&owner), index(index) {
    owner.AddRef();
}

FInfoObj::~FInfoObj() { owner->Release(); }

int32_t FInfoObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kInfoNames, name)) return pos;
    return ValObj::FindMember(name, create);
}

void FInfoObj::GetMember(int32_t id, Val& out) {
    out.Clear();
    Form& form = owner->TheForm();
    // The object keeps an index and not a pointer to the entry, so it is checked against the
    // form's present count on each read.
    if (id < kIdType || id > kIdFullTextAuto || index >= form.ItemCount()) {
        ValObj::GetMember(id, out);
        return;
    }
    const FormInfo& entry = form.Item(index);
    switch (id) {
    case kIdType:
        out.SetInt(int32_t(entry.type));
        return;
    case kIdAttr:
        out.SetInt(entry.attribute);
        return;
    case kIdName:
        out.SetString(entry.caption ? entry.caption : "");
        return;
    case kIdIsName:
        out.SetBool((entry.flags & FormInfo::kInput) != 0);
        return;
    case kIdFullText:
        out.SetBool((entry.flags & FormInfo::kFullText) != 0);
        return;
    case kIdFullTextAuto:
        out.SetBool((entry.flags & FormInfo::kFullTextAuto) != 0);
        return;
    default:
        return;  // "isEmpty" is a method
    }
}

void FInfoObj::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdIsEmpty) ThrowError(kErrUnknownMethod);
    NativeArgs args(ex);
    ReturnBool(ex, owner->TheForm().IsItemEmpty(index) != 0);
}

// ---- "DocName"

DocNameObj::DocNameObj(Form& form, DocVal& document, uint16_t kind)
    : Vars(DocNameClass.GetClass()), document(&document), line(nullptr) {
    document.AddRef();
    try {
        std::string bytes;
        FormMarkers markers;
        form.WriteListItem(bytes, kind, &markers);
        // Text without markers is wrapped to carry one: "abc" becomes the five bytes 0, a, b, c,
        // 1. The std::string(1, '\0') is needed, since a "\0" literal would add nothing.
        if (!markers.Count()) {
            bytes = std::string(1, '\0') + bytes + '\1';
            markers.Grow(1);
            markers[0].kind = kFormAnchorRun;
            markers[0].value = 0xFFFFFFFFu;
        }
        line = new DocObjText(&text, 0);
        text.InsertObject(line, -1);
        // The length is passed because the bytes may hold zeros. The markers are then copied one
        // by one, as the local array ends with this block.
        line->Text().Write(bytes.data(), uint32_t(bytes.size()));
        auto& kept = line->Markers();
        kept.Grow(markers.Count());
        for (uint32_t i = 0; i < markers.Count(); ++i) {
            kept[i].kind = markers[i].kind;
            kept[i].value = markers[i].value;
        }
    } catch (...) {
        document.Release();
        throw;
    }
}

DocNameObj::~DocNameObj() { document->Release(); }

int DocNameObj::PrintSelf(StreamObj& out, Executor& ex) {
    Val self;  // a handler may drop the script's last reference
    self.SetObject(this);
    MarkedText printer(*line, this, document, nullptr);
    printer.Print(out, ex, 0, line->Text().Size());
    return 1;
}

// ---- the cache and the registrations

void ClearHashFormDocCache() { Cache().Clear(); }

uint32_t HashFormStamp(uint32_t key) { return Cache().StampOf(key); }

void SetLargestHashFormStamp(uint32_t stamp) { Cache().SetLargest(stamp); }

uint32_t HashFormFirstKey() { return Cache().FirstKey(); }

void RegisterFormClasses() {
    // Stores to a volatile cannot be dropped, so the two class globals stay referenced from here.
    // The hook set below lets database code empty the cache by a plain function pointer.
    [[maybe_unused]] static const void* volatile named;
    named = &FormDocClass;
    named = &HashFormDocClass;
    RegisterFormScriptHost();
    GetDataBaseHooks().clearFormDocCache = ClearHashFormDocCache;
}

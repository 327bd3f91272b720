// The code units and scopes of one script run.
//
// A run sees its own units (numbers below 0x8000: unit 0 is the code the
// host runs, later ones come from "Eval" and code fields added while it
// runs) and the library units of the process-wide scope (numbers with bit
// 15 set), the code that start-up scripts left behind. Names are resolved
// through four scopes: the locals of the innermost call, the with-scope,
// the run's globals and the library scope.
#pragma once

#include <cstdint>

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ByteOrder.h"
#include "core/FreeDeleter.h"
#include "core/Stream.h"
#include "script/Val.h"
#include "script/Vars.h"

class DataBase;
class Executor;
class GlobalVars;
class ValObj;

// A name operand of compiled code, read once: its text and, for a name that
// can be a variable's (31 bytes or fewer), its scope key.
struct CodeName {
    VarName key;     // meaningful when keyed
    char text[33];   // the name as the code holds it
    bool keyed;
    // The last scope that answered the name: its stamp (0: none) and the id.
    mutable uint64_t scopeStamp = 0;
    mutable int32_t scopeId = 0;
    mutable uint32_t tableHint = 0;  // where a scope's table last held the name
    // The key for Vars lookups, or null when the name is too long for one.
    const VarName* Key() const { return keyed ? &key : nullptr; }
    // The id of the name in scope (FindVarName), remembered from the last
    // time that scope knew it.
    int32_t IdIn(Vars* scope, bool create) const {
        if (scope->Stamp() == scopeStamp) return scopeId;
        int32_t id = scope->FindVarName(Key(), text, create, &tableHint);
        // Only a variable's own id lasts: a base name ("toString" ...)
        // may become a variable later under the same stamp.
        if (id >= 0) {
            scopeStamp = scope->Stamp();
            scopeId = id;
        }
        return id;
    }
};

// What a function's prologue does to a call's new locals: the code is
// read-only, so every call of the function reads the same instructions and
// makes the same names. The first call keeps it; later ones take the name
// table at once and skip reading the instructions again.
struct LocalsTemplate {
    // One instruction: its header and where the next one starts.
    struct Step {
        uint32_t sourceOffset, opcodeWord, next;
    };
    // An assignment: after steps [0, afterStep) the local id takes argument
    // arg; the first binding's is the function itself (arg -1), whatever
    // the others' arg.
    struct Binding {
        uint32_t afterStep;
        int32_t arg, id;
    };
    std::vector<VarEntry> names;  // the locals' table, in byte order
    uint32_t elementCount = 0;
    std::vector<Step> steps;
    std::vector<Binding> bindings;  // in order, the function's own first
    bool dropsArgs = false;         // the last step drops the argument list
    // The stamp every locals made from the template starts with: they hold
    // the same names under the same ids until one gains or loses a name.
    uint64_t stamp = 0;
};

// A read-only view of one unit's code with its own position. It holds a
// private copy of the code, so the unit stays readable whatever happens to
// the text it came from. Reads past the end raise 604.
class MappedText final : public Stream {
public:
    // Copies the whole of code (from its start). Errors: 652, what the
    // stream raises.
    explicit MappedText(Stream& code);
    MappedText(const MappedText&) = delete;
    MappedText& operator=(const MappedText&) = delete;
    ~MappedText() override;

    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill = MustFill::Yes) override;
    // Code is read-only: 600.
    uint32_t Write(const void* buffer, uint32_t n) override;
    // Any position; reading beyond the end fails.
    void Seek(uint32_t position) override { pos = position; }
    uint32_t Tell() override { return pos; }
    uint32_t Size() override { return size; }

    // Little-endian values at the position, advancing. Errors: 604.
    uint8_t Read8() {
        Need(1);
        return bytes[pos++];
    }
    uint16_t Read16() {
        Need(2);
        uint16_t v = byte_order::Get16(bytes.get() + pos);
        pos += 2;
        return v;
    }
    uint32_t Read32() {
        Need(4);
        uint32_t v = byte_order::Get32(bytes.get() + pos);
        pos += 4;
        return v;
    }
    // An instruction header's two words, as two Read32 would read them.
    [[gnu::always_inline]] void ReadHeader(uint32_t& first, uint32_t& second) {
        if (pos <= size && size - pos >= 8) {
            first = byte_order::Get32(bytes.get() + pos);
            second = byte_order::Get32(bytes.get() + pos + 4);
            pos += 8;
            return;
        }
        first = Read32();
        second = Read32();
    }
    // The n bytes at the position (valid while the view lives), advancing.
    // Errors: 604.
    const uint8_t* Take(uint32_t n) {
        Need(n);
        const uint8_t* p = bytes.get() + pos;
        pos += n;
        return p;
    }
    // The n bytes at offset, position unchanged. Errors: 604.
    const uint8_t* At(uint32_t offset, uint32_t n) const;
    // The whole code (Size() bytes), for reading ahead without raising.
    const uint8_t* Data() const { return bytes.get(); }
    // The name operand at offset (length byte first), decoded on first use
    // and kept while the view lives. Errors: 7000 over 32 bytes, 604, 652.
    const CodeName& NameAt(uint32_t offset) {
        if (offset < nameSlots.size() && nameSlots[offset]) return *nameSlots[offset];
        return DecodeName(offset);
    }

    // The name operand at offset when it was decoded already, else null.
    const CodeName* DecodedNameAt(uint32_t offset) const {
        return offset < nameSlots.size() ? nameSlots[offset] : nullptr;
    }

    // The locals template of the prologue at offset, or null before one
    // was kept (kept while the view lives).
    [[gnu::always_inline]] const LocalsTemplate* LocalsTemplateAt(uint32_t offset) {
        // Calls of one function come in runs: the last answer first.
        if (lastTemplate && lastTemplateOffset == offset) return lastTemplate;
        return FindLocalsTemplate(offset);
    }
    void KeepLocalsTemplate(uint32_t offset, LocalsTemplate&& t) { localsTemplates.emplace(offset, std::move(t)); }

private:
    const CodeName& DecodeName(uint32_t offset);
    // LocalsTemplateAt past the last answer.
    const LocalsTemplate* FindLocalsTemplate(uint32_t offset);

    void Need(uint32_t n) const {
        if (pos > size || size - pos < n) Fail();
    }
    [[noreturn]] static void Fail();

    std::unique_ptr<uint8_t[], FreeDeleter> bytes;  // copy of the code (malloc)
    uint32_t size = 0;
    uint32_t pos = 0;
    std::vector<CodeName*> nameSlots;  // by code offset: the decoded name, null when not read yet
    std::deque<CodeName> names;        // decoded names, one per text (stable addresses)
    std::unordered_map<std::string, CodeName*> nameByText;  // the entries of names
    std::unordered_map<uint32_t, LocalsTemplate> localsTemplates;  // by prologue offset
    const LocalsTemplate* lastTemplate = nullptr;  // the last one found (map nodes stay put)
    uint32_t lastTemplateOffset = 0;
};

class ScriptProgram {
public:
    static constexpr uint16_t kLibraryUnitBit = 0x8000;

    // Locals, globals, this-object and with-scope all start as scope (each
    // counted); library may be null (counted otherwise).
    ScriptProgram(Vars* scope, GlobalVars* library);
    ScriptProgram(const ScriptProgram&) = delete;
    ScriptProgram& operator=(const ScriptProgram&) = delete;
    // Releases the five scopes and deletes the unit views.
    ~ScriptProgram();

    // Makes unit 0 a view of code (replacing an existing unit 0) with the
    // host's owner (document number), data (its database) and tag (code
    // field). Requires: unit 0 is not running. Errors: 617, 652.
    void AddUnit(Stream& code, uint32_t owner, DataBase* data, uint16_t tag);
    // Appends a copy of code as a new unit; returns its number.
    // Errors: 617 past 0x7FFF units, 652.
    uint16_t AddSourceUnit(Stream& code, uint32_t owner, DataBase* data, uint16_t tag);
    // The view of a unit; library units get theirs on first use. Errors:
    // 667 for a number past the end or a library unit without code.
    MappedText& Unit(uint16_t unit) {
        // Own unit numbers lie below the library bit.
        if (unit < units.size()) return *units[unit].view;
        return OtherUnit(unit);
    }
    // What AddUnit recorded; 0 for a unit out of range.
    uint32_t UnitOwner(uint16_t unit) const;
    DataBase* UnitData(uint16_t unit) const;
    uint16_t UnitTag(uint16_t unit) const;

    // Replace a scope (new one counted, old one released). SetThis and
    // SetWithScope take null as "none"; SetLocals requires a scope.
    void SetThis(ValObj* obj) { Replace(thisObj, obj); }
    void SetWithScope(ValObj* obj) { Replace(withScope, obj); }
    void SetLocals(Vars* scope) { Replace(locals, scope); }
    // SetLocals that hands references over instead of counting: the program
    // takes the caller's reference of scope and gives back its own of the
    // old locals. Requires: scope is not null.
    Vars* ExchangeLocals(Vars* scope) {
        Vars* old = locals;
        locals = scope;
        return old;
    }

    // Stores value under name in the first of with-scope, locals, globals
    // that knows it, else in a new variable of the globals.
    // Errors: 7000, 617, 652, and what SetMember raises.
    void DefineName(const char* name, const Val& value, Executor& ex);

    Vars* Locals() const { return locals; }
    Vars* Globals() const { return globals; }
    ValObj* This() const { return thisObj; }
    ValObj* WithScope() const { return withScope; }
    GlobalVars* Library() const { return library; }
    uint32_t UnitCount() const { return uint32_t(units.size()); }

private:
    template <class T>
    static void Replace(T*& slot, T* obj) {
        if (obj) obj->AddRef();
        T* old = slot;
        slot = obj;
        if (old) old->Release();
    }
    // Unit for a library unit or a number past the end.
    MappedText& OtherUnit(uint16_t unit);

    struct UnitEntry {
        MappedText* view;   // owned; null for a library unit not yet viewed
        uint32_t owner;     // document number
        DataBase* data;     // its database
        uint16_t tag;       // code field number
    };

    std::vector<UnitEntry> units;            // own units by number
    std::vector<MappedText*> libraryViews;   // owned views of library units, made on first use
    Vars* locals;          // counted: innermost call's scope
    Vars* globals;         // counted: the run's global scope
    ValObj* thisObj;       // counted, may be null
    ValObj* withScope;     // counted, may be null
    GlobalVars* library;   // counted, may be null
};

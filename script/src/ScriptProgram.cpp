// ScriptProgram, the code units and scopes of one run, and MappedText, a code unit read into memory with its
// names decoded.
#include "script/ScriptProgram.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/Error.h"
#include "script/Executor.h"
#include "script/GlobalVars.h"
#include "script/CodeFormat.h"
#include "script/ScriptErrors.h"
#include "script/Vars.h"

// ---- MappedText

MappedText::MappedText(Stream& code) {
    uint32_t n = code.Size();
    // malloc(0) may return null, which the next check would take for lack of memory, so an empty
    // unit still asks for one byte.
    bytes.reset(static_cast<uint8_t*>(malloc(n ? n : 1)));
    if (!bytes) ThrowError(kErrNoMemory);
    code.Seek(0);
    code.Read(bytes.get(), n, MustFill::Yes);
    size = n;
}

MappedText::~MappedText() = default;

uint32_t MappedText::Read(void* buffer, uint32_t n, MustFill mustFill) {
    // A position at or past the end counts as nothing left instead of wrapping round. With size
    // 10, pos 8 and n 5, left is 2: MustFill::Yes throws kErrBounds and leaves pos alone,
    // otherwise 2 bytes are copied and pos becomes 10.
    uint32_t left = pos < size ? size - pos : 0;
    if (n > left) {
        if (mustFill == MustFill::Yes) Fail();
        n = left;
    }
    if (n) memcpy(buffer, bytes.get() + pos, n);
    pos += n;
    return n;
}

uint32_t MappedText::Write(const void*, uint32_t) { ThrowError(kErrInternal); }

// A hit is also remembered in lastTemplateOffset and lastTemplate; a miss returns null and leaves
// the remembered pair as it was.
const LocalsTemplate* MappedText::FindLocalsTemplate(uint32_t offset) {
    auto it = localsTemplates.find(offset);
    if (it == localsTemplates.end()) return nullptr;
    lastTemplateOffset = offset;
    lastTemplate = &it->second;
    return lastTemplate;
}

const uint8_t* MappedText::At(uint32_t offset, uint32_t n) const {
    // Compares by subtraction because offset + n could overflow. With size 10, offset 8 passes for
    // n 2 and fails for n 3; offset 10 passes only for n 0.
    if (offset > size || size - offset < n) Fail();
    return bytes.get() + offset;
}

void MappedText::Fail() { ThrowError(kErrBounds); }

// Decodes a length byte followed by that many characters, both checked through At. The entry found
// or made is stored under the operand's offset in nameSlots.
const CodeName& MappedText::DecodeName(uint32_t offset) {
    uint32_t n = *At(offset, 1);
    if (n > kMaxCodeNameLength) ThrowError(kErrNameTooLong);
    const uint8_t* bytes = At(offset + 1, n);
    CodeName name{};
    memcpy(name.text, bytes, n);
    name.text[n] = 0;
    // Only a name short enough for VarName gets a key; for a longer one keyed stays false and key
    // must not be relied on. The length is taken up to the first zero byte, as is the text used
    // for the map below.
    name.keyed = strlen(name.text) <= VarName::kMaxLength;
    if (name.keyed) name.key = VarName(name.text);
    // Every operand of one text shares an entry: what one site learnt
    // about a scope serves the others.
    CodeName* entry;
    try {
        // One slot per byte of the text, so any offset that passed At is a valid index.
        if (nameSlots.size() < size) nameSlots.resize(size, nullptr);
        std::string text(name.text);
        auto at = nameByText.find(text);
        if (at != nameByText.end()) {
            entry = at->second;
        } else {
            // An entry the map then fails to take stays unused until the view goes.
            names.push_back(name);
            entry = &names.back();
            nameByText.emplace(std::move(text), entry);
        }
    } catch (const std::bad_alloc&) {
        ThrowError(kErrNoMemory);
    }
    nameSlots[offset] = entry;
    return *entry;
}

// ---- ScriptProgram

ScriptProgram::ScriptProgram(Vars* scope, GlobalVars* library_)
    : locals(scope), globals(scope), thisObj(scope), withScope(scope), library(library_) {
    // The four scope members start as the same object but are released one by one in the
    // destructor, so each needs its own reference.
    for (int i = 0; i < 4; ++i) scope->AddRef();
    if (library) library->AddRef();
}

ScriptProgram::~ScriptProgram() {
    for (UnitEntry& entry : units) delete entry.view;
    for (MappedText* view : libraryViews) delete view;
    locals->Release();
    globals->Release();
    if (thisObj) thisObj->Release();
    if (withScope) withScope->Release();
    if (library) library->Release();
}

// Sets unit 0, the main code. The new view is built before the old one is deleted, so a failed
// read leaves the old unit in place; units with higher numbers keep their numbers.
void ScriptProgram::AddUnit(Stream& code, uint32_t owner, DataBase* data, uint16_t tag) {
    auto* view = new MappedText(code);
    if (units.empty()) {
        try {
            units.push_back(UnitEntry{view, owner, data, tag});
        } catch (const std::bad_alloc&) {
            delete view;
            ThrowError(kErrNoMemory);
        }
        return;
    }
    delete units[0].view;
    units[0] = UnitEntry{view, owner, data, tag};
}

uint16_t ScriptProgram::AddSourceUnit(Stream& code, uint32_t owner, DataBase* data, uint16_t tag) {
    // Unit numbers carry bit 15 as the library mark.
    if (units.size() >= kLibraryUnitBit) ThrowError(kErrArray64K);
    auto* view = new MappedText(code);
    try {
        units.push_back(UnitEntry{view, owner, data, tag});
    } catch (const std::bad_alloc&) {
        delete view;
        ThrowError(kErrNoMemory);
    }
    return uint16_t(units.size() - 1);
}

// Finds a unit by number; a set bit 15 selects the library. For example 0x8003 means library unit
// 3, whose view is made on first use and kept in libraryViews until the program is destroyed.
MappedText& ScriptProgram::OtherUnit(uint16_t unit) {
    if (!(unit & kLibraryUnitBit)) {
        if (unit >= units.size()) ThrowError(kErrBadCode);
        return *units[unit].view;
    }
    uint16_t n = unit & ~kLibraryUnitBit;
    if (!library || n >= library->UnitCount() || !library->Unit(n).code) ThrowError(kErrBadCode);
    if (n >= libraryViews.size()) {
        try {
            libraryViews.resize(n + 1u, nullptr);
        } catch (const std::bad_alloc&) {
            ThrowError(kErrNoMemory);
        }
    }
    if (!libraryViews[n]) libraryViews[n] = new MappedText(*library->Unit(n).code);
    return *libraryViews[n];
}

// A library number has bit 15 set and so lies beyond the units vector, which AddSourceUnit stops
// at kLibraryUnitBit entries; it yields 0 here, and likewise null or 0 in the two methods below.
uint32_t ScriptProgram::UnitOwner(uint16_t unit) const { return unit < units.size() ? units[unit].owner : 0; }

DataBase* ScriptProgram::UnitData(uint16_t unit) const { return unit < units.size() ? units[unit].data : nullptr; }

uint16_t ScriptProgram::UnitTag(uint16_t unit) const { return unit < units.size() ? units[unit].tag : 0; }

namespace {

}  // namespace

// Assigns to the first scope that already has the name, in the order with, locals, globals. Only
// when none has it is the name created, and then in globals.
void ScriptProgram::DefineName(const char* name, const Val& value, Executor& ex) {
    ValObj* scopes[] = {withScope, locals, globals};
    for (ValObj* scope : scopes) {
        if (!scope) continue;
        int32_t id = scope->FindMember(name, false);
        if (id != kIdUnknown) {
            scope->SetMember(id, value, ex);
            return;
        }
    }
    globals->SetMember(globals->FindMember(name, true), value, ex);
}

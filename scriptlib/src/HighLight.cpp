// "HighLight" and "SelContext": a context query taken apart for scripts into the words, stop words and operators
// the user typed (HWordObj).
#include "HighLight.h"

#include <cstring>
#include <string>

#include "ScriptValues.h"
#include "script/GlobalVars.h"

namespace {

// Parses a context query with ContextCondition and shows the outcome to scripts in two ways.
// HighLight keeps the query text and its list of elements, and makes an HWordObj for each element
// a script reads; that object holds a reference to its HighLight, because it cuts its text from
// the query there. SelContext keeps the condition itself and answers from its terms, parsing again
// when asked which ones to mark. A query that does not parse makes the first throw, while the
// second keeps what it has.
constexpr uint16_t kWholeText = 0xFFFF;
constexpr uint32_t kTermTextSize = 256;

void ConstructHighLight(Executor& ex) {
    NativeArgs args(ex);
    OwnedString query = TextArg(args, 0);
    const bool forms = args.Count() > 1 && args.GetBool(1);
    args.SetInstance(new HighLight(query.get(), forms, ex.Context().database));
}

void ConstructSelContext(Executor& ex) {
    NativeArgs args(ex);
    OwnedString query = TextArg(args, 0);
    const bool words = args.Count() > 1 && args.GetBool(1);
    args.SetInstance(new SelContext(query.get(), words, ex.Context().database));
}

ValObj* MakeHighLightClass(const char* name) { return new ClassObj(ConstructHighLight, name); }
ValObj* MakeSelContextClass(const char* name) { return new ClassObj(ConstructSelContext, name); }

// FindMember creates the variable and its id then serves as the element index, so name must not be
// one that the object maps to a method, such as "toString" on an HWordObj.
void SetVariable(Vars& vars, const char* name, int32_t value) {
    Val v;
    v.SetInt(value);
    vars.SetElement(uint32_t(vars.FindMember(name, true)), v);
}

}  // namespace

ClassGlobal HighLightClass("HighLight", MakeHighLightClass);
ClassPtr HWordClass("HWord", nullptr);
ClassGlobal SelContextClass("SelContext", MakeSelContextClass);

// ---- HighLight

HighLight::HighLight(const char* text, bool forms, DataBase* database)
    : ValObj(HighLightClass.GetClass()), query(text), forms(forms) {
    ContextCondition condition;
    condition.SetFieldNumber(kWholeText);
    condition.AddPattern(text);
    try {
        condition.ParseElements(database, elements);
    } catch (const ParcerError& e) {
        ThrowError(e.id);
    }
    // The parser brackets each pattern; with the one pattern here those
    // brackets are nothing the user typed.
    auto implicit = [](const StringToken& e) { return e.kind == StringToken::kOperator && e.length == 0; };
    // Tested anew for each end: if the list is a single empty operator, the first line removes it
    // and front() must not be called. Empty operators further inside stay in the list.
    if (!elements.empty() && implicit(elements.back())) elements.pop_back();
    if (!elements.empty() && implicit(elements.front())) elements.erase(elements.begin());
}

int32_t HighLight::FindMember(const char* name, bool create) {
    if (strcmp(name, "Words") == 0) return kIdWords;
    if (strcmp(name, "Size") == 0) return kIdSize;
    return ValObj::FindMember(name, create);
}

// "Words" counts elements of kind kWord, "Size" the whole list with its empty elements. Both ids
// are negative as int32_t, so they cannot collide with an index. An index past the end gives a
// cleared value, not an error.
void HighLight::GetMember(int32_t id, Val& out) {
    if (id == kIdWords) {
        int32_t words = 0;
        for (const StringToken& e : elements) words += e.kind == StringToken::kWord;
        out.SetInt(words);
        return;
    }
    if (id == kIdSize) {
        out.SetInt(int32_t(elements.size()));
        return;
    }
    if (id >= 0 && uint32_t(id) < elements.size()) {
        TakeObject(out, new HWordObj(*this, elements[uint32_t(id)]));
        return;
    }
    if (id >= 0) {
        out.Clear();
        return;
    }
    ValObj::GetMember(id, out);
}

bool HighLight::Enumerate(uint32_t& cursor, Val& out) {
    while (cursor < elements.size()) {
        // The cursor moves on before the length test, so an empty element is passed once. Lengths
        // 3, 0, 5 give the indexes 0 and 2.
        const uint32_t i = cursor++;
        if (!elements[i].length) continue;
        out.SetInt(int32_t(i));
        return true;
    }
    return false;
}

std::string HighLight::TextOf(const StringToken& element) const {
    // substr throws for a start beyond the end, hence the test; a length that is too long is
    // simply cut. In "war peace", position 4 and length 5 give "peace".
    if (element.position >= query.size()) return {};
    return query.substr(element.position, element.length);
}

// ---- HWordObj

HWordObj::HWordObj(HighLight& owner, const StringToken& element)
    : Vars(HWordClass.GetClass()), owner(owner), element(element) {
    owner.AddRef();
    SetVariable(*this, "Type", int32_t(element.kind));
    SetVariable(*this, "Start", element.position);
    // One past the last byte: position 4 and length 5 give an "End" of 9.
    SetVariable(*this, "End", element.position + element.length);
}

HWordObj::~HWordObj() { owner.Release(); }

int32_t HWordObj::FindMember(const char* name, bool create) {
    if (strcmp(name, "toString") == 0) return kIdToString;
    return Vars::FindMember(name, create);
}

// Lookups by VarName come through here and not through FindMember, so "toString" has to be caught
// in both.
int32_t HWordObj::FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint) {
    if (strcmp(name, "toString") == 0) return kIdToString;
    return Vars::FindVarName(key, name, create, hint);
}

void HWordObj::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdToString) {
        Vars::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    Val text;
    // Uses the stored element, so a script that assigns "Start" or "End" does not change the text.
    text.SetString(owner.TextOf(element).c_str());
    ReturnValue(ex, text);
}

// ---- FormVars

FormVars::FormVars() : Vars(VarSetClass.GetClass()) {}

FormVars::FormVars(Executor&) : FormVars() {}

// ---- SelContext

SelContext::SelContext(const char* query, bool words, DataBase* database) : ValObj(SelContextClass.GetClass()) {
    condition.SetFieldNumber(kWholeText);
    condition.AddPattern(query);
    condition.SetMode(words ? 1 : 0);
    std::vector<uint32_t> scratch;
    try {
        // Called for its effect on condition, which holds the terms afterwards; the collected
        // numbers are thrown away.
        condition.CollectHighlightWords(database, scratch);
    } catch (const ParcerError&) {
        // The terms read before the fault stay, without phrases.
    }
}

// Does not fall back to ValObj, so members of the base class cannot be found by name.
int32_t SelContext::FindMember(const char* name, bool) {
    if (strcmp(name, "length") == 0) return kIdLength;
    if (strcmp(name, "default") == 0) return kIdDefault;
    return kIdUnknown;
}

std::string SelContext::TermText(uint32_t term) const {
    char text[kTermTextSize] = {};
    condition.GetTermText(term, text, sizeof text);
    return text;
}

std::string SelContext::MarkedTerms(DataBase* database) {
    std::vector<uint32_t> terms;
    try {
        condition.CollectHighlightWords(database, terms);
    } catch (const ParcerError&) {
        // A condition that does not parse marks no words.
    }
    std::string text;
    for (uint32_t term : terms) {
        // Each number adds at least one digit, so an empty text means the first one: 0, 2 and 5
        // give "0;2;5".
        if (!text.empty()) text += ';';
        text += std::to_string(term);
    }
    return text;
}

void SelContext::GetMember(int32_t id, Val& out) {
    if (id == kIdLength) {
        out.SetInt(int32_t(TermCount()));
        return;
    }
    // Other negative ids and indexes past the last term leave out cleared.
    out.Clear();
    if (id >= 0 && uint32_t(id) < TermCount()) out.SetString(TermText(uint32_t(id)).c_str());
}

void SelContext::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdDefault) {
        ValObj::CallMethod(id, ex);
        return;
    }
    NativeArgs args(ex);
    Val text;
    text.SetString(MarkedTerms(ex.Context().database).c_str());
    ReturnValue(ex, text);
}

bool SelContext::Enumerate(uint32_t& cursor, Val& out) {
    if (cursor >= TermCount()) return false;
    out.SetInt(int32_t(cursor++));
    return true;
}

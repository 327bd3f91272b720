// "Condition": a condition of a list's card, read back by scripts.
#include "ListParts.h"
#include "ScriptValues.h"
#include "scriptlib/DocList.h"
#include "search/TemplatesCondition.h"

namespace {

// Gives scripts a read-only view of one condition of a list. The object keeps a counted list, a
// type code and a field rather than a pointer to the condition, so GetMember finds the condition
// again through Find at each read. Writing a member throws.
const char kConditionNames[] = "Operation\0Links\0";
enum : int32_t { kIdOperation = 1, kIdLinks };

}  // namespace

ClassPtr ConditionClass("Condition", nullptr);

ValObj* MakeCondition(DocList& list, uint16_t typeCode, uint16_t field) { return new SCond(list, typeCode, field); }

SCond::SCond(DocList& list, uint16_t typeCode, uint16_t field)
    : ValObj(ConditionClass.GetClass()), list(list), typeCode(typeCode), field(field) {
    list.AddRef();
}

SCond::~SCond() { list.Release(); }

ConditionField* SCond::Find() const {
    // The card is asked first. Failing that, the templates are searched from the last down, so of
    // several that match the highest index wins.
    if (Template* card = list.Card())
        if (TavrixField* found = card->FindField(typeCode, field)) return static_cast<ConditionField*>(found);
    // A run moved the card into the templates, perhaps merged into another.
    if (TemplatesCondition* templates = list.Templates())
        for (uint32_t i = templates->Count(); i-- > 0;)
            if (TavrixField* found = templates->At(i).card->FindField(typeCode, field))
                return static_cast<ConditionField*>(found);
    return nullptr;
}

int32_t SCond::FindMember(const char* name, bool create) {
    const int32_t pos = FindMemberName(kConditionNames, name);
    // Links is known just for a link condition; the cast to LinkCondition in GetMember rests on
    // this test, because Find matches the same type code.
    if (pos == kIdOperation || (pos == kIdLinks && typeCode == kLinkConditionType)) return pos;
    return ValObj::FindMember(name, create);
}

void SCond::SetMember(int32_t, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

void SCond::GetMember(int32_t id, Val& out) {
    out.Clear();
    if (id != kIdOperation && id != kIdLinks) {
        ValObj::GetMember(id, out);
        return;
    }
    ConditionField* condition = Find();
    // A condition that is gone leaves out undefined instead of raising an error.
    if (!condition) return;
    if (id == kIdOperation) {
        out.SetInt(condition->GetMode());
        return;
    }
    const DocArray& targets = static_cast<LinkCondition*>(condition)->Targets();
    TakeObject(out, new DocList(kAnyArea, list.Database(), &targets, nullptr));
}

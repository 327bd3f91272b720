// Joining cards, and the whole search with its final check.
#include "search/TemplatesCondition.h"

#include <memory>
#include <string>

#include "ConditionHash.h"
#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/volume/DataBaseVolume.h"
#include "database/app/DataBaseYield.h"
#include "database/documents/DocKinds.h"
#include "database/keys/MainKeyIndex.h"
#include "search/Conditions.h"

namespace {

bool Overlap(uint16_t a, uint16_t b) { return a == b || a == kAnyArea || b == kAnyArea; }

// The stored form of a condition, to tell equal conditions.
std::string StoredForm(TavrixField* field) {
    VirtualText text;
    field->Write(text, nullptr);
    std::string bytes(text.Size(), '\0');
    text.Seek(0);
    if (!bytes.empty()) text.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
    return bytes;
}

bool IsPatternCondition(uint16_t code) { return code == kStringConditionType || code == kContextConditionType; }

// The last volume whose main key holds d; null when none does or that
// volume marks d deleted.
DataBaseVolume* HoldingVolume(DataBase& database, uint32_t d) {
    for (uint32_t v = database.VolumeCount(); v-- > 0;) {
        DataBaseVolume* volume = database.GetVolume(v);
        MainKeyIndex* key = volume->GetMainKey();
        if (!key) continue;
        MainKeyReadLock lock(*key);
        if (key->PresentSet().Contains(d)) return key->DeletedSet().Contains(d) ? nullptr : volume;
    }
    return nullptr;
}

// to = to OR from, moving from's pages that to lacks instead of copying
// them; from is spent. On failure both are unchanged.
void MoveInto(DocArray& to, DocArray& from) {
    to.TakeUnion(from);
    to.Recount();
    from.Clear();
}

}  // namespace

void SearchShortfall::RaiseIfIncomplete() const {
    if (unchecked && first) throw *first;
}

TemplatesCondition::~TemplatesCondition() { Clear(); }

void TemplatesCondition::Clear() {
    for (TemplateInfo& info : list)
        if (!info.notOwned) delete info.card;
    list.Free();
}

bool TemplatesCondition::MergeAnd(Template& last, Template& card) {
    while (TavrixField* f = card.FirstField()) {
        auto* link = dynamic_cast<LinkCondition*>(f);
        auto* counterpart = link ? dynamic_cast<LinkCondition*>(last.FindField(f->TypeCode(), f->FieldNumber()))
                                 : nullptr;
        if (link && counterpart && link->GetMode() == LinkCondition::kAll &&
            counterpart->GetMode() == LinkCondition::kAll) {
            counterpart->Targets().Union(link->Targets());
            card.RemoveField(f);
            continue;
        }
        card.DetachField(f);
        std::unique_ptr<TavrixField> moving(f);
        last.AddField(f);
        moving.release();
    }
    return true;
}

bool TemplatesCondition::MergeOr(Template& last, Template& card) {
    // (L or C) equals one card only when the two differ in one condition
    // that can hold both value lists; all other pairs must be equal.
    if (last.FieldCount() != card.FieldCount() || last.Area() != card.Area()) return false;
    TavrixField* differing[2] = {nullptr, nullptr};
    for (TavrixField *l = last.FirstField(), *c = card.FirstField(); l && c;
         l = last.NextField(l), c = card.NextField(c)) {
        if (l->TypeCode() != c->TypeCode() || l->FieldNumber() != c->FieldNumber()) return false;
        if (StoredForm(l) == StoredForm(c)) continue;
        if (differing[0]) return false;
        differing[0] = l;
        differing[1] = c;
    }
    if (!differing[0]) return true;
    const uint16_t code = differing[0]->TypeCode();
    if (code == kLinkConditionType) {
        auto* l = static_cast<LinkCondition*>(differing[0]);
        auto* c = static_cast<LinkCondition*>(differing[1]);
        if (l->GetMode() != LinkCondition::kAny || c->GetMode() != LinkCondition::kAny) return false;
        l->Targets().Union(c->Targets());
        return true;
    }
    if (IsPatternCondition(code)) {
        auto* l = dynamic_cast<ConditionWithString*>(differing[0]);
        auto* c = dynamic_cast<ConditionWithString*>(differing[1]);
        if (!l || !c || l->GetMode() != c->GetMode()) return false;
        // The patterns are alternatives of one condition; a pair that
        // differed elsewhere (the mode is equal) has other patterns.
        for (uint32_t i = 0; i < c->GetPatternCount(); ++i) l->AddPattern(c->GetPattern(i));
        return true;
    }
    return false;
}

void TemplatesCondition::AddTemplate(Template* card, uint16_t mode, int notOwned) {
    std::unique_ptr<Template> owned(notOwned ? nullptr : card);
    if (!notOwned && list.Count()) {
        TemplateInfo& lastInfo = list[list.Count() - 1];
        Template& last = *lastInfo.card;
        const bool onlyEmpty = card->Area() == kAnyArea && last.FieldCount() == 0 && list.Count() == 1;
        if (last.Area() == card->Area() || onlyEmpty) {
            if (mode == kAnd) {
                bool earlier = false;
                for (uint32_t i = 0; i + 1 < list.Count(); ++i) earlier |= Overlap(list[i].card->Area(), last.Area());
                if (!earlier && MergeAnd(last, *card)) return;  // owned deletes the emptied card
            } else if (mode == kOr && (list.Count() == 1 || lastInfo.mode == kOr) && MergeOr(last, *card)) {
                return;
            }
        }
        if (card->Area() != kAnyArea && last.Area() == kAnyArea && card->FieldCount() == 0) {
            last.SetArea(card->Area());
            return;
        }
    }
    list.Grow(1);
    list[list.Count() - 1] = TemplateInfo{card, mode, notOwned ? 1 : 0};
    owned.release();
}

std::unique_ptr<Template> TemplatesCondition::GetMainTemplate() const {
    if (list.Count() == 0) return nullptr;
    for (const TemplateInfo& info : list)
        if (info.card->FindFieldOfType(kContextConditionType)) return std::make_unique<Template>(*info.card);
    return std::make_unique<Template>(*list[0].card);
}

int TemplatesCondition::MergeFrom(TemplatesCondition& other) {
    if (other.Count() > 1) return 0;
    if (other.Count() == 0) return 1;
    const uint16_t area = other.list[0].card->Area();
    for (const TemplateInfo& info : list)
        if (info.card->Area() != area) return 0;
    std::unique_ptr<Template> main = other.GetMainTemplate();
    AddTemplate(main.release(), kAnd, 0);
    other.Clear();
    return 1;
}

void TemplatesCondition::EvaluateTemplates(DocArray& e, DocArray& a, DocArray& t, DataBase* database,
                                           const DocArray* restriction, DataBaseYield* progress,
                                           DataBaseYield* monitor) {
    e.Clear();
    a.Clear();
    t.Clear();
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const TemplateInfo& info = list[i];
        DocArray ei, ai, ti;
        if (i > 0 && info.mode == kAnd) {
            // A later AND card only looks at what the cards before it left:
            // what it leaves for the final check then lies within them, so
            // the check never takes a card's word for a document the card's
            // index had already refused.
            DocArray running(e);
            running.Union(a);
            running.Union(t);
            if (restriction) running.Intersect(*restriction);
            info.card->Evaluate(ei, ai, ti, database, &running, progress, monitor);
        } else {
            info.card->Evaluate(ei, ai, ti, database, restriction, progress, monitor);
        }
        if (monitor && monitor->KeyPressed()) throw UserInterrupted();
        if (i == 0 || info.mode == kOr) {
            // The card's sets are spent: their pages move over.
            MoveInto(e, ei);
            MoveInto(a, ai);
            MoveInto(t, ti);
        } else {
            e.Intersect(ei);
            a.Intersect(ei);
            a.Union(ai);
            t.Intersect(ei);
            t.Union(ti);
        }
        if (restriction) {
            e.Intersect(*restriction);
            a.Intersect(*restriction);
            t.Intersect(*restriction);
        }
    }
    t.Subtract(e);
    a.Subtract(e);
    a.Subtract(t);
}

bool TemplatesCondition::Accepts(DataBase* database, DataBaseVolume* volume, uint32_t d, bool withTexts) {
    FindDoc doc(database);
    if (withTexts) {
        doc.Read(d);
    } else {
        doc.ReadShortData(d, 1);  // read mode 1: read without texts
    }
    int joined = 0;
    for (uint32_t k = 0; k < list.Count(); ++k) {
        const int answer = list[k].card->MatchDocument(volume, doc);
        joined = k == 0 ? answer : list[k].mode == kOr ? (joined || answer) : (joined && answer);
    }
    return joined != 0;
}

void TemplatesCondition::NoteUnchecked(uint32_t d, const Error& error) {
    if (!shortfall.unchecked++) shortfall.first = error;
    char why[512];
    Error::GetText(error, why, sizeof why);
    const std::string entry =
        "The search could not check document " + std::to_string(d) + ": " + why;
    WriteLog(entry.c_str(), 0);
}

int TemplatesCondition::Evaluate(DocArray& result, DataBase* database, const DocArray* restriction,
                                 DataBaseYield* progress, DataBaseYield* monitor) {
    DocArray found;
    shortfall = SearchShortfall();
    try {
        DocArray e, a, t;
        {
            // One read lock of the main keys over all the cards' index
            // work: every volume's look-ups inside it need no lock of their
            // own, and the cards see one state of the volumes.
            DataBaseReadLock lock(*database);
            if (ConditionHash* hash = ConditionHash::Of(database)) hash->OnUpdate(*database);
            EvaluateTemplates(e, a, t, database, restriction, progress, monitor);
        }
        MoveInto(found, e);
        DocArray check(a);
        check.Union(t);
        const uint32_t total = uint32_t(check.Count());
        for (uint32_t i = 0; i < total; ++i) {
            const uint32_t d = check.GetAt(i);
            if (progress) progress->Progress(uint32_t(found.Count()), i, total);
            if (monitor && monitor->KeyPressed()) throw UserInterrupted();
            DataBaseVolume* volume = HoldingVolume(*database, d);
            if (!volume) continue;
            try {
                if (Accepts(database, volume, d, t.Contains(d))) found.Insert(d);
            } catch (const Error& error) {
                // One unreadable or unchecked document does not end the
                // search; one deleted since the candidates were taken is
                // simply not found.
                if (HoldingVolume(*database, d)) NoteUnchecked(d, error);
            }
        }
        // The search's set becomes the result without a copy.
        result.Clear();
        MoveInto(result, found);
        return result.Count();
    } catch (const UserInterrupted&) {
        return -1;
    } catch (const ErrCancel&) {
        // The user's abort keeps what was found so far.
        result.Assign(found);
        throw;
    }
}

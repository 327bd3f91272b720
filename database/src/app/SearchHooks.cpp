// What the engine asks of the search engine through registered hooks: search by template, the evaluation of
// ConditionField and LinkCondition, and Template's stored form.
#include "database/app/SearchHooks.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/Crc16.h"
#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/fields/ArrayField.h"
#include "database/btree/BTreeLocks.h"
#include "database/keys/DateKey.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldRegistry.h"
#include "database/fields/FieldTypes.h"
#include "database/keys/LinkKey.h"
#include "core/StreamInts.h"
#include "keys/CompressLinks.h"

namespace {

// Connects the database classes to a search engine through three function pointers, and implements
// the cards and link conditions that are searched with. The pointers start null, and each call
// that needs one deals with an unset pointer in its own way. A link condition can be answered from
// two sides: EvaluateVolume uses a volume's link index, while MatchDocument looks at the fields of
// a single document. Both must agree on what each mode means.
TemplateSearch gTemplateSearch = nullptr;
ConditionEvaluation gGenericEvaluation = nullptr;
ConditionEvaluation gLinkEvaluation = nullptr;

// Cards are field sets, so their conditions are made by type code too.
FieldTypeRegistry linkConditionType(
    kLinkConditionType, [] { return static_cast<TavrixField*>(new (std::nothrow) LinkCondition); }, nullptr, 0xFFFF,
    FieldTypeRegistry::kMain);

// Probing each candidate beats walking each target's sources below this
// many candidate-target pairs.
constexpr uint32_t kProbeLimit = 100;

}  // namespace

// Returns the search registered before, so that a caller can put it back later.
TemplateSearch SetTemplateSearch(TemplateSearch search) {
    TemplateSearch old = gTemplateSearch;
    gTemplateSearch = search;
    return old;
}

// Replaces both evaluations together and does not hand back the old ones. A null link evaluation
// sends link conditions to the generic one.
void SetConditionEvaluation(ConditionEvaluation generic, ConditionEvaluation link) {
    gGenericEvaluation = generic;
    gLinkEvaluation = link;
}

int TavrixFields::SearchByTemplate(DocArray& result, DataBase* database, const DocArray* restriction,
                                   DataBaseYield* progress, DataBaseYield* monitor) {
    // The result is emptied so that documents from an earlier search are not taken for matches.
    if (!gTemplateSearch) {
        result.Clear();
        return 0;
    }
    return gTemplateSearch(*this, result, database, restriction, progress, monitor);
}

// --- Conditions ---

void ConditionField::Evaluate(DataBase* database, uint16_t area, VolumeResults& records, DataBaseYield* progress,
                              DataBaseYield* monitor) {
    // An unset evaluation raises an error, because records left untouched would look like a
    // finished evaluation.
    if (!gGenericEvaluation) ThrowError(kErrInternal, TypeCode(), "ConditionField::Evaluate");
    gGenericEvaluation(*this, database, area, records, progress, monitor);
}

// --- Cards ---

Template::Template(const Template& other) : TavrixFields(), area(other.area) {
    // The copy goes through the stored form, so it holds just what ToStream writes. Writing leaves
    // the position at the end, hence the Seek before reading.
    VirtualText text;
    const_cast<Template&>(other).ToStream(text, 0);
    text.Seek(0);
    ReadFrom(text);
}

void Template::ToStream(Stream& stream, int format) {
    if (format != 0) ThrowError(kErrInternal, format, "Template::ToStream");
    // The fields come first and the area last; ReadFrom relies on this order.
    TavrixFields::Write(stream, nullptr);
    WriteU16(stream, area);
}

void Template::ReadFrom(Stream& stream) {
    ReadAndAttach(stream, ReadScope::kAllFields);
    area = ReadU16(stream);
}

// The conditions are joined by AND: the first that fails decides. Fields that are not conditions
// are passed over, so a card without conditions matches every document of its area.
int Template::MatchDocument(DataBaseVolume* volume, Doc& document) {
    if (area != kAnyArea && area != document.Area()) return 0;
    for (TavrixField* f = FirstField(); f; f = NextField(f)) {
        auto* condition = dynamic_cast<ConditionField*>(f);
        if (condition && !condition->MatchDocument(volume, document)) return 0;
    }
    return 1;
}

// --- The link condition ---

void LinkCondition::Write(Stream& stream, DataBaseVolume* target) {
    // Targets, mode, then the base class part: Read must take them in the same order.
    targets.WriteToStream(stream);
    WriteU16(stream, mode);
    TavrixField::Write(stream, target);
}

void LinkCondition::Read(Stream& stream) {
    targets.ReadFromStream(stream);
    mode = ReadU16(stream);
    TavrixField::Read(stream);
}

void LinkCondition::Evaluate(DataBase* database, uint16_t area, VolumeResults& records, DataBaseYield* progress,
                             DataBaseYield* monitor) {
    if (!gLinkEvaluation) {
        ConditionField::Evaluate(database, area, records, progress, monitor);
        return;
    }
    gLinkEvaluation(*this, database, area, records, progress, monitor);
}

// A null tree gives false, since dynamic_cast of a null pointer is null.
bool LinkCondition::IsLinkIndex(BTree* tree) {
    return dynamic_cast<LinkKey*>(tree) || dynamic_cast<CompressLinks*>(tree);
}

// Adds the documents that link to target. The same bound serves as start and limit: ForRange
// begins at the first key not below the pair of target and 0, and stops at the first key that its
// limit comparison places above it.
void LinkCondition::AddSources(BTree* tree, uint32_t target, DocArray& set) {
    uint8_t bound[DateKey::kPairSize];
    DateKey::MakePair(bound, &target, 0);
    DocArrayBatch batch(&set);
    tree->ForRange(
        bound, bound,
        [](const uint8_t* key, void* user) {
            static_cast<DocArrayBatch*>(user)->Add(DateKey::SplitPair(key, nullptr));
        },
        &batch);
}

uint32_t LinkCondition::EvaluateVolume(VolumeRecord& record, DocArray& result, uint16_t area, DataBaseYield*) {
    // Without targets there is nothing to restrict by; MatchDocument likewise accepts every
    // document then.
    if (targets.Count() == 0) return kNotApplied;
    BTree* tree = GetIndexKey(record.volume, area);
    if (!tree || !IsLinkIndex(tree)) return kNotApplied | kCheckEach;
    // Held until return, so that the lookups for all targets see the same state of the index.
    BTreeReadLock lock(tree);
    const uint32_t candidates = uint32_t(record.candidates.Count());
    const uint32_t count = uint32_t(targets.Count());
    DocArray found;
    // The product is taken in 64 bits because 70,000 candidates times 70,000 targets would
    // overflow 32. With 20 candidates and 5 targets the product is 100 and the index is walked;
    // with 33 and 3 it is 99 and each pair is probed.
    if (uint64_t(candidates) * count >= kProbeLimit) {
        if (mode == kNone) {
            found.Assign(record.candidates);
            for (uint32_t i = 0; i < count; ++i) {
                DocArray sources;
                AddSources(tree, targets.GetAt(i), sources);
                found.Subtract(sources);
                if (found.Count() == 0) return 0;
            }
            result.Union(found);
            return 0;
        }
        // The first target's sources seed the set, since intersecting with an empty set would
        // leave it empty. They come straight from the index and are not cut down to the
        // candidates.
        AddSources(tree, targets.GetAt(0), found);
        for (uint32_t i = 1; i < count; ++i) {
            // An empty intersection stays empty whatever follows, whereas a union still needs the
            // remaining targets.
            if (mode == kAll && found.Count() == 0) break;
            DocArray sources;
            AddSources(tree, targets.GetAt(i), sources);
            if (mode == kAll) {
                found.Intersect(sources);
            } else {
                found.Union(sources);
            }
        }
        result.Union(found);
        return kInArea;
    }
    if (mode == kNone) found.Assign(record.candidates);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t target = targets.GetAt(i);
        DocArray linking;
        for (int32_t c = 0; c < record.candidates.Count(); ++c) {
            const uint32_t document = record.candidates.GetAt(uint32_t(c));
            uint8_t pair[DateKey::kPairSize];
            // Built anew for every candidate, because Find overwrites pair with the key it found.
            tree->MakeKey(pair, &target, document);
            if (tree->Find(pair, 0)) linking.Insert(document);
        }
        // Say candidates 1 to 4 are probed, with 1 and 2 linking to the first target and 2 and 3
        // to the second. kNone leaves 4, kAll leaves 2, and otherwise the result is 1, 2 and 3.
        // For kAll the first round takes the union branch to seed the set.
        if (mode == kNone) {
            found.Subtract(linking);
        } else if (mode == kAll && i > 0) {
            found.Intersect(linking);
        } else {
            found.Union(linking);
        }
    }
    result.Union(found);
    return mode == kNone ? 0u : uint32_t(kInArea);
}

int LinkCondition::MatchDocument(DataBaseVolume*, Doc& document) {
    if (targets.Count() == 0 || number == 2) return 1;
    // The document's links of the condition's attribute: link fields and
    // link lists of that number.
    DocArray links;
    for (uint16_t type : {uint16_t(kLinkFieldType), uint16_t(kArrayFieldType)}) {
        // The loop ends at the first field of another type or number, so it counts on matching
        // fields following one another in the document.
        for (TavrixField* f = document.FindField(type, number); f && f->TypeCode() == type && f->FieldNumber() == number;
             f = document.NextField(f)) {
            if (type == kArrayFieldType) {
                links.Union(static_cast<ArrayField*>(f)->Documents());
            } else {
                links.Insert(f->GetValue());
            }
        }
    }
    if (mode == kAll) {
        // Equal counts mean that no target was lost. With targets 5 and 8 and links 5 and 9, only
        // 5 remains, and 1 against 2 is no match.
        DocArray all(targets);
        all.Intersect(links);
        return all.Count() == targets.Count() ? 1 : 0;
    }
    const bool any = links.Intersects(targets) != 0;
    return (mode == kNone) != any ? 1 : 0;
}

uint16_t FieldNameHash(const char* keyText) {
    const uint16_t crc = Crc16(keyText, uint32_t(strlen(keyText)));
    // Zero is never returned; a CRC of 0 and a CRC of 1 therefore both give 1.
    return crc ? crc : 1;
}

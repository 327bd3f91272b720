// The context query over the word index, over the words of a text, and the
// hits of a text being read.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/DocArray.h"
#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/btree/BTreeCache.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/keys/StringKey.h"
#include "database/keys/VarSizeKey.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/SplitWords.h"
#include "database/wordindex/UserDictionaries.h"
#include "database/wordindex/WordKeys.h"
#include "database/wordindex/WordSample.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/DocTextField.h"
#include "search/ContextCondition.h"
#include "TextScan.h"

namespace {

using text_scan::QueryToken;
using text_scan::kTextYes;
constexpr uint32_t kMaxSearchedValue = 256;  // bytes of a string value that are searched

}  // namespace

// --- Over the word index ---

void ContextCondition::NearDocuments(uint32_t index, DocArray& out) {
    // Intersects the document sets that EvaluateIndex has just put into the samples, going down
    // into nested nears. Order and distance are not looked at, so the set may be too wide and the
    // caller marks it approximate. The first set is assigned, because intersecting it with an
    // empty start would give nothing.
    bool first = true;
    for (const NearOperand& operand : nears[index].operands) {
        if (operand.index == kUnused) break;
        DocArray nested;
        // The recursion ends because the parser adds an inner near before the one that holds it,
        // so a nested index is lower than its holder's.
        if (operand.isNear) NearDocuments(operand.index, nested);
        const DocArray& set = operand.isNear ? nested : samples[operand.index]->Documents();
        if (first) {
            out.Assign(set);
            first = false;
        } else {
            out.Intersect(set);
        }
    }
}

// Runs the postfix commands on a stack of document sets. The return value is nonzero when the
// outcome may include documents that do not match; an approximate set can be too wide but must not
// miss a match. A command list with nothing before kEnd leaves the stack empty and ends in an
// error, so callers test for that first.
int ContextCondition::EvaluateIndex(WordsPositions& words, DocArray& result, int fields) {
    for (auto& sample : samples) {
        DocArray& set = sample->Documents();
        set.Clear();
        words.CollectDocuments(*sample, set, fields, Dictionaries());
        // The set is replaced on each call, but this count is added to, so it sums over the calls.
        sample->documentCount += uint32_t(set.Count());
    }
    IndexStack stack;
    auto pop = [&] {
        if (stack.empty()) ThrowError(kErrBounds, 0);
        IndexResult top = std::move(stack.back());
        stack.pop_back();
        return top;
    };
    for (cursor = 0; cursor < commands.size(); ++cursor) {
        const EvalCommand& command = commands[cursor];
        if (command.token == QueryToken::kEnd) break;
        switch (command.token) {
            case QueryToken::kWord:
                stack.push_back({0, samples[command.operand]->Documents()});
                break;
            case QueryToken::kAnd:
            case QueryToken::kOr:
            case QueryToken::kAndNot: {
                IndexResult y = pop();
                // stack.back() after the comma gives both branches the same reference type, so x
                // is the left operand in place and the changes below stay on the stack.
                IndexResult& x = stack.empty() ? (ThrowError(kErrBounds, 0), stack.back()) : stack.back();
                if (command.token == QueryToken::kAnd) {
                    x.set.Intersect(y.set);
                } else if (command.token == QueryToken::kOr) {
                    x.set.Union(y.set);
                } else if (!y.approximate) {
                    // An approximate y is not subtracted. If y = {2, 3} only says that both words
                    // occur, document 2 may hold them far apart and still be a right answer, so x
                    // keeps it and becomes approximate itself.
                    x.set.Subtract(y.set);
                }
                x.approximate = uint16_t(x.approximate || y.approximate);
                break;
            }
            default: {
                // Nears, distances and phrases all arrive here, since each carries an index into
                // nears as its operand.
                IndexResult near{1, DocArray()};
                NearDocuments(command.operand, near.set);
                stack.push_back(std::move(near));
                break;
            }
        }
    }
    if (stack.empty()) ThrowError(kErrBounds, 0);
    result.Union(stack.back().set);
    return stack.back().approximate;
}

bool ContextCondition::HasSpecialSample() const {
    for (const auto& sample : samples)
        if (WordHasDigitOrSeparator(sample->Text()) || strpbrk(sample->Text(), "*?")) return true;
    return false;
}

bool ContextCondition::MatchString(const char* value, const LanguageSpecificInfo* language) {
    if (commands.empty()) return true;
    TextScan scan(*this, language);
    return scan.ScanString(value);
}

// Tests each key's text once and adds the document number held in the same key, so no document is
// read. The read lock is held for the whole walk.
void ContextCondition::ScanStringIndex(BTree* tree, const LanguageSpecificInfo* language, DocArray& result) {
    BTreeReadLock lock(tree);
    std::vector<uint8_t> key(tree->KeySize() + 1);
    DocArrayBatch batch(&result);
    for (bool found = tree->First(key.data()) != 0; found;) {
        const char* text = reinterpret_cast<const char*>(&key[VarSizeKey::kTextOffset]);
        if (MatchString(text, language)) batch.Add(tree->SplitKey(key.data(), nullptr));
        if (!tree->StepForward(0)) break;
        LinkRef pin(tree->Cache(), tree->CurrentPage());
        tree->CopyKey(key.data(), pin.Page());
    }
    // Adds what the batch still holds; without this the last documents could be lost.
    batch.Flush();
}

// Chooses the cheapest way to answer for one volume. The returned flags tell the caller whether
// result is exact, whether the condition was not applied, and whether each document, or its text
// too, must still be checked.
uint32_t ContextCondition::EvaluateVolume(VolumeRecord& record, DocArray& result, uint16_t area, DataBaseYield*) {
    DataBaseVolume* volume = record.volume;
    WordsPositions* words = WordsPositionsOf(volume);
    const int32_t candidates = record.candidates.Count();
    const bool wholeText = number == kAnyAttribute;
    // Nothing to look for restricts nothing.
    if (commands.size() <= 1) return kNotApplied;
    if (!words && wholeText) return kNotApplied | kCheckEach | kCheckText;
    bool special = false;
    if (number == 1) {
        // Words with digits and separators carry no field flags in the word
        // index, and masks are cheaper to test on the names themselves.
        special = HasSpecialSample();
        // With so few candidates, checking each one replaces the index work.
        if (candidates < 10) return kNotApplied | kCheckEach;
        // Without a given area, the indexes of field 1 are scanned for each structure entry that
        // has a string one. With an area, such words go on to the single index looked up at the
        // end.
        if ((special || !words) && area == kAnyArea) {
            const DefAreas* structure = volume->Structure();
            for (uint32_t i = 0; structure && i < structure->Count(); ++i) {
                BTree* tree = volume->FindIndex(structure->NumberAt(i), 1);
                if (tree && dynamic_cast<StringKey*>(tree)) ScanStringIndex(tree, volume, result);
            }
            return kExact;
        }
    }
    if (wholeText || (number == 1 && !special && words)) {
        if (candidates <= 5) return wholeText ? kNotApplied | kCheckEach | kCheckText : kNotApplied | kCheckEach;
        DocArray found;
        // The last argument asks for occurrences in fields when the condition is on field 1, and
        // for the whole text otherwise.
        const int approximate = EvaluateIndex(*words, found, number == 1);
        found.Intersect(record.candidates);
        if (!approximate) {
            result.Union(found);
            return kExact;
        }
        if (!wholeText) {
            result.Union(found);
            return kCheckEach;
        }
        // Only nears and phrases make the set approximate, so the word places get a chance to
        // settle it before the texts have to be read.
        return CheckByPlaces(volume, found, result) ? kExact : kCheckEach | kCheckText;
    }
    BTree* tree = GetIndexKey(volume, area);
    if (!tree || !dynamic_cast<StringKey*>(tree) || candidates <= 9) return kNotApplied | kCheckEach;
    ScanStringIndex(tree, volume, result);
    return kExact | kInArea;
}

// --- Over a document ---

int ContextCondition::MatchDocument(DataBaseVolume* volume, Doc& document) {
    if (commands.size() <= 1) return 1;
    const LanguageSpecificInfo* language = volume ? static_cast<const LanguageSpecificInfo*>(volume) : Language();
    TextScan scan(*this, language);
    if (number == kAnyAttribute) {
        if (document.ReadMode() == 1) return 1;  // read without texts: the index answered for it
        // The walk stops at the first field of another type, so it relies on text fields standing
        // next to each other in the document.
        for (TavrixField* f = document.FindFieldOfType(kTextFieldType); f && f->TypeCode() == kTextFieldType;
             f = document.NextField(f)) {
            auto* text = dynamic_cast<FindDocTextField*>(f);
            if (text && scan.ScanField(*text)) return 1;
        }
        return 0;
    }
    for (TavrixField* f = document.FindField(kStringFieldType, number);
         f && f->TypeCode() == kStringFieldType && f->FieldNumber() == number; f = document.NextField(f)) {
        char value[kMaxSearchedValue + 1] = {};
        f->GetText(value, sizeof value);
        // Ends the string even if GetText filled the whole buffer, so the scan cannot run past it.
        value[kMaxSearchedValue] = 0;
        if (scan.ScanString(value)) return 1;
    }
    return 0;
}

// --- Hits ---

void ContextCondition::ApplyHits() {
    if (!hitsChosen) return;
    for (auto& sample : samples) sample->flags |= WordSample::kNotSelected;
    for (auto& near : nears) near.selected = 0;
    // Terms share one numbering: nears first, then samples. With 2 nears, term 1 is nears[1] and
    // term 3 is samples[1]. Numbers past the end are ignored.
    for (uint32_t term : hitTerms) {
        if (term < nears.size()) {
            nears[term].selected = 1;
        } else if (term - nears.size() < samples.size()) {
            samples[term - nears.size()]->flags &= ~WordSample::kNotSelected;
        }
    }
}

void ContextCondition::SetContextHits(const std::vector<uint32_t>& terms) {
    // The terms are kept as well as applied, because a new parse rebuilds samples and nears and
    // has to set their marks again.
    hitTerms = terms;
    hitsChosen = true;
    ApplyHits();
}

void ContextCondition::CollectHighlightWords(DataBase* db, std::vector<uint32_t>& terms) {
    try {
        Compile(db);
    } catch (const ParcerError&) {
        nears.clear();  // the words alone are marked
    }
    const uint32_t nearCount = uint32_t(nears.size());
    std::vector<bool> taken(nearCount + samples.size(), false);
    for (uint32_t i = 0; i < samples.size(); ++i) taken[nearCount + i] = true;
    // Only outermost terms stay: each operand of a near is dropped in favour of the near. For "A
    // B" C there is one near, so the words are terms 1, 2 and 3; terms 1 and 2 are dropped,
    // leaving 0 and 3. When bit 0 of mode is set, the words are listed and the nears are not.
    if (!(mode & 1)) {
        for (uint32_t i = 0; i < nearCount; ++i) taken[i] = true;
        for (const NearOperation& near : nears) {
            for (const NearOperand& operand : near.operands) {
                if (operand.index == kUnused) break;
                taken[operand.isNear ? operand.index : nearCount + operand.index] = false;
            }
        }
    }
    for (uint32_t term = 0; term < taken.size(); ++term)
        if (taken[term]) terms.push_back(term);
}

// Finds the next chosen hit from where the text is read, leaves the text at its start and returns
// its length in bytes, or 0 if there is none.
uint32_t ContextCondition::SearchInText(VMapText& text, uint32_t count, Doc* document, int reparse) {
    if (!document) return 0;
    if (reparse) {
        changed = 1;
        try {
            Compile(document->Database());
        } catch (const ParcerError&) {
            nears.clear();
        }
        // Parse applies the hits only when it succeeds, so they are applied again for a query that
        // failed.
        ApplyHits();
    }
    if (commands.empty() && samples.empty()) return 0;
    struct Walk {
        TextScan scan;
        WordWalkControl control;
        uint32_t start = 0, length = 0;
        const ContextCondition* condition;
    };
    LanguageSpecificInfo* language = database ? database->GetLanguageInfo() : &DefaultLanguageInfo();
    Walk walk{TextScan(*this, language), {}, 0, 0, this};
    walk.scan.Reset();
    // The lambda captures nothing, so its state travels through the user pointer.
    auto sink = [](char* word, int32_t offset, int, uint32_t number, void* user) {
        auto* w = static_cast<Walk*>(user);
        if (!w->scan.Take(word, offset, number)) return;
        const uint32_t length = uint32_t(strlen(word));
        // Nears are tried before the single word, so a phrase completed by this word is marked
        // whole.
        for (const NearOperation& near : w->condition->nears) {
            if (near.state != kTextYes || !near.selected) continue;
            uint32_t low = uint32_t(offset), high = uint32_t(offset);
            w->scan.ByteSpan(near, low, high);
            w->start = low;
            // high is where the last word starts, so its length is added: words at 10 and 16, the
            // last one 5 bytes long, give 16 + 5 - 10 = 11.
            w->length = high + length - low;
            w->control.stop = 1;
            return;
        }
        if (w->scan.matched && !(w->scan.matched->flags & WordSample::kNotSelected)) {
            w->start = uint32_t(offset);
            w->length = length;
            w->control.stop = 1;
        }
    };
    uint32_t counter = 0;
    text.ForEachWord(count, sink, language, 1, &counter, 1, &walk, &walk.control);
    if (!walk.length) return 0;
    text.Seek(walk.start);
    return walk.length;
}

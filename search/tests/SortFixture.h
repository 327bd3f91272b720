// Verbs for the sorting tests: documents of area 10 (search/tests/
// SearchFixture.h) with chosen names and dates, saved into chosen volumes,
// and the order a sort gives.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SearchFixture.h"
#include "database/btree/BTreeLocks.h"
#include "search/FindByPrefix.h"
#include "search/SortDocs.h"

namespace sort_test {

using search_test::kArea;
using search_test::kDate;
using search_test::kName;

// The check of a key text and its zero.
inline uint16_t Check(const char* key) {
    return SortValueCheck(reinterpret_cast<const uint8_t*>(key), uint32_t(strlen(key)) + 1);
}

class SortTest : public search_test::SearchTest {
protected:
    // A document with these names (one field each) and date; number: a
    // document the volume's copy replaces (0: a new one).
    uint32_t Add(DataBaseVolume* volume, std::vector<std::string> names, PackedDate date = 0, uint32_t number = 0) {
        Doc doc(database.get());
        doc.SetArea(kArea);
        if (number) doc.SetNumber(number);
        for (const std::string& name : names) {
            auto field = std::make_unique<StringField>(name.c_str(), kName);
            doc.AddField(field.get());
            field.release();
        }
        if (date) {
            auto field = std::make_unique<DateField>(kDate, date);
            doc.AddField(field.get());
            field.release();
        }
        doc.BeginSave(nullptr, volume, Doc::LockNumber::kYes);
        doc.Store(locks.get());
        doc.EndSave();
        return doc.Number();
    }
    // Saves in one lock set until Flush: many documents cost less.
    void Batch() { locks = std::make_unique<Locks>(); }
    void Flush() {
        if (!locks) return;
        database->FlushIndexes(nullptr);
        locks.reset();
        FlushDocUpdates();
    }

    static ShortArray Fields(std::initializer_list<uint16_t> fields, uint16_t area = kArea) {
        ShortArray s;
        s.area = area;
        for (uint16_t f : fields) s.Append(f);
        return s;
    }
    static DocArray Set(const std::vector<uint32_t>& numbers) {
        DocArray set;
        for (uint32_t n : numbers) set.Insert(n);
        return set;
    }
    // The whole order, sorting to the end.
    static std::vector<uint32_t> Order(SortDocs& sort) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < sort.Count(); ++i) out.push_back(sort.GetDocument(i));
        return out;
    }
    SortHash& Hash() { return *SortHash::Of(database.get()); }
    std::vector<uint32_t> Walk(SArray* array) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0;; ++i) {
            array->Fill(i);
            if (i >= array->Count()) return out;
            out.push_back(array->EntryAt(i).document);
        }
    }

    std::unique_ptr<Locks> locks;
};

}  // namespace sort_test

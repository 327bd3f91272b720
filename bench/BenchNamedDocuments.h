// Documents of one area named by two generated words, saved in batches as
// the benchmarks that sort or list by name build them.
#pragma once

#include <memory>
#include <random>
#include <string>

#include "BenchDocuments.h"
#include "core/DocArray.h"
#include "database/app/DataBase.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"

namespace bench_docs {

// Saves count documents of area with a name in attribute field, flushing
// the indexes every 1000; fill(document, i) adds further fields before the
// save, visit(number, name) sees each one saved.
template <class Visit, class Fill>
void SaveNamedDocuments(DataBase& database, uint16_t area, uint16_t field, uint32_t count, uint32_t seed,
                        Visit visit, Fill fill) {
    std::mt19937 rng(seed);
    auto locks = std::make_unique<Locks>();
    for (uint32_t i = 0; i < count; ++i) {
        const std::string name = Word(rng) + " " + Word(rng);
        Doc doc(&database);
        doc.SetArea(area);
        doc.SetStringField(field, name.c_str());
        fill(doc, i);
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.Store(locks.get());
        doc.EndSave();
        if (i % 1000 == 999) {
            database.FlushIndexes(nullptr);
            locks = std::make_unique<Locks>();
        }
        visit(doc.Number(), name);
    }
    database.FlushIndexes(nullptr);
}

// Calls visit(number, name) for every document of database that has a name,
// reading each whole as the benchmarks that look a document up by name do.
template <class Visit>
void ForEachDocumentName(DataBase& database, Visit visit) {
    DocArray all;
    database.AllDocuments(all);
    for (int32_t i = 0; i < all.Count(); ++i) {
        Doc doc(&database);
        doc.Read(all.GetAt(uint32_t(i)));
        if (const char* name = doc.GetNameText(0)) visit(doc.Number(), name);
    }
}

template <class Visit>
void SaveNamedDocuments(DataBase& database, uint16_t area, uint16_t field, uint32_t count, uint32_t seed,
                        Visit visit) {
    SaveNamedDocuments(database, area, field, count, seed, visit, [](Doc&, uint32_t) {});
}

}  // namespace bench_docs

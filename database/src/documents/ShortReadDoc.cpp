// The short-read cache of a database and its shared documents.
#include <memory>

#include "core/Error.h"
#include "database/documents/Doc.h"
#include "database/documents/DocCaches.h"

// Hands out short-read documents that are shared by reference count and cached in order of
// document number. Read returns a cached document while its signature is current; a single
// outdated hit empties the whole cache before the document is read again. The cache and the caller
// hold separate references, so a document in use outlives its cache entry until the caller's
// Release.
SharedDoc::~SharedDoc() { delete doc; }

void SharedDoc::Release() {
    if (--references <= 0) delete this;
}

DataBaseCache* ShortReadDoc::Make(DataBase& database) { return new ShortReadDoc(database); }

ShortReadDoc::~ShortReadDoc() { Clear(); }

int ShortReadDoc::Entries::Compare(const void* key, const RDoc& element) const {
    const uint32_t a = *static_cast<const uint32_t*>(key), b = element.doc->Get()->Number();
    return a < b ? -1 : a > b ? 1 : 0;
}

void ShortReadDoc::Clear() {
    // The array goes first: a document released here may not find itself
    // in a half-emptied cache.
    const uint32_t n = entries.Count();
    // Allocated before anything changes, so that a failure here leaves the cache whole.
    std::unique_ptr<SharedDoc*[]> docs(new SharedDoc*[n ? n : 1]);
    for (uint32_t i = 0; i < n; ++i) docs[i] = entries[i].doc;
    entries.Free();
    for (uint32_t i = 0; i < n; ++i) docs[i]->Release();
}

int ShortReadDoc::Release() {
    if (entries.Count() < 1000) return 0;
    Clear();
    return 1;
}

SharedDoc* ShortReadDoc::Read(uint32_t number) {
    if (entries.Count()) {
        const int32_t i = entries.IndexOf(&number);
        if (i >= 0) {
            RDoc& entry = entries[uint32_t(i)];
            if (entry.signature.IsCurrent(database)) {
                entry.doc->AddRef();
                return entry.doc;
            }
            Clear();
        }
    }
    auto doc = std::make_unique<Doc>(&database);
    doc->ReadShortData(number, 1);
    SharedDoc* shared = new SharedDoc(doc.release());
    try {
        RDoc entry{DataBaseSignature(DataBaseSignature::kAllAreas), shared};
        entry.signature.Store(database);
        entries.InsertSorted(&number, entry);
    } catch (...) {
        // The array did not take the document, so this drops its only reference and deletes it.
        shared->Release();
        throw;
    }
    // The first reference stays with the cache; this one is the caller's.
    shared->AddRef();
    return shared;
}

SharedDoc* DataBase::ReadShortDoc(uint32_t number) {
    if (auto* cache = dynamic_cast<ShortReadDoc*>(Cache(DataBaseCache::kShortReads))) return cache->Read(number);
    // A database made without the cache reads every time.
    auto doc = std::make_unique<Doc>(this);
    doc->ReadShortData(number, 1);
    // No AddRef here: the caller gets the reference the object starts with.
    return new SharedDoc(doc.release());
}

// The script "Document" object: a counted holder of one document, which may
// be absent. Several objects may share a holder; the last one to go deletes
// the document when the holder owns it. A document handed in by the host
// stays the host's.
//
// Only the host makes these objects for now; scripts get them as arguments
// and results.
#pragma once

#include <cstdint>
#include <memory>

#include "script/ClassObj.h"
#include "script/ValObj.h"

class DataBase;
class Doc;
class TavrixField;

extern ClassPtr DocumentClass;  // "Document"

class DocVal : public ValObj {
public:
    // Holds no document.
    DocVal();
    // Over document, which the caller keeps (null: none).
    explicit DocVal(Doc* document);
    // Shares other's holder.
    DocVal(const DocVal& other);
    DocVal& operator=(const DocVal&) = delete;
    ~DocVal() override;

    // Replaces the document by a new one of database, read with the short
    // read when readMode is 1 and fully when it is 0; number 0 leaves it
    // empty. Errors: the read's (the object then holds the new, empty
    // document).
    void Rebind(uint32_t number, DataBase* database, int readMode);
    // Replaces the document by document, read already; the object owns it.
    void Adopt(std::unique_ptr<Doc> document);

    Doc* Document() const;
    // 0 without a document.
    uint32_t Number() const;
    // The document's field of that attribute; null without a document.
    TavrixField* FieldOfAttribute(uint16_t attribute) const;

private:
    struct Holder {
        int32_t references = 1;
        Doc* document = nullptr;
        bool owned = false;
    };
    static void Drop(Holder* holder);

    Holder* holder;  // counted, never null
};

// Destroys one element of an array of DocVal made in place.
void DestroyDocVal(DocVal* element);

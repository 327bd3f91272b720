#include "scriptlib/DocVal.h"

#include <memory>

#include "database/documents/Doc.h"

ClassPtr DocumentClass("Document", nullptr);

DocVal::DocVal() : ValObj(DocumentClass.GetClass()), holder(new Holder) {}

DocVal::DocVal(Doc* document) : DocVal() { holder->document = document; }

DocVal::DocVal(const DocVal& other) : ValObj(DocumentClass.GetClass()), holder(other.holder) {
    ++holder->references;
}

DocVal::~DocVal() { Drop(holder); }

void DocVal::Drop(Holder* holder) {
    if (--holder->references > 0) return;
    if (holder->owned) delete holder->document;
    delete holder;
}

void DocVal::Rebind(uint32_t number, DataBase* database, int readMode) {
    auto fresh = std::make_unique<Holder>();
    fresh->document = new Doc(database);
    fresh->owned = true;
    Drop(holder);
    holder = fresh.release();
    if (number == 0) return;
    if (readMode == 1)
        holder->document->ReadShortData(number, 1);
    else
        holder->document->Read(number);
}

void DocVal::Adopt(std::unique_ptr<Doc> document) {
    auto fresh = std::make_unique<Holder>();
    fresh->document = document.release();
    fresh->owned = true;
    Drop(holder);
    holder = fresh.release();
}

Doc* DocVal::Document() const { return holder->document; }

uint32_t DocVal::Number() const { return holder->document ? holder->document->Number() : 0; }

TavrixField* DocVal::FieldOfAttribute(uint16_t attribute) const {
    return holder->document ? holder->document->FieldOfAttribute(attribute) : nullptr;
}

void DestroyDocVal(DocVal* element) { element->~DocVal(); }

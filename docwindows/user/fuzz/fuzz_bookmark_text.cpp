// Arbitrary bytes as a selection for a bookmark's proposed name, and as the
// place (field 4) of a stored bookmark read and searched for when a
// document is shown: nothing is read past the input, the name keeps the
// folding rules, and a short place is refused by the read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/Fields.h"
#include "database/fields/MarkField.h"
#include "database/wordindex/SplitWords.h"
#include "viewer/ViewerHooks.h"

namespace {

void CheckName(const uint8_t* data, size_t size, int max) {
    // An exact copy: a read past it is the sanitizer's to see.
    std::unique_ptr<char[]> bytes(new char[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    std::unique_ptr<char[]> name(CopyBookmarkText(bytes.get(), int(size), max));
    const size_t length = std::strlen(name.get());
    if (length > size || length > size_t(max)) abort();
    for (size_t i = 0; i < length; i++) {
        const auto b = uint8_t(name[i]);
        if (IsBoxChar(b)) abort();
    }
    if (length && name[0] == ' ' && uint8_t(data[0]) >= 0x20) {
        // A leading blank only from a control byte somewhere before the first
        // other byte.
        bool control = false;
        for (size_t i = 0; i < size && !control; i++) {
            const auto b = uint8_t(data[i]);
            if (b < 0x20) control = true;
            else if (b != ' ' && !IsBoxChar(b)) break;
        }
        if (!control) abort();
    }
}

void CheckPlace(const uint8_t* data, size_t size) {
    VirtualText record;
    const uint8_t head[] = {1, 0, 1, 0, uint8_t(kMarkFieldType), 0, 4, 0};
    record.Write(head, sizeof head);
    if (size) record.Write(data, uint32_t(size));
    record.Seek(0);
    Fields bookmark;
    try {
        bookmark.Read(record, ReadScope::kAllFields, nullptr);
    } catch (const Error&) {
        return;  // a short place: no place read
    }
    if (record.Tell() > record.Size()) abort();
    auto* place = dynamic_cast<MarkField*>(bookmark.FindField(kMarkFieldType, 4));
    if (!place) return;
    if (size < WordAnchor::kStoredSize) abort();
    VirtualText text;
    static const char sample[] = "Alpha beta gamma delta epsilon zeta eta theta iota kappa";
    text.Write(sample, sizeof sample - 1);
    text.Seek(0);
    try {
        text.FindHashedWords(place->Anchor().hashes, text.Size(), nullptr);
    } catch (const Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (RegisterWordSplitter(), true);
    (void)registered;
    if (size > 0xFFFF) return 0;
    CheckName(data, size, 120);
    CheckName(data, size, int(size));
    CheckPlace(data, size);
    return 0;
}

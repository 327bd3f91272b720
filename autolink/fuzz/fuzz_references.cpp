// Arbitrary paragraph bytes before a document link, and an arbitrary cited
// text: reading the references and applying them either end or raise an
// Error; nothing else may happen.
//
// Input: u16 length L of the paragraph bytes, the L bytes, then the cited
// text, its paragraphs separated by byte 0xFF.
#include <cstdint>
#include <string>

#include "References.h"
#include "TestLanguage.h"
#include "autolink/AutoLinker.h"
#include "core/Error.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"

namespace {

// Marker bytes would need marker entries; arbitrary ones become blanks.
std::string Plain(const uint8_t* bytes, size_t n) {
    std::string s(reinterpret_cast<const char*>(bytes), n);
    for (char& c : s)
        if (c == 0 || c == 1 || c == 4 || c == 5) c = ' ';
    return s;
}

DocObjText* Append(DocTextField& field, const std::string& bytes) {
    auto* p = new DocObjText(&field, int32_t(field.Count()));
    field.InsertObject(p, -1);
    if (!bytes.empty()) p->Text().Write(bytes.data(), uint32_t(bytes.size()));
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    static LanguageSpecificInfo language = TestLanguage();
    RegisterWordIndex();
    size_t length = size >= 2 ? (data[0] | (data[1] << 8)) : 0;
    const uint8_t* rest = data + std::min<size_t>(size, 2);
    size_t restSize = size - std::min<size_t>(size, 2);
    length = std::min(length, restSize);
    try {
        DocTextField field(3);
        DocObjText* paragraph = Append(field, Plain(rest, length));
        paragraph->Text().Seek(paragraph->Text().Length());
        paragraph->AppendMarkedText(kEngineDocLink, 7, "LINK");

        DocTextField cited(3);
        std::string text = Plain(rest + length, restSize - length);
        for (size_t from = 0;;) {
            const size_t cut = text.find('\xFF', from);
            Append(cited, text.substr(from, cut == std::string::npos ? std::string::npos : cut - from));
            if (cut == std::string::npos) break;
            from = cut + 1;
        }

        for (int pass = 0; pass < 2; pass++) {
            StringsUser& cursor = paragraph->Text();
            const uint32_t index = paragraph->Markers().Count() - 1;
            cursor.SeekString(index);
            const uint32_t open = cursor.Tell() - 1;
            if (open == 0) break;
            auto list = ParseReferenceText(cursor, open - 1, pass ? &language : nullptr);
            if (!list) break;
            uint32_t marker = index;
            ApplyReference(cited, 7, *paragraph, marker, *list, &language);
        }
    } catch (const Error&) {
    }
    return 0;
}

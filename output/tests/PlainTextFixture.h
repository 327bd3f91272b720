// Verbs of the plain-text conversion tests: texts in paged memory, the
// paragraphs of a text field as {style, bytes}, and the generated documents
// kept under tests/data/plaintext (gen-corpus, seed 2, 300 documents, widths
// 72 and 65, Windows-1251 with CR LF).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/VirtualText.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"

namespace plaintext_test {

inline void Fill(VirtualText& text, const std::string& bytes) {
    text.Clear();
    if (!bytes.empty()) text.Write(bytes.data(), uint32_t(bytes.size()));
    text.Seek(0);
}

inline std::string All(VMapText& text) {
    std::string out(text.Size(), '\0');
    text.Seek(0);
    if (!out.empty()) text.Read(out.data(), text.Size(), MustFill::Yes);
    text.Seek(0);
    return out;
}

inline std::string Bytes(DocObjText& paragraph) {
    std::vector<uint8_t> b = paragraph.Bytes();
    return std::string(b.begin(), b.end());
}

struct Para {
    uint16_t style;
    std::string text;
};

inline std::vector<Para> Paragraphs(DocObjOwner& owner) {
    std::vector<Para> out;
    for (uint32_t i = 0; i < owner.Count(); i++)
        if (auto* p = dynamic_cast<DocObjText*>(owner.ObjectAt(i))) out.push_back({p->Style(), Bytes(*p)});
    return out;
}

inline DocObjText* AddParagraph(DocTextField& field, const std::string& bytes) {
    auto* p = new DocObjText(&field, int32_t(field.Count()));
    field.InsertObject(p, -1);
    if (!bytes.empty()) p->Text().Write(bytes.data(), uint32_t(bytes.size()));
    return p;
}

inline std::string ReadData(const std::string& name) {
    std::ifstream in(std::string(OUTPUT_TEST_DATA) + "/plaintext/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Words: runs of bytes other than blanks, tabs and line ends.
inline std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

// Windows-1251 of a UTF-8 literal (Cyrillic, ASCII and a few signs only).
inline std::string Cp(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = uint8_t(utf8[i]);
        if (c < 0x80) {
            out.push_back(char(c));
            i++;
            continue;
        }
        uint32_t code = 0;
        if ((c & 0xE0) == 0xC0) {
            code = (c & 0x1Fu) << 6 | (uint8_t(utf8[i + 1]) & 0x3Fu);
            i += 2;
        } else {
            code = (c & 0x0Fu) << 12 | (uint8_t(utf8[i + 1]) & 0x3Fu) << 6 | (uint8_t(utf8[i + 2]) & 0x3Fu);
            i += 3;
        }
        if (code >= 0x410 && code <= 0x44F) {
            out.push_back(char(0xC0 + (code - 0x410)));
        } else if (code == 0x401) {
            out.push_back(char(0xA8));
        } else if (code == 0x451) {
            out.push_back(char(0xB8));
        } else {
            out.push_back('?');
        }
    }
    return out;
}

}  // namespace plaintext_test

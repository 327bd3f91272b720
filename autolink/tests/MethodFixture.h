// Verbs of the recognition-method tests: a volume of linked acts (the
// shared corpus structure) with the search engine, acts and rule documents
// written in UTF-8 here and stored as Windows-1251, a method run over one
// act, and its text read back with the links shown as [text|target] (a
// link to a place as [text|@document]).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "TestLanguage.h"
#include "autolink/AutoLinker.h"
#include "core/PackedDate.h"
#include "database/app/AppDataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "linkcorpus/LinkCorpus.h"
#include "search/SearchEngine.h"

namespace method_test {

namespace lc = link_corpus;

// One byte for each Russian letter, so size() of the result is the length the text has in a stored
// paragraph.
inline std::string W(std::string_view utf8) { return lc::ToCp1251(utf8); }

// Windows-1251 back to UTF-8, for readable expectations.
inline std::string Utf8(const std::string& cp1251) {
    std::string out;
    for (char c : cp1251) {
        // Plain char may be signed; without the cast the bytes from 0x80 on could turn negative
        // and miss the ranges below.
        const uint8_t b = uint8_t(c);
        uint32_t cp = b;
        // The 64 letters from 0xC0 on lie in the same order in Unicode, so one offset does: 0xCF
        // gives 0x41F. High bytes not named here come out as "?".
        if (b >= 0xC0)
            cp = 0x410 + (b - 0xC0);
        else if (b == 0xA8)
            cp = 0x401;
        else if (b == 0xB8)
            cp = 0x451;
        else if (b == 0xB9)
            cp = 0x2116;
        else if (b >= 0x80)
            cp = '?';
        // Letters take two bytes, 0x41F becoming D0 9F; of the characters made above only 0x2116
        // needs three, E2 84 96.
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

class MethodTest : public DataBaseTest {
protected:
    static void SetUpTestSuite() {
        DataBaseTest::SetUpTestSuite();
        RegisterSearchEngine();
    }
    void SetUp() override {
        // The field types and the word index are registered before the volume is created and
        // opened.
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterWordIndex();
        lc::CreateVolume(Path());
        database = std::make_unique<myDataBase>();
        database->AddVolume(Path().c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        database->GetLanguageInfo()->SetLanguageBlock(TestLanguage().LanguageBlock());
        SetAppDataBase(database.get());
        // The log is read back from the test folder, so the pass has to run with that folder as
        // the current one. The old path is kept for TearDown.
        cwd = std::filesystem::current_path();
        std::filesystem::current_path(folder.HostPath(""));
    }
    void TearDown() override {
        // The pass holds a pointer to the database and goes first. The application's pointer is
        // cleared before the database is destroyed, so neither is left pointing at a dead object.
        engine.reset();
        std::filesystem::current_path(cwd);
        SetAppDataBase(nullptr);
        database.reset();
        SetWordIndexFactory(nullptr);
        DataBaseTest::TearDown();
    }

    static uint32_t Date(int year, int month, int day) { return MakePackedDate(year, month, day); }

    uint32_t Named(uint16_t area, std::string_view name) { return lc::SaveNamed(*database, area, W(name)); }
    // Answers the number of the saved act, which is what links show as their target. A zero date,
    // type or body stands for none.
    uint32_t Act(std::string_view title, std::string_view number = "", uint32_t date = 0,
                 std::vector<std::string_view> paragraphs = {}, uint32_t type = 0, uint32_t body = 0) {
        lc::Act act;
        act.title = W(title);
        act.number = W(number);
        act.date = date;
        act.type = type;
        act.body = body;
        for (std::string_view p : paragraphs) act.paragraphs.push_back(W(p));
        return lc::SaveAct(*database, act);
    }
    // Rule documents are read when a method is added, so they have to be saved before Start.
    void Rules(const std::string& name, std::string_view text) { lc::SaveRules(*database, name, W(text)); }

    // A fresh pass with the method; nonzero when it is ready.
    Method* Start(int32_t kind, int32_t key) {
        // The old pass is destroyed before the new one is built; the assignment alone would have
        // both alive for a moment.
        engine.reset();
        engine = std::make_unique<AutoLinker>(database.get());
        // The answer is dropped and the table entry returned instead. A method whose rules did not
        // load has an entry too, so the tests also ask IsReady().
        engine->AddMethod(kind, key);
        return engine->FindMethod(kind, key);
    }
    // Runs the pass's method over the act (not saved) and answers its text,
    // paragraphs joined by "\n".
    std::string Run(int32_t kind, int32_t key, uint32_t act) {
        // The stored act is read anew and the changed copy is dropped at the end, so one act can
        // be run many times. Start must have been called before.
        Doc doc(database.get());
        doc.Read(act);
        engine->ProcessDocument(doc, kind, key);
        return Shown(doc);
    }
    // Starts a pass and runs it over a new act of these paragraphs.
    std::string Link(int32_t kind, int32_t key, std::vector<std::string_view> paragraphs) {
        const uint32_t act = Act("source", "", 0, paragraphs);
        if (!Start(kind, key)) return "no method";
        return Run(kind, key, act);
    }

    static std::string Shown(Doc& doc) {
        std::string out;
        auto* text = dynamic_cast<DocTextField*>(doc.FieldOfAttribute(lc::kText));
        if (!text) return out;
        for (uint32_t i = 0; i < text->Count(); i++) {
            auto* p = dynamic_cast<DocObjText*>(text->ObjectAt(i));
            // Objects that are not text paragraphs, such as tables, are left out.
            if (!p) continue;
            if (i) out += "\n";
            out += Shown(*p);
        }
        return out;
    }
    static std::string Shown(DocObjText& p) {
        MapStringsUser& cursor = p.Text();
        std::string bytes(cursor.Length(), '\0');
        // The cursor is the paragraph's own and may stand anywhere after a pass, so it is put back
        // to the start before the read.
        cursor.Seek(0);
        if (!bytes.empty()) cursor.Read(bytes.data(), cursor.Length(), MustFill::Yes);
        std::string out, plain;
        // The n-th zero byte belongs to the n-th entry of Markers(), so counting them finds the
        // entry. "see", a blank and a run "act" with value 12 come out as "see [act|12]". One open
        // run is remembered, so runs must not be nested.
        uint32_t marker = 0, open = 0;
        for (char c : bytes) {
            if (c == '\0') {
                out += Utf8(plain) + "[";
                plain.clear();
                open = marker++;
            } else if (c == '\1') {
                out += Utf8(plain) + "|";
                plain.clear();
                const DocMarker& m = p.Markers()[open];
                // The low byte holds the kind. For a context marker the value is an index into
                // ContextMarks(), and the document number is taken from there.
                if ((m.kind & 0xFF) == kMarkContext)
                    out += "@" + std::to_string(p.ContextMarks()[m.value].document);
                else
                    out += std::to_string(m.value);
                out += "]";
            } else {
                plain += c;
            }
        }
        out += Utf8(plain);
        // A stored paragraph ends in a blank.
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }
    std::string Log() const {
        // If no log was written the stream gives nothing and the answer is an empty string.
        std::ifstream in(folder.HostPath("autolink.log"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return Utf8(s.str());
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }

    // Declared before the pass, so it is destroyed after it even if TearDown did not run.
    std::unique_ptr<myDataBase> database;
    std::unique_ptr<AutoLinker> engine;
    std::filesystem::path cwd;
};

inline std::string N(uint32_t n) { return std::to_string(n); }

}  // namespace method_test

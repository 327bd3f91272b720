// "HighLight" and "SelContext": a context query taken apart into what the
// user typed where, and into its terms with those a found document marks.
#include <string>

#include "ScriptDataBaseFixture.h"

namespace {

using namespace scriptdb;

// Short scripts build the two query objects and return their contents as one text, which is
// compared with the expected one; a second table holds scripts that must fail with a given code.
class QueryTermsTest : public ScriptDataBaseTest {};

TEST_F(QueryTermsTest, ElementsAndTerms) {
    Open({});
    SourceRun run(database.get());
    struct Case {
        std::string source;
        std::string expected;
    };
    // For the phrase query the terms are 0 the phrase, 1 and 2 its words, 3 the last word. By
    // default "0;3" marks the phrase as a whole; with true as second argument "1;2;3" marks its
    // words instead.
    const Case cases[] = {
        {"h = new HighLight('налог & сбор*'); s = h.Size + ' ' + h.Words + ':'; "
         "for (i = 0; i < h.Size; i++) s = s + ' ' + h[i].Type; return s + ' ' + (h[0].End - h[0].Start);",
         "3 1: 0 2 3 5"},
        {"h = new HighLight('abc def', true); for (i in h) if (h[i].Start == 4) return h[i].toString() + ' ' + h[i].End;",
         "def 7"},
        {"h = new HighLight('abc'); w = h[0]; w.Extra = 5; h = null; return w.toString() + w.Extra + w.Type;",
         "abc50"},
        {"c = new SelContext('\"налог сбор\" ярмарка'); s = c.length + ':'; for (i in c) s = s + ' ' + c[i]; "
         "return s + ' ' + c.default() + ' ' + (c[4] == null);",
         "4: \"НАЛОГ СБОР \" НАЛОГ СБОР ЯРМАРКА 0;3 True"},
        {"return new SelContext('\"налог сбор\" ярмарка', true).default();", "1;2;3"},
        {"c = new SelContext('налог & ('); return c.length + ' ' + c[0] + ' ' + c.default();", "1 НАЛОГ 0"},
    };
    // Converted to one byte per letter, so End - Start is 5 for a five-letter Russian word that
    // takes ten bytes in UTF-8.
    for (const Case& c : cases) EXPECT_EQ(run.Text(W(c.source)), W(c.expected)) << c.source;

    struct Refused {
        const char* source;
        int32_t code;
    };
    // Counts cannot be assigned, and the optional flag accepts neither a number nor a text.
    const Refused refused[] = {
        {"c = new SelContext('a b'); c.length = 1;", kErrUnknownMethod},
        {"new SelContext('a', 5);", kErrCannotCast},
        {"h = new HighLight('a b'); h.Size = 1;", kErrUnknownMethod},
        {"new HighLight('a', 'yes');", kErrCannotCast},
        {"new HighLight();", kErrCannotCast},
    };
    for (const Refused& r : refused) EXPECT_EQ(run.Fails(r.source), r.code) << r.source;
}

}  // namespace

// SQLParser: plans of queries, expressions in postfix, errors and deep nesting refused, rewrites into conditions,
// and table, column and select-list names.
#include <string>

#include "RewriteRules.h"
#include "SQLFixture.h"

namespace {

// Joins plan lines, each written with " \n".
std::string Lines(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* line : lines) out += std::string(line) + " \n";
    return out;
}

// The cases of "WHERE A = 'x'" in T: a column, a text, "=" and COND.
std::string Equal(int column, const char* text, const char* op = "=") {
    // The column is its place in the query's own column list, not its attribute number. Columns of
    // the select list are not counted: in "SELECT A FROM T WHERE B = 'x'", B is number 0.
    return "Operand  # " + std::to_string(column) + " \n\"" + text + "\" \n" + op + " \nCOND \n";
}

using SQLParserTest = SQLFixture;

// Plans are in postfix order. In the long join, tables 0, 1 and 2 come first, "Left join" then
// takes X and T1, and "Cross join" joins T to that result. A star leaves no LIST, even with A
// behind it, a sort without a direction gets ASC, and words after the end of the condition are
// ignored.
TEST_F(SQLParserTest, Plans) {
    struct Case {
        const char* statement;
        std::string plan;
    } cases[] = {
        {"SELECT * FROM T", Lines({"Table # 0", "STOP"})},
        {"SELECT * , A FROM T", Lines({"Table # 0", "STOP"})},
        {"SELECT A FROM T WHERE B = 'x'", Lines({"Table # 0"}) + Equal(0, "x") + Lines({"DNF(1)", "CNF(1)", "LIST", "STOP"})},
        {"SELECT A FROM T ORDER BY 2 DESC", Lines({"Table # 0", "LIST", "2.000000", "DESC", "Order by 1 params", "STOP"})},
        {"SELECT DISTINCT * FROM T ORDER BY T.A, N ASC",
         Lines({"Table # 0", "Operand  # 0", "ASC", "Operand  # 1", "ASC", "Order by 2 params", "DISTINCT", "STOP"})},
        {"SELECT ALL * FROM T CROSS JOIN X NATURAL LEFT OUTER JOIN (T1) WHERE T1.A = 'x' trailing words",
         Lines({"Table # 0", "Table # 1", "Table # 2"}) + Equal(0, "x") +
             Lines({"DNF(1)", "CNF(1)", "Left join", "Cross join", "STOP"})},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Plan(c.statement), c.plan) << c.statement;
}

// What the parser emits before rewriting: operands before operators,
// parameters counted, functions looked up.
TEST_F(SQLParserTest, ExpressionsInPostfix) {
    auto query = std::make_unique<SQLQuery>(database);
    // There is no FROM clause in the text below, so the tables are taken from a compiled statement
    // to let the column names be found.
    query->SetTables(Compile("SELECT * FROM T")->Tables());
    SQLLexer lexer("A + N * 2 = ? AND NOT B NOT BETWEEN ? AND {d '2001-02-03x'} OR RTF(TXT, 'a') LIKE ASCII() "
                   "OR TRUE OR C NOT LIKE 'z' OR N IS NULL");
    // The condition parser is called directly, without the rewriting that ParseStatement leads to.
    // NOT and NOT BETWEEN therefore stay as written, and no COND appears. N is named twice but is
    // Operand 1 both times.
    SQLConditionParser(lexer, *query).ParseExpression();
    EXPECT_EQ(Plan(*query), Lines({"Operand  # 0", "Operand  # 1", "2.000000", "*", "+", "param # 0", "=",
                                   "Operand  # 2", "param # 1", "03.02.2001", "Not Between", "!", "AND",
                                   "Operand  # 3", "\"a\"", "<?\?\?>", "<?\?\?>", "Like", "OR", "TRUE", "OR",
                                   "Operand  # 4", "\"z\"", "Like", "!", "OR", "Operand  # 1", "OR"}));
    // The plan prints functions without their names, so they are checked by position: operation 15
    // is RTF and 16 is ASCII. The first value is the function's code, 2 for RTF and 1 for ASCII,
    // and the second is the number of arguments.
    EXPECT_EQ((*query)[15].a1, 2);  // RTF with two arguments
    EXPECT_EQ((*query)[15].a2, 2);
    EXPECT_EQ((*query)[16].a1, 1);  // ASCII without
    EXPECT_EQ((*query)[16].a2, 0);
    EXPECT_EQ(query->parameterCount, 2);
    // IS was looked at but put back, so the caller can still read it.
    EXPECT_EQ(lexer.NextToken(), kTokIs);  // the condition ends at IS
}

// A text constant is cut to 253 characters in the plan only.
TEST_F(SQLParserTest, LongConstantCutInPlanOnly) {
    std::string text(254, 'q');
    auto query = Compile("SELECT * FROM T WHERE A = '" + text + "'");
    // Operation 0 is the table and 1 the column, which puts the text constant at 2.
    uint32_t at = 2;
    ASSERT_EQ((*query)[at].code, kOpText);
    EXPECT_EQ((*query)[at].TextValue(), text);
    EXPECT_NE(Plan(*query).find("\"" + text.substr(0, 253) + "\" \n"), std::string::npos);
    // The text is 254 characters, one more than the plan prints, so it must not be found there in
    // full.
    EXPECT_EQ(Plan(*query).find(text), std::string::npos);
    EXPECT_EQ(Compile("")->Count(), 0u);
}

// An offset is where the token before ended, so it often points at a blank. In "SELECT * FROM T
// WHERE = 'x'" the equals sign is at 22 and the error at 21. Without a blank it is the token
// itself, as the 5 of "T.5" at 24. A missing ")" is reported at the end of the text, 30. Errors of
// kind "error" have no offset and show 0.
TEST_F(SQLParserTest, Errors) {
    struct Case {
        const char* statement;
        const char* kind;
        int32_t code;
        int32_t offset;
    } cases[] = {
        {"SELECT * FROM T WHERE D = {d '20x1-01-01'}", "syntax", 1, 25},
        {"SELECT * FROM T WHERE D = {d '2001-01'}", "syntax", 1, 25},
        {"SELECT * FROM T WHERE (A = 'x'", "syntax", 3, 30},
        {"SELECT * FROM T WHERE = 'x'", "syntax", 4, 21},
        {"SELECT * FROM T WHERE A = NULL", "syntax", 4, 25},
        {"SELECT * FROM T WHERE RTF(A B)", "syntax", 5, 27},
        {"SELECT * FROM T WHERE T.5 = 'x'", "syntax", 6, 24},
        {"SELECT * FROM T WHERE N BETWEEN 1 OR 2", "syntax", 10, 33},
        {"SELECT A AS 5 FROM T", "syntax", 11, 11},
        {"SELECT A B FROM T", "syntax", 12, 0},
        {"select * from T", "syntax", 13, 0},
        {"  T", "syntax", 13, 0},
        {"SELECT * FROM T AS 5", "syntax", 16, 13},
        {"SELECT * FROM T WHERE A = {t '1'}", "escape", 2, 0},
        {"SELECT A", "error", 600, 0},
        {"SELECT * FROM T ORDER A", "error", 600, 0},
        {"SELECT * FROM T ORDER BY 'x'", "error", 600, 0},
        {"SELECT * FROM T LEFT T1", "error", 600, 0},
        {"SELECT * FROM (T", "error", 600, 0},
        {"SELECT * FROM ,", "error", 600, 0},
    };
    for (const Case& c : cases) {
        SQLRaised r = RaisedFor(c.statement);
        EXPECT_EQ(r.kind, c.kind) << c.statement;
        EXPECT_EQ(r.code, c.code) << c.statement;
        EXPECT_EQ(r.offset, c.offset) << c.statement;
    }
}

// Nesting deeper than the parser's bound is refused, not a stack overflow.
TEST_F(SQLParserTest, DeepNestingRefused) {
    // The parentheses are never closed, which alone would give code 3. Code 4 shows that the depth
    // was refused before the end was reached.
    std::string deep = "SELECT * FROM T WHERE " + std::string(5000, '(') + "A = 'x'";
    EXPECT_EQ(RaisedFor(deep).code, 4);
    std::string nots = "SELECT * FROM T WHERE ";
    // NOT nests without any parentheses, so a long chain must meet the same bound.
    for (int i = 0; i < 5000; i++) nots += "NOT ";
    EXPECT_EQ(RaisedFor(nots + "A = 'x'").code, 4);
    // Parentheses around tables nest too. A missing one alone would raise 600 here, so code 4
    // again shows the depth was refused first.
    EXPECT_EQ(RaisedFor("SELECT * FROM " + std::string(5000, '(') + "T").code, 4);
}

// After rewriting, a condition is a number of groups that must all hold, CNF(n), each made of n
// alternatives, DNF(n). NOT moves inwards: NOT (A = 'x' OR B = 'y') becomes two groups with "!=".
// Comparisons end up with the constant first, so NOT N => 5 becomes 5 > N. With two tables, a
// condition on T2 alone moves in front of the join, while one that names both tables, or none,
// becomes "COND for JOIN".
TEST_F(SQLParserTest, Rewrites) {
    struct Case {
        const char* where;
        std::string plan;
    } cases[] = {
        {"FROM T WHERE NOT (A = 'x' OR B = 'y')",
         Lines({"Table # 0"}) + Equal(1, "y", "!=") + Lines({"DNF(1)"}) + Equal(0, "x", "!=") +
             Lines({"DNF(1)", "CNF(2)", "STOP"})},
        {"FROM T WHERE A = 'x' OR B = 'y' OR C = 'z'",
         Lines({"Table # 0"}) + Equal(2, "z") + Equal(1, "y") + Equal(0, "x") + Lines({"DNF(3)", "CNF(1)", "STOP"})},
        {"FROM T WHERE D < {d '2000-01-01'}",
         Lines({"Table # 0", "01.01.2000", "Operand  # 0", ">", "COND", "DNF(1)", "CNF(1)", "STOP"})},
        {"FROM T WHERE NOT N => 5 AND NOT N > 6 AND N =< 7",
         // Each group lands just behind the table, so their order reverses.
         Lines({"Table # 0", "7.000000", "Operand  # 0", ">=", "COND", "DNF(1)", "6.000000", "Operand  # 0", ">=",
                "COND", "DNF(1)", "5.000000", "Operand  # 0", ">", "COND", "DNF(1)", "CNF(3)", "STOP"})},
        {"FROM T WHERE A = 'a' AND (B = 'b' OR C = 'c')",
         Lines({"Table # 0"}) + Equal(2, "c") + Equal(1, "b") + Lines({"DNF(2)"}) + Equal(0, "a") +
             Lines({"DNF(1)", "CNF(2)", "STOP"})},
        {"FROM T1, T2 WHERE T2.B = 'x'",
         Lines({"Table # 0", "Table # 1"}) + Equal(0, "x") + Lines({"DNF(1)", "Join 2 tables", "CNF(1)", "STOP"})},
        {"FROM T1, T2 WHERE T1.A = T2.B AND 1 = 2",
         Lines({"Table # 0", "Table # 1", "Operand  # 0", "Operand  # 1", "=", "COND for JOIN", "DNF(1)", "1.000000",
                "2.000000", "=", "COND for JOIN", "DNF(1)", "CNF(2)", "Join 2 tables", "STOP"})},
        {"FROM T1, T2", Lines({"Join 2 tables", "Table # 0", "Table # 1", "STOP"})},
        {"FROM T ORDER BY A", Lines({"Table # 0", "Operand  # 0", "ASC", "Order by 1 params", "STOP"})},
    };
    for (const Case& c : cases) EXPECT_EQ(Plan(std::string("SELECT * ") + c.where), c.plan) << c.where;
}

// The group mover takes groups of at most ten alternatives: eleven stay.
TEST_F(SQLParserTest, GroupOfElevenNotMoved) {
    using Op = CompiledOperation;
    const Op pattern[] = {Op(kOpRuleMeta, kMetaTableAnchor), Op(kOpRuleMeta, kMetaList | kMetaCapture, kOpDnf), Op()};
    const Op replacement[] = {Op(kOpRuleMeta, kMetaList | kMetaCount, kOpDnf), Op()};
    RewriteRule mover(pattern, replacement, RewriteRule::kOnePass);
    for (int alternatives : {10, 11}) {
        auto query = Compile("SELECT * FROM T1, T2 WHERE T2.B = 'x'");
        // Clear drops the operations, but the tables and columns found by Compile are still
        // needed: column 0 below means T2.B because of them.
        query->Clear();
        query->Emit(kOpTable, 0);
        query->Emit(kOpTable, 1);
        query->Emit(kOpJoinTables, 2);
        for (int i = 0; i < alternatives; i++) {
            query->Emit(kOpColumn, 0);  // T2.B
            query->Emit(kOpCond);
        }
        // The closing group operation carries the number of alternatives and must match the pairs
        // emitted above.
        query->Append(Op(kOpRuleMeta, 0, kOpDnf, alternatives));
        // The bindings are made anew for each query, so nothing captured in the round with ten
        // reaches the round with eleven.
        IdentifierArray bindings(pattern);
        EXPECT_EQ(mover.ApplyEverywhere(*query, bindings), alternatives <= 10 ? 1u : 0u) << alternatives;
        // Place 2, right behind T2, first holds the join. If the group was moved, its first column
        // stands there instead, and if not, the join is still there.
        EXPECT_EQ((*query)[2].code, alternatives <= 10 ? kOpColumn : kOpJoinTables) << alternatives;
    }
}

// An alias must differ from the names and aliases already used in the list, even from the real
// name of a table that has an alias: "T AS A, X AS T" is refused. The offset points to the start
// of the second table, not to its alias. In "T AS A, A" the clash is found before A is looked up
// as a table. Names are case sensitive, so "t" is unknown.
TEST_F(SQLParserTest, TableNames) {
    struct Case {
        const char* from;
        const char* kind;  // "" accepted
        int32_t code;
        int32_t offset;
        const char* sqlstate;
    } cases[] = {
        {"T, T", "syntax", 7, 16, "42000"},
        {"T AS A, T AS B", "", 0, 0, ""},
        {"T AS T2, X AS T2", "syntax", 7, 22, "42000"},
        {"T AS A, X AS T", "syntax", 7, 21, "42000"},
        {"T AS A, A", "syntax", 7, 21, "42000"},
        {"Y", "sql", 14, 0, "42S02"},
        {"t", "sql", 14, 0, "42S02"},
    };
    for (const Case& c : cases) {
        SQLRaised r = RaisedFor(std::string("SELECT * FROM ") + c.from);
        EXPECT_EQ(r.kind, c.kind) << c.from;
        EXPECT_EQ(r.code, c.code) << c.from;
        EXPECT_EQ(r.offset, c.offset) << c.from;
        EXPECT_EQ(r.sqlstate, c.sqlstate) << c.from;
    }
    auto query = Compile("SELECT * FROM T AS A, T AS B");
    ASSERT_EQ(query->Tables().Count(), 2u);
    // Both entries refer to the same area; only the alias tells them apart.
    EXPECT_EQ(query->Tables()[1].area, sqltest::kAreaT);
    EXPECT_STREQ(query->Tables()[1].alias.get(), "B");
}

// With two tables, OID needs a prefix, since both have one. A prefix that is an existing table
// outside the FROM clause, as in "X.A", is a syntax error, 8, while an unknown one, as in "Q.OID",
// counts as a column not found, 15.
TEST_F(SQLParserTest, ColumnNames) {
    struct Case {
        const char* statement;
        const char* kind;
        int32_t code;
        const char* sqlstate;
    } cases[] = {
        {"SELECT OID FROM T1, T2", "sql", 15, "42S22"},
        {"SELECT Q.OID FROM T1, T2", "sql", 15, "42S22"},
        {"SELECT T2.OID FROM T1, T2", "", 0, ""},
        {"SELECT a FROM T", "sql", 15, "42S22"},
        {"SELECT T2.A FROM T1, T2", "sql", 15, "42S22"},
        {"SELECT X.A FROM T", "syntax", 8, "42000"},
        {"SELECT Q.A FROM T AS Q", "", 0, ""},
    };
    for (const Case& c : cases) {
        SQLRaised r = RaisedFor(c.statement);
        EXPECT_EQ(r.kind, c.kind) << c.statement;
        EXPECT_EQ(r.code, c.code) << c.statement;
        EXPECT_EQ(r.sqlstate, c.sqlstate) << c.statement;
    }
}

// The select list: each item's own columns, its name given, taken from its
// only column, or its number.
TEST_F(SQLParserTest, SelectListItems) {
    auto query = Compile("SELECT N, A + A, B AS Bee, A + B, T1.OID, 7, T2.OID FROM T1, T2 WHERE B = 'x' OR B = A");
    const SelectList* list = nullptr;
    // The list is no member of the query but the value of its LIST operation, so it has to be
    // searched for. The pointer belongs to the query and must not be used after the reset below.
    for (uint32_t i = 0; i < query->Count(); i++) {
        if ((*query)[i].code == kOpList) list = (*query)[i].ListValue();
    }
    ASSERT_TRUE(list);
    // Items with no name of their own and not exactly one column are named by their place, counted
    // from 0: A + B is "3" and the constant 7 is "5". A + A has only one column and so takes its
    // name.
    const char* names[] = {"N", "A", "Bee", "3", "OID", "5", "OID"};
    ASSERT_EQ(list->Count(), 7u);
    for (uint32_t i = 0; i < 7; i++) EXPECT_STREQ((*list)[i].name.get(), names[i]) << i;
    const FieldsDescrList& n = (*list)[0].expression->Columns();
    ASSERT_EQ(n.Count(), 1u);
    EXPECT_EQ(n[0].table, 0);  // T1's N, though T2 has one too
    EXPECT_EQ(n[0].attribute, 2);
    EXPECT_EQ((*list)[1].expression->Columns().Count(), 1u);  // A named twice
    EXPECT_EQ((*list)[6].expression->Columns()[0].table, 1);
    EXPECT_EQ((*list)[6].expression->Columns()[0].attribute, kOidAttribute);
    EXPECT_EQ(query->Columns().Count(), 2u);  // B and A of the WHERE clause
    // A copy owns its own list.
    SQLQuery copy(*query);
    // The original is destroyed before the copy is printed, so a list shared between the two would
    // be gone by then. The first and the last LIST in the plan must be the same one.
    query.reset();
    EXPECT_EQ(Plan(copy).find("LIST"), Plan(copy).rfind("LIST"));
}

TEST_F(SQLParserTest, OneAreaOneAttribute) {
    // Built from an area and an attribute, with no text parsed. The table entry therefore has no
    // name, and the plan shows the column's place, 0, while the attribute number 3 is kept in the
    // column list.
    SQLQuery query(database, sqltest::kAreaT, 3);
    EXPECT_EQ(Plan(query), Lines({"Operand  # 0", "STOP"}));
    EXPECT_EQ(query.Tables()[0].area, sqltest::kAreaT);
    EXPECT_EQ(query.Tables()[0].name, nullptr);
    EXPECT_EQ(query.Columns()[0].attribute, 3);
}

}  // namespace

// SQLParser and SQLConditionParser: one SELECT statement parsed into a compiled query, names resolved on the way.
#include "sql/SQLParser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "RewriteRules.h"
#include "SQLErrors.h"
#include "core/Error.h"
#include "core/PackedDate.h"

namespace {

// Reports a statement whose clauses don't fit together as an internal error with the offset, in
// contrast to the numbered SQLSyntaxError cases.
[[noreturn]] void Structural(int32_t offset) { ThrowError(kErrInternal, offset, "SQL statement"); }

// Counts one level of nesting for the life of a scope.
class Nesting {
public:
    Nesting(uint32_t& depth, int32_t offset) : depth(depth) {
        // Limits the recursion, so deeply nested text ends in an error before it can exhaust the
        // stack. The test comes before the increment: when a constructor throws, its destructor
        // doesn't run, and the counter must stay balanced.
        if (depth >= kMaxSQLNesting) throw SQLSyntaxError(4, offset);
        depth++;
    }
    // Also runs when an exception leaves the scope, so the level is given back on each path.
    ~Nesting() { depth--; }
    // A copy would lower the counter a second time.
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    // Refers to the parser's own counter, which must outlive this object.
    uint32_t& depth;
};

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// --- Expressions ---

void SQLConditionParser::ParseExpression() {
    // Operands are emitted before their operator, and each level calls the one that binds tighter.
    // For a OR b AND c the code is a, b, c, And, Or.
    ParseTerm();
    while (lexer.NextToken() == kTokOr) {
        ParseTerm();
        query.Emit(kOpOr);
    }
    // The loop can only end by reading one token too many; it goes back for the caller. The other
    // loops of this parser do the same.
    lexer.PushBack();
}

void SQLConditionParser::ParseTerm() {
    ParseFactor();
    while (lexer.NextToken() == kTokAnd) {
        ParseFactor();
        query.Emit(kOpAnd);
    }
    lexer.PushBack();
}

void SQLConditionParser::ParseFactor() {
    int32_t offset;
    switch (lexer.NextToken(nullptr, &offset)) {
        case kTokNot: {
            // NOT recurses without any bracket, so a long row of NOTs has to be counted too.
            Nesting level(depth, offset);
            ParseFactor();
            query.Emit(kOpNot);
            return;
        }
        // TRUE and FALSE are complete factors: no comparison is tried after them, and a following
        // operator is left to the caller.
        case kTokFalse: query.Emit(kOpBoolean, 0); return;
        case kTokTrue: query.Emit(kOpBoolean, 1); return;
        default:
            lexer.PushBack();
            ParseComparison();
    }
}

void SQLConditionParser::ParseComparison() {
    ParseSum();
    int32_t offset;
    int32_t token = lexer.NextToken();
    // Stays 0 when no comparison follows. A sum alone is then the whole result, which is what a
    // plain column in the select list needs. Comparisons don't chain: in a = b = c the second
    // equal sign is left unread.
    int32_t op = 0;
    switch (token) {
        case kTokEqual: op = kOpEqual; break;
        case kTokNotEqual: op = kOpNotEqual; break;
        case kTokGreater: op = kOpGreater; break;
        case kTokLess: op = kOpLess; break;
        case kTokGreaterEqual: op = kOpGreaterEqual; break;
        case kTokLessEqual: op = kOpLessEqual; break;
        case kTokLike: op = kOpLike; break;
        default: break;
    }
    if (op) {
        ParseSum();
        query.Emit(op);
        return;
    }
    bool negated = false;
    if (token == kTokNot) {
        token = lexer.NextToken();
        if (token == kTokLike) {
            ParseSum();
            // NOT LIKE has no operation of its own and becomes Like followed by Not, while NOT
            // BETWEEN gets a single one.
            query.Emit(kOpLike);
            query.Emit(kOpNot);
            return;
        }
        negated = true;
    }
    if (token == kTokBetween) {
        ParseSum();
        // This AND belongs to BETWEEN and must be taken here, before ParseTerm can see it. The
        // bounds are sums, which stop at AND: a BETWEEN 1 AND 2 AND b gives a, 1, 2, Between, b,
        // And.
        if (lexer.NextToken(nullptr, &offset) != kTokAnd) throw SQLSyntaxError(10, offset);
        ParseSum();
        query.Emit(negated ? kOpNotBetween : kOpBetween);
        return;
    }
    // A lone NOT is dropped; the token after it is read again.
    lexer.PushBack();
}

void SQLConditionParser::ParseSum() {
    ParseProduct();
    for (;;) {
        int32_t token = lexer.NextToken();
        if (token != kTokPlus && token != kTokMinus) break;
        ParseProduct();
        // Emitting right after each operand groups from the left: 8 - 3 - 2 becomes 8, 3, -, 2, -
        // and yields 3.
        query.Emit(token == kTokPlus ? kOpAdd : kOpSubtract);
    }
    lexer.PushBack();
}

void SQLConditionParser::ParseProduct() {
    ParsePrimary();
    for (;;) {
        int32_t token = lexer.NextToken();
        if (token != kTokStar && token != kTokSlash) break;
        ParsePrimary();
        // Products are complete before ParseSum emits its own operator, so 2 + 3 * 4 becomes 2, 3,
        // 4, *, +.
        query.Emit(token == kTokStar ? kOpMultiply : kOpDivide);
    }
    lexer.PushBack();
}

void SQLConditionParser::ParsePrimary() {
    char text[kMaxTokenText + 1];
    int32_t offset;
    switch (lexer.NextToken(text, &offset)) {
        case kTokLiteral:
            query.EmitText(text);
            return;
        case kTokIdentifier: {
            char second[kMaxTokenText + 1];
            int32_t secondOffset;
            // One token of look-ahead tells a function call from a qualified column and from a
            // plain one.
            int32_t next = lexer.NextToken();
            if (next == kTokOpen) {
                Nesting level(depth, offset);
                int32_t count = 0;
                // An empty argument list is allowed and leaves count at 0.
                if (lexer.NextToken() != kTokClose) {
                    lexer.PushBack();
                    for (;;) {
                        ParseExpression();
                        count++;
                        int32_t after = lexer.NextToken(nullptr, &secondOffset);
                        if (after == kTokClose) break;
                        if (after != kTokComma) throw SQLSyntaxError(5, secondOffset);
                    }
                }
                // Emitted after the arguments, with their number, since Arity must tell how many
                // values the call takes. A name missing from the vocabulary is passed on as
                // function 0.
                query.EmitFunction(FunctionVocabulary().Lookup(text), count);
                return;
            }
            if (next == kTokPoint) {
                int32_t kind = lexer.NextToken(second, &secondOffset);
                if (kind == kTokIdentifier) {
                    // Here text holds the qualifier and second the column name; the offset is that
                    // of the qualifier.
                    query.Emit(kOpColumn, int32_t(query.ResolveColumn(second, text, offset)));
                } else if (kind == kTokOid) {
                    query.Emit(kOpColumn, int32_t(query.ResolveOID(text)));
                } else {
                    throw SQLSyntaxError(6, secondOffset);
                }
                return;
            }
            lexer.PushBack();
            query.Emit(kOpColumn, int32_t(query.ResolveColumn(text, nullptr, offset)));
            return;
        }
        // Brackets leave nothing in the code, the order alone carries them: (2 + 3) * 4 becomes 2,
        // 3, +, 4, *.
        case kTokOpen: {
            Nesting level(depth, offset);
            ParseExpression();
            int32_t closeOffset;
            if (lexer.NextToken(nullptr, &closeOffset) != kTokClose) throw SQLSyntaxError(3, closeOffset);
            return;
        }
        case kTokQuestion:
            // Parameters are numbered in the order they are compiled. The WHERE clause is compiled
            // before the select list, and a select-list item counts on its own SQLQuery.
            query.Emit(kOpParameter, query.parameterCount++);
            return;
        case kTokNumber:
            // The lexer passes digits only, so strtod consumes the whole text.
            query.EmitNumber(strtod(text, nullptr));
            return;
        case kTokDate:
            ParseDate(text, offset);
            return;
        case kTokOid:
            query.Emit(kOpColumn, int32_t(query.ResolveOID(nullptr)));
            return;
        default:
            // Signs are not handled here, so a leading minus, as in -5, ends in this error too.
            throw SQLSyntaxError(4, offset);
    }
}

// yyyy-mm-dd: the year must be digits; month and day are read as numbers
// and anything after the day is ignored.
void SQLConditionParser::ParseDate(const char* text, int32_t offset) {
    size_t length = strlen(text);
    // The length is tested first because the later tests and reads reach up to index 9.
    if (length < 10 || !IsAsciiDigit(text[0]) || !IsAsciiDigit(text[1]) || !IsAsciiDigit(text[2]) || !IsAsciiDigit(text[3]) ||
        text[4] != '-' || text[7] != '-') {
        throw SQLSyntaxError(1, offset);
    }
    // Digits 2, 0, 4 and 7 give 2000 + 0 + 40 + 7 = 2047.
    int year = (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
    query.Emit(kOpDate, int32_t(MakePackedDate(year, ParseCountedInt(text + 5, 2), ParseCountedInt(text + 8, 2))));
}

// --- Statement ---

void SQLParser::ParseStatement() {
    int32_t offset;
    int32_t token = lexer.NextToken(nullptr, &offset);
    // An empty statement is no error; the query is left without any operation, not even kOpStop.
    if (token == kTokEnd) return;
    if (token != kTokSelect) throw SQLSyntaxError(13, offset);
    ParseSelect();
    // Runs last because the rules work on the finished code, with all tables and columns resolved.
    ApplyRewriteRules(query);
}

void SQLParser::ParseSelect() {
    int32_t token = lexer.NextToken();
    bool distinct = token == kTokDistinct;
    // Only the token right after SELECT can be ALL or DISTINCT; any other one already belongs to
    // the select list.
    if (token != kTokAll && token != kTokDistinct) lexer.PushBack();

    // The select list waits, as tokens, until the tables are known.
    std::vector<SQLLexer::Token> saved;
    for (;;) {
        token = lexer.NextToken();
        // The end also stops the loop, or a statement without FROM would never leave it. The
        // stopping token is pushed back, so the test below can report the missing FROM.
        if (token == kTokFrom || token == kTokEnd) break;
        saved.push_back(lexer.Current());
    }
    lexer.PushBack();
    SQLLexer replay;
    // Pushed last to first, because the lexer hands pushed tokens out in reverse. Once they are
    // used up, replay reports the end.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) replay.PushToken(*it);
    saved.clear();

    int32_t offset;
    if (lexer.NextToken(nullptr, &offset) != kTokFrom) Structural(offset);
    ParseFromList();
    if (lexer.NextToken() == kTokWhere) {
        // Works on the same lexer and query, so reading goes on right behind the condition.
        SQLConditionParser(lexer, query).ParseExpression();
    } else {
        lexer.PushBack();
    }
    // Must follow the FROM list, as the items resolve their columns against its tables. The code
    // therefore holds tables, condition, select list, ordering, DISTINCT and Stop, in that order.
    ParseSelectList(replay);
    if (lexer.NextToken() == kTokOrder) {
        if (lexer.NextToken(nullptr, &offset) != kTokBy) Structural(offset);
        ParseOrderBy();
    } else {
        lexer.PushBack();
    }
    if (distinct) query.Emit(kOpDistinct);
    query.Emit(kOpStop);
}

void SQLParser::ParseFromList() {
    int32_t count = 0;
    do {
        ParseTableReference();
        count++;
    } while (lexer.NextToken() == kTokComma);
    lexer.PushBack();
    // A, B, C gives three table operands and then Join 3. A single reference needs no join and
    // gets none. A reference with its own joins counts as one.
    if (count > 1) query.Emit(kOpJoinTables, count);
}

void SQLParser::ParseTableReference() {
    char name[kMaxTokenText + 1];
    int32_t offset;
    int32_t token = lexer.NextToken(name, &offset);
    // Both brackets and joins recurse through here, so each reference counts one level. The level
    // lasts until its joins are parsed.
    Nesting level(depth, offset);
    if (token == kTokIdentifier) {
        char alias[kMaxTokenText + 1];
        const char* aliasText = nullptr;
        if (lexer.NextToken() == kTokAs) {
            // An alias needs AS; the error carries the offset of the table name.
            if (lexer.NextToken(alias) != kTokIdentifier) throw SQLSyntaxError(16, offset);
            aliasText = alias;
        } else {
            lexer.PushBack();
        }
        // aliasText stays null without an alias, and ResolveTable treats that differently from a
        // given one.
        query.Emit(kOpTable, int32_t(query.ResolveTable(name, aliasText, offset)));
    } else if (token == kTokOpen) {
        // The inner call takes the joins within the brackets; ParseJoins below then takes those
        // that follow them.
        ParseTableReference();
        int32_t closeOffset;
        if (lexer.NextToken(nullptr, &closeOffset) != kTokClose) Structural(closeOffset);
    } else {
        Structural(offset);
    }
    ParseJoins();
}

void SQLParser::ParseJoins() {
    int32_t offset;
    int32_t token = lexer.NextToken(nullptr, &offset);
    if (token == kTokCross) {
        if (lexer.NextToken(nullptr, &offset) != kTokJoin) Structural(offset);
        // The right side parses its own joins before this one is emitted, so chains group from the
        // right: A LEFT JOIN B RIGHT JOIN C becomes A, B, C, Right join, Left join.
        ParseTableReference();
        query.Emit(kOpCrossJoin);
        return;
    }
    if (token == kTokNatural) token = lexer.NextToken(nullptr, &offset);
    int32_t op = 0;
    switch (token) {
        case kTokInner: op = kOpInnerJoin; break;
        case kTokUnion: op = kOpUnionJoin; break;
        case kTokLeft: op = kOpLeftJoin; break;
        case kTokRight: op = kOpRightJoin; break;
        case kTokFull: op = kOpFullJoin; break;
        default:
            lexer.PushBack();
            return;
    }
    token = lexer.NextToken(nullptr, &offset);
    // OUTER is accepted only after LEFT, RIGHT or FULL; after INNER or UNION it fails the JOIN
    // test below.
    if (token == kTokOuter && (op == kOpLeftJoin || op == kOpRightJoin || op == kOpFullJoin)) {
        token = lexer.NextToken(nullptr, &offset);
    }
    if (token != kTokJoin) Structural(offset);
    ParseTableReference();
    query.Emit(op);
}

void SQLParser::ParseSelectList(SQLLexer& replay) {
    // For * no kOpList is emitted at all.
    if (replay.NextToken() == kTokStar) return;
    replay.PushBack();
    auto list = std::make_unique<SelectList>();
    for (uint32_t item = 0;; item++) {
        // Each item is compiled into a query of its own, so its column numbers count from its own
        // column list and not from that of the statement.
        auto expression = std::make_unique<SQLQuery>(query.Database());
        expression->SetTables(query.Tables());
        SQLConditionParser(replay, *expression).ParseExpression();
        char name[kMaxTokenText + 1];
        int32_t offset;
        int32_t token = replay.NextToken();
        if (token == kTokAs) {
            if (replay.NextToken(name, &offset) != kTokIdentifier) throw SQLSyntaxError(11, offset);
            token = replay.NextToken();
        } else if (expression->Columns().Count() == 1) {
            // An unnamed item takes the name of its column if it uses exactly one. A + 1 is called
            // A, and so is A + A, because ResolveColumn reuses the entry. A + B as the third item
            // is called 2, its index counted from zero.
            snprintf(name, sizeof name, "%s", expression->Columns()[0].name.get());
        } else {
            snprintf(name, sizeof name, "%u", item);
        }
        list->Append(name, std::move(expression));
        if (token != kTokComma) break;
    }
    replay.PushBack();
    // The saved tokens must be used up; anything left behind the last item is an error.
    if (replay.NextToken() != kTokEnd) throw SQLSyntaxError(12, 0);
    // release gives up ownership, so the unique_ptr no longer frees the list from here on.
    query.EmitList(list.release());
}

void SQLParser::ParseOrderBy() {
    int32_t count = 0;
    for (;;) {
        char name[kMaxTokenText + 1];
        int32_t offset;
        int32_t token = lexer.NextToken(name, &offset);
        if (token == kTokIdentifier) {
            if (lexer.NextToken() == kTokPoint) {
                char column[kMaxTokenText + 1];
                int32_t columnOffset;
                if (lexer.NextToken(column, &columnOffset) != kTokIdentifier) Structural(columnOffset);
                query.Emit(kOpColumn, int32_t(query.ResolveColumn(column, name, offset)));
            } else {
                lexer.PushBack();
                query.Emit(kOpColumn, int32_t(query.ResolveColumn(name, nullptr, offset)));
            }
        } else if (token == kTokNumber) {
            // A number is stored as a constant; it isn't resolved to a column here.
            query.EmitNumber(strtod(name, nullptr));
        } else {
            Structural(offset);
        }
        token = lexer.NextToken();
        if (token == kTokDesc) {
            query.Emit(kOpDesc);
        } else {
            // Ascending is the default and is written out, so each key is followed by its
            // direction. ORDER BY a DESC, b gives a, DESC, b, ASC, Order by 2.
            query.Emit(kOpAsc);
            // A token other than ASC isn't part of the key and goes back for the comma test.
            if (token != kTokAsc) lexer.PushBack();
        }
        count++;
        if (lexer.NextToken() != kTokComma) break;
    }
    lexer.PushBack();
    query.Emit(kOpOrderBy, count);
}

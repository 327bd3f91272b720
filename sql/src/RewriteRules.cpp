// RewriteRuleList: the ordered pattern rules that plan a compiled query, rewriting its postfix operations into
// search conditions where they can be.
#include "RewriteRules.h"

#include <cstring>
#include <limits>

#include "core/Error.h"

namespace {

// Sentinel for a finished search. ApplyEverywhere loops until Attempt stores it in searchStart, so
// an attempt that finds no further anchor has to set it or the sweep would not end.
constexpr size_t kOffEnd = std::numeric_limits<size_t>::max();

// A meta item keeps its flags in a1, the operation code it stands for in a2 and a count in a3.
bool IsMeta(const CompiledOperation& item, int32_t flag) { return item.code == kOpRuleMeta && (item.a1 & flag); }

// Compares the code and, for some codes, one argument. Counts play no part: a Dnf item matches a
// Dnf of whatever count, and a meta item matches on a2 alone, ignoring flags and a3.
bool ItemMatches(const CompiledOperation& item, const CompiledOperation& op) {
    if (item.code != op.code) return false;
    switch (item.code) {
        case kOpDate: case kOpColumn: case kOpParameter: case kOpFunction: case kOpTable:
        case kOpJoinTables: case kOpRuleVariable: case kOpBoolean:
            return item.a1 == op.a1;
        case kOpText:
            return strcmp(item.TextValue(), op.TextValue()) == 0;
        case kOpRuleMeta:
            return item.a2 == op.a2;
        default:
            return true;
    }
}

// Start of the complete subexpression that ends at end, or -1 when the code
// runs out first.
int64_t SubexpressionStart(const SQLQuery& code, int64_t end) {
    // The counter is the number of values still wanted. Walking backwards, an operation supplies
    // one and asks for Arity() more, so for a b And it runs 1, 2, 1, 0 and stops at a.
    int64_t counter = 1;
    for (int64_t i = end; i >= 0; i--) {
        counter += int64_t(code[uint32_t(i)].Arity()) - 1;
        if (counter == 0) return i;
    }
    return -1;
}

// The table of a column operation, or -1 for a column the query lacks.
int32_t TableOfColumn(const SQLQuery& query, const CompiledOperation& op) {
    if (op.a1 < 0 || uint32_t(op.a1) >= query.Columns().Count()) return -1;
    return query.Columns()[uint32_t(op.a1)].table;
}

// The array must end in kOpStop, which is not counted, so items[length - 1] is the last real item,
// the one Attempt uses as anchor.
uint32_t PatternLength(const CompiledOperation* items) {
    uint32_t n = 0;
    while (items[n].code != kOpStop) n++;
    return n;
}

}  // namespace

// --- Bindings ---

IdentifierArray::IdentifierArray(const CompiledOperation* pattern) {
    bool list = false;
    for (uint32_t i = 0; pattern[i].code != kOpStop; i++) {
        // The Find test gives a repeated variable a single slot.
        if (pattern[i].code == kOpRuleVariable && !Find(pattern[i].a1)) items.push_back({pattern[i].a1, {}});
        if (IsMeta(pattern[i], kMetaList)) list = true;
    }
    if (list) {
        // List slots are created up front because bind in Attempt fails for a number that has no
        // slot.
        for (int32_t v = 0; v < kListVariables; v++) items.push_back({kFirstListVariable + v, {}});
    }
}

Identifier* IdentifierArray::Find(int32_t number) {
    for (Identifier& item : items) {
        if (item.number == number) return &item;
    }
    return nullptr;
}

// Slots stay, only their contents go. A bound flag left over from an earlier attempt would make
// the list loops in Attempt and Replace pick up stale operands.
void IdentifierArray::Clear() {
    for (Identifier& item : items) {
        item.operations.Clear();
        item.bound = false;
    }
}

// True lets ApplyEverywhere go ahead with the replacement, false holds it back. Columns of tables
// 0 and 1 give true, two columns of table 0 give false, and an expression without columns gives
// true.
bool RuleVetoOneTable(IdentifierArray& bindings, const SQLQuery& query) {
    Identifier* x = bindings.Find(1);
    if (!x) return true;
    int32_t table = -1;
    for (uint32_t i = 0; i < x->operations.Count(); i++) {
        if (x->operations[i].code != kOpColumn) continue;
        int32_t t = TableOfColumn(query, x->operations[i]);
        if (table >= 0 && t != table) return true;
        table = t;
    }
    return table < 0;
}

// --- One rule ---

struct RewriteRule::Match {
    size_t searchStart = 0;    // kOffEnd once the search ran off the end
    int32_t captured = 0;      // count kept by a capturing meta item
    // Number of the next list variable to bind; it rises as the operands of a list item are taken.
    int32_t nextList = kFirstListVariable;
    bool insert = false;       // whether insertAfter holds
    int64_t insertAfter = 0;   // the replacement goes after this position (-1: at the front)
    uint32_t first = 0;        // matched range, first operation
    uint32_t anchor = 0;       // matched range, last operation
};

// Looks for one match from state.searchStart on and records it in bindings and state; the code
// itself is changed only by Replace. A failed attempt may leave some variables bound, which the
// caller has to clear.
bool RewriteRule::Attempt(SQLQuery& code, IdentifierArray& bindings, Match& state) const {
    uint32_t length = PatternLength(pattern);
    if (length == 0) {
        // Without this an empty pattern would keep ApplyEverywhere looping.
        state.searchStart = kOffEnd;
        return false;
    }
    const CompiledOperation& anchorItem = pattern[length - 1];

    if (IsMeta(anchorItem, kMetaJoinMover)) {
        // Only the first attempt of a pass moves the join.
        bool firstAttempt = state.searchStart == 0;
        state.searchStart = kOffEnd;
        if (!firstAttempt) return false;
        uint32_t at = 0;
        while (at < code.Count() && code[at].code != kOpJoinTables) at++;
        if (at == code.Count()) return false;
        state.captured = code[at].a1;
        state.first = state.anchor = at;
        // The last CNF; without one the search stops at the first operation.
        int64_t cnf = int64_t(code.Count()) - 1;
        while (cnf > 0 && code[uint32_t(cnf)].code != kOpCnf) cnf--;
        state.insert = true;
        // Replace removes JoinTables first and then inserts at insertAfter + 1, which is cnf. With
        // JoinTables at 2 and the last Cnf at 4, the removal shifts Cnf to 3, so inserting at 4
        // puts JoinTables right behind it.
        state.insertAfter = cnf - 1;
        return true;
    }

    // The last pattern item is the anchor: it is searched forwards, and the rest of the pattern is
    // then checked backwards from it, since postfix operands end where their operator begins.
    size_t p = state.searchStart;
    while (p < code.Count() && !ItemMatches(anchorItem, code[uint32_t(p)])) p++;
    if (p >= code.Count()) {
        state.searchStart = kOffEnd;
        return false;
    }
    // Set before the rest is checked, so that a failed match also moves the search on by one.
    state.searchStart = p + 1;

    // Binds the complete subexpression ending just before pos to variable.
    auto bind = [&](int32_t variable, int64_t& pos) {
        // Nothing is left in front of pos to bind.
        if (pos <= 0) return false;
        int64_t start = SubexpressionStart(code, pos - 1);
        Identifier* binding = bindings.Find(variable);
        if (start < 0 || !binding) return false;
        binding->operations.Clear();
        binding->operations.Insert(0, &code[uint32_t(start)], uint32_t(pos - start));
        binding->bound = true;
        // Moves pos to the front of the bound operand, where the next pattern item to the left
        // must end.
        pos = start;
        return true;
    };
    // What a matched item at pos does beyond matching.
    auto matched = [&](const CompiledOperation& item, int64_t& pos) {
        const CompiledOperation& op = code[uint32_t(pos)];
        if (IsMeta(item, kMetaCapture)) state.captured = op.a3;
        if (IsMeta(item, kMetaList)) {
            // More operands than list variables: the match fails rather than binding part of the
            // list.
            if (op.a3 > kListVariables) return false;
            for (int32_t k = 0; k < op.a3; k++) {
                // Operands are taken from right to left, so for A B C the first list variable
                // holds C. Replace emits the variables in ascending order, giving C B A.
                if (!bind(state.nextList++, pos)) return false;
            }
        }
        return true;
    };

    // pos is the first position matched so far. For V1 V2 And Not on a b And Not it goes 3, 2, 1,
    // 0, binding b to V2 and a to V1.
    int64_t pos = int64_t(p);
    if (!matched(anchorItem, pos)) return false;
    for (int64_t i = int64_t(length) - 2; i >= 0; i--) {
        const CompiledOperation& item = pattern[i];
        if (item.code == kOpRuleVariable) {
            if (!bind(item.a1, pos)) return false;
        } else if (IsMeta(item, kMetaTableAnchor)) {
            // Every list operand must refer to columns of one and the same table.
            int32_t table = -1;
            // The list item stands to the right of the table anchor in the pattern, so its
            // operands are already bound here. The anchor itself consumes no operation.
            for (int32_t v = kFirstListVariable; v < kFirstListVariable + kListVariables; v++) {
                Identifier* binding = bindings.Find(v);
                if (!binding || !binding->bound) continue;
                bool column = false;
                for (uint32_t k = 0; k < binding->operations.Count(); k++) {
                    if (binding->operations[k].code != kOpColumn) continue;
                    int32_t t = TableOfColumn(code, binding->operations[k]);
                    if (t < 0 || (table >= 0 && t != table)) return false;
                    table = t;
                    column = true;
                }
                // An operand without a column belongs to no table and cannot be moved to one.
                if (!column) return false;
            }
            // Reached with no table when the list was empty.
            if (table < 0) return false;
            int64_t at = pos - 1;
            while (at >= 0 && !(code[uint32_t(at)].code == kOpTable && code[uint32_t(at)].a1 == table)) at--;
            if (at < 0) return false;
            state.insert = true;
            // The table operation lies before the matched range, so this position still holds
            // after Replace has removed that range.
            state.insertAfter = at;
        } else {
            if (pos <= 0 || !ItemMatches(item, code[uint32_t(pos - 1)])) return false;
            pos--;
            if (!matched(item, pos)) return false;
        }
    }
    state.first = uint32_t(pos);
    state.anchor = uint32_t(p);
    return true;
}

// Builds the whole replacement first and only then edits the code; state must come from a
// successful Attempt on the same, unchanged code.
void RewriteRule::Replace(SQLQuery& code, IdentifierArray& bindings, const Match& state) const {
    CompiledExpression result;
    auto insertBinding = [&](int32_t variable) {
        Identifier* binding = bindings.Find(variable);
        // A replacement may use only variables that its own pattern binds.
        if (!binding || !binding->bound) ThrowError(kErrInternal, variable, "rewrite rule");
        result.Insert(result.Count(), binding->operations);
    };
    for (uint32_t i = 0; replacement[i].code != kOpStop; i++) {
        const CompiledOperation& item = replacement[i];
        if (item.code == kOpRuleVariable) {
            insertBinding(item.a1);
            continue;
        }
        if (item.code == kOpRuleMeta) {
            if (item.a1 & kMetaList) {
                for (int32_t v = kFirstListVariable; v < kFirstListVariable + kListVariables; v++) {
                    Identifier* binding = bindings.Find(v);
                    if (binding && binding->bound) insertBinding(v);
                }
            }
            if (item.a1 & kMetaReal) {
                // Turns a marker into the real operation, with the captured count as its argument.
                result.Append(CompiledOperation(item.a2, state.captured));
            } else {
                int32_t count = item.a1 & kMetaCountPlus ? state.captured + 1
                                : item.a1 & kMetaCount   ? state.captured
                                                         : item.a3;
                // The new marker carries no flags, only the target and the count, so later rules
                // find it through a2 and read its count from a3.
                result.Append(CompiledOperation(kOpRuleMeta, 0, item.a2, count));
            }
            continue;
        }
        CompiledOperation copy(item);
        // The rule table holds JoinTables without its argument; the value captured by the join
        // mover is put back here.
        if (copy.code == kOpJoinTables) copy.a1 = state.captured;
        result.Append(std::move(copy));
    }
    // Both ends are inclusive, hence the + 1.
    code.Remove(state.first, state.anchor - state.first + 1);
    // The insertion position is not adjusted for the deletion.
    int64_t at = state.insert ? state.insertAfter + 1 : int64_t(state.first);
    code.Insert(uint32_t(at), result);
}

// One sweep from front to back. The result counts replacements, not matches, so a match held back
// by the hook does not keep a repeating rule running.
uint32_t RewriteRule::ApplyEverywhere(SQLQuery& code, IdentifierArray& bindings) const {
    uint32_t replacements = 0;
    Match state;
    while (state.searchStart != kOffEnd) {
        // A fresh Match resets the captured count, the list numbering and the insertion flag; only
        // the search start carries over.
        Match attempt;
        attempt.searchStart = state.searchStart;
        bool ok = Attempt(code, bindings, attempt);
        if (ok && (!veto || veto(bindings, code))) {
            Replace(code, bindings, attempt);
            replacements++;
        }
        // Needed after failures too, since an attempt can bind some variables before it fails.
        bindings.Clear();
        // The search start stays where the anchor was found, whatever the
        // replacement did to the length of the code.
        state.searchStart = attempt.searchStart;
    }
    return replacements;
}

// --- The list ---

void RewriteRuleList::ApplyAll(SQLQuery& code) const {
    uint32_t i = 0;
    while (i < count) {
        const RewriteRule& rule = rules[i];
        IdentifierArray bindings(rule.Pattern());
        uint32_t total = 0;
        if (rule.Flags() & RewriteRule::kOnePass) {
            total = rule.ApplyEverywhere(code, bindings);
        } else {
            // Sweeps until one changes nothing, so a rule without kOnePass must not match its own
            // output for ever.
            for (uint32_t n; (n = rule.ApplyEverywhere(code, bindings)) != 0;) total += n;
        }
        // Jumps only if something was replaced; otherwise the list moves on, which is what ends
        // the loop between a rule and its jump target.
        i = (rule.Flags() & RewriteRule::kJumpBack) && total ? rule.Jump() : i + 1;
    }
}

namespace {

using Op = CompiledOperation;
Op V(int32_t n) { return Op(kOpRuleVariable, n); }
Op Meta(int32_t flags, int32_t target, int32_t count = 0) { return Op(kOpRuleMeta, flags, target, count); }
const Op kEnd(kOpStop);
const Op kAnd(kOpAnd), kOr(kOpOr), kNot(kOpNot), kCond(kOpCond), kDnf(kOpDnf);

// Pushes Not below And, and the next rule does so below Or. Each can expose work for the other, so
// the second jumps back to this one.
const Op p1[] = {V(1), V(2), kAnd, kNot, kEnd}, r1[] = {V(1), kNot, V(2), kNot, kOr, kEnd};
const Op p2[] = {V(1), V(2), kOr, kNot, kEnd}, r2[] = {V(1), kNot, V(2), kNot, kAnd, kEnd};
// Distributes Or over And: (1 And 2) Or 3 becomes (1 Or 3) And (2 Or 3), duplicating the third
// operand. The next rule handles And on the right.
const Op p3[] = {V(1), V(2), kAnd, V(3), kOr, kEnd}, r3[] = {V(1), V(3), kOr, V(2), V(3), kOr, kAnd, kEnd};
const Op p4[] = {V(1), V(2), V(3), kAnd, kOr, kEnd}, r4[] = {V(1), V(2), kOr, V(1), V(3), kOr, kAnd, kEnd};
// Regroups And chains to the right, as the next rule does for Or, so that operators pile up at the
// end: a b And c And becomes a b c And And.
const Op p5[] = {V(1), V(2), kAnd, V(3), kAnd, kEnd}, r5[] = {V(1), V(2), V(3), kAnd, kAnd, kEnd};
const Op p6[] = {V(1), V(2), kOr, V(3), kOr, kEnd}, r6[] = {V(1), V(2), V(3), kOr, kOr, kEnd};
const Op p7[] = {V(1), kNot, kNot, kEnd}, r7[] = {V(1), kEnd};
// Swaps the operands so that Less becomes Greater. This runs before the negation rules below,
// which therefore need no Less form: Not (a < b) turns into Not (b > a) and then a >= b.
const Op p8[] = {V(1), V(2), Op(kOpLess), kEnd}, r8[] = {V(2), V(1), Op(kOpGreater), kEnd};
const Op p9[] = {V(1), V(2), Op(kOpLessEqual), kEnd}, r9[] = {V(2), V(1), Op(kOpGreaterEqual), kEnd};
const Op p10[] = {V(1), V(2), Op(kOpGreater), kNot, kEnd}, r10[] = {V(2), V(1), Op(kOpGreaterEqual), kEnd};
const Op p11[] = {V(1), V(2), Op(kOpGreaterEqual), kNot, kEnd}, r11[] = {V(2), V(1), Op(kOpGreater), kEnd};
const Op p12[] = {V(1), V(2), Op(kOpEqual), kNot, kEnd}, r12[] = {V(1), V(2), Op(kOpNotEqual), kEnd};
const Op p13[] = {V(1), V(2), Op(kOpNotEqual), kNot, kEnd}, r13[] = {V(1), V(2), Op(kOpEqual), kEnd};
// Drops And and leaves its operands side by side as separate conditions. On a b c And And one
// sweep removes just the first And, because the search start is then past the shortened code, so
// the rule repeats.
const Op p14[] = {V(1), kAnd, kEnd}, r14[] = {V(1), kEnd};
const Op p15[] = {V(1), V(2), V(3), Op(kOpBetween), kEnd}, r15[] = {V(1), V(2), V(3), Op(kOpBetween), kCond, kEnd};
const Op p16[] = {V(1), V(2), Op(kOpLike), kEnd}, r16[] = {V(1), V(2), Op(kOpLike), kCond, kEnd};
// The output still contains Equal, so repeating the rule would add Cond without end. In one pass
// the search resumes behind the anchor and does not see it again.
const Op p17[] = {V(1), V(2), Op(kOpEqual), kEnd}, r17[] = {V(1), V(2), Op(kOpEqual), kCond, kEnd};
const Op p18[] = {V(1), V(2), Op(kOpNotEqual), kEnd}, r18[] = {V(1), V(2), Op(kOpNotEqual), kCond, kEnd};
const Op p19[] = {V(1), V(2), Op(kOpGreater), kEnd}, r19[] = {V(1), V(2), Op(kOpGreater), kCond, kEnd};
const Op p20[] = {V(1), V(2), Op(kOpGreaterEqual), kEnd}, r20[] = {V(1), V(2), Op(kOpGreaterEqual), kCond, kEnd};
const Op p21[] = {V(1), kCond, kEnd}, r21[] = {V(1), kCond, Op(kOpDnf, 1), kEnd};
// Joins two alternatives under a marker of count 2, followed by a Dnf that lets an enclosing Or
// match in the next sweep.
const Op p22[] = {V(1), kDnf, V(2), kDnf, kOr, kEnd}, r22[] = {V(1), V(2), Meta(0, kOpDnf, 2), Op(kOpDnf, 1), kEnd};
const Op p23[] = {V(1), V(2), Meta(0, kOpDnf), kDnf, kEnd}, r23[] = {V(1), V(2), Meta(0, kOpDnf, 2), kEnd};
// Folds nested markers: a b c M(2) M(2) captures 2 from the inner marker and becomes a b c M(3).
const Op p24[] = {V(1), V(2), V(3), Meta(kMetaCapture, kOpDnf), Meta(0, kOpDnf), kEnd},
         r24[] = {V(1), V(2), V(3), Meta(kMetaCountPlus, kOpDnf), kEnd};
// Real Dnf operations still left are single conditions; they get a marker of count 1 so that the
// following rules see one form.
const Op p25[] = {kDnf, kEnd}, r25[] = {Meta(0, kOpDnf, 1), kEnd};
// Moves a group of alternatives that uses one table directly behind that table's operation,
// keeping its count.
const Op p26[] = {Meta(kMetaTableAnchor, 0), Meta(kMetaList | kMetaCapture, kOpDnf), kEnd},
         r26[] = {Meta(kMetaList | kMetaCount, kOpDnf), kEnd};
const Op p27[] = {Meta(kMetaCapture, kOpDnf), kEnd}, r27[] = {Meta(kMetaCount, kOpDnf), Meta(0, kOpCnf, 1), kEnd};
// Merges neighbouring groups in one sweep: x C(1) y C(1) z C(1) becomes x y C(2) z C(1) and then x
// y z C(3).
const Op p28[] = {V(1), Meta(kMetaCapture, kOpCnf), V(2), Meta(0, kOpCnf), kEnd},
         r28[] = {V(1), V(2), Meta(kMetaCountPlus, kOpCnf), kEnd};
// Runs after all counting is done, because the counting rules look for markers and not for the
// real operation.
const Op p29[] = {V(1), Meta(kMetaCapture, kOpCnf), kEnd}, r29[] = {V(1), Meta(kMetaReal, kOpCnf), kEnd};
const Op p30[] = {V(1), Meta(kMetaCapture, kOpDnf), kEnd}, r30[] = {V(1), Meta(kMetaReal, kOpDnf), kEnd};
const Op p31[] = {V(1), kCond, kEnd}, r31[] = {V(1), Op(kOpJoinCond), kEnd};
const Op p32[] = {Meta(kMetaJoinMover, 0), kEnd}, r32[] = {Op(kOpJoinTables), kEnd};

constexpr uint32_t kRepeat = 0;
constexpr uint32_t kOne = RewriteRule::kOnePass;

// Array order is execution order, and a jump target is an index into this array, so inserting or
// moving rules can change where a jump lands.
const RewriteRule kRules[] = {
    {p1, r1, kRepeat},  {p2, r2, kRepeat | RewriteRule::kJumpBack, nullptr, 0},
    {p3, r3, kRepeat},  {p4, r4, kRepeat},  {p5, r5, kRepeat},  {p6, r6, kRepeat},
    {p7, r7, kOne},     {p8, r8, kOne},     {p9, r9, kOne},     {p10, r10, kOne},
    {p11, r11, kOne},   {p12, r12, kOne},   {p13, r13, kOne},   {p14, r14, kRepeat},
    {p15, r15, kOne},   {p16, r16, kOne},   {p17, r17, kOne},   {p18, r18, kOne},
    {p19, r19, kOne},   {p20, r20, kOne},   {p21, r21, kOne},   {p22, r22, kRepeat},
    {p23, r23, kOne},   {p24, r24, kOne},   {p25, r25, kOne},   {p26, r26, kOne},
    {p27, r27, kOne},   {p28, r28, kOne},   {p29, r29, kOne},   {p30, r30, kOne},
    {p31, r31, kOne, RuleVetoOneTable},     {p32, r32, kOne},
};
static_assert(sizeof kRules / sizeof kRules[0] == 32);

}  // namespace

// The list is built on the first call and shared afterwards; bindings and match state live in the
// calls, not in the list.
const RewriteRuleList& StandardRewriteRules() {
    static const RewriteRuleList list(kRules, sizeof kRules / sizeof kRules[0]);
    return list;
}

void ApplyRewriteRules(SQLQuery& query) { StandardRewriteRules().ApplyAll(query); }

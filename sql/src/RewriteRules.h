// The rewrite pass that plans a compiled query: a fixed, ordered list of
// pattern rules over the postfix operations. It brings the WHERE condition
// into conjunctive normal form, wraps each comparison into a search
// condition (COND), collects alternatives into groups (DNF), moves each group
// behind the table it filters and joins the groups into one conjunction
// (CNF). Rules look at operations only, never at values or the database.
//
// Pattern and replacement items are operations: ordinary ones match by code
// (and by a1 for codes 1, 17, 18, 21, 22, 23, 38, 40, by text for 19, by
// target for 39); code 38 is a variable binding one whole subexpression;
// code 39 is a meta item {flags, target 35 or 36, count} standing for a
// provisional conjunction or group.
//
// Distributing OR over AND grows the code exponentially with the length of
// a condition; the code's 64 KB guard (617) is what stops it.
#pragma once

#include <cstdint>
#include <vector>

#include "sql/SQLQuery.h"

// Meta item flags.
enum RuleMetaFlag : int32_t {
    kMetaCapture = 0x01,     // pattern: keep the matched a3 as the captured count
    kMetaCountPlus = 0x02,   // replacement: a3 = captured + 1
    kMetaCount = 0x04,       // replacement: a3 = captured
    kMetaReal = 0x08,        // replacement: becomes operation a2 with a1 = captured
    kMetaList = 0x10,        // its operands bind to / come from list variables 10..19
    kMetaTableAnchor = 0x20, // pattern: find the table all list operands refer to
    kMetaJoinMover = 0x40,   // pattern: the "Join %d tables" operation and the last CNF
};

constexpr int32_t kFirstListVariable = 10;
constexpr int32_t kListVariables = 10;

// One binding: a variable and the operations bound to it.
struct Identifier {
    int32_t number;
    CompiledExpression operations;
    bool bound = false;
};

class IdentifierArray {
public:
    // One binding per variable of pattern (zero-terminated), plus the list
    // variables when it has a list item.
    explicit IdentifierArray(const CompiledOperation* pattern);
    // The binding of variable number, or null.
    Identifier* Find(int32_t number);
    // Empties every binding.
    void Clear();

private:
    std::vector<Identifier> items;
};

// Veto of a rule: true lets the replacement happen.
using RuleVeto = bool (*)(IdentifierArray& bindings, const SQLQuery& query);

// True when variable 1's operations hold no column, or columns of more than
// one table.
bool RuleVetoOneTable(IdentifierArray& bindings, const SQLQuery& query);

class RewriteRule {
public:
    static constexpr uint32_t kOnePass = 0x01;     // one pass, not passes until nothing changes
    static constexpr uint32_t kJumpBack = 0x02;    // after replacements, continue at the jump index

    // Requires: pattern and replacement are zero-terminated and outlive the rule.
    RewriteRule(const CompiledOperation* pattern, const CompiledOperation* replacement, uint32_t flags,
                RuleVeto veto = nullptr, uint32_t jump = 0)
        : veto(veto), pattern(pattern), replacement(replacement), flags(flags), jump(jump) {}

    // One pass over code; answers the number of replacements. Errors: 600
    // for a replacement variable without binding; 617, 652.
    uint32_t ApplyEverywhere(SQLQuery& code, IdentifierArray& bindings) const;

    uint32_t Flags() const { return flags; }
    uint32_t Jump() const { return jump; }
    const CompiledOperation* Pattern() const { return pattern; }

private:
    struct Match;
    bool Attempt(SQLQuery& code, IdentifierArray& bindings, Match& state) const;
    void Replace(SQLQuery& code, IdentifierArray& bindings, const Match& state) const;

    RuleVeto veto;                          // or null
    const CompiledOperation* pattern;       // last item is the anchor
    const CompiledOperation* replacement;
    uint32_t flags;                         // kOnePass, kJumpBack
    uint32_t jump;                          // index of the rule to continue with
};

class RewriteRuleList {
public:
    // Requires: rules outlive the list.
    RewriteRuleList(const RewriteRule* rules, uint32_t count) : rules(rules), count(count) {}
    // Applies the rules in order (see RewriteRule's flags).
    void ApplyAll(SQLQuery& code) const;

private:
    const RewriteRule* rules;
    uint32_t count;
};

// The fixed list of 32 rules.
const RewriteRuleList& StandardRewriteRules();
// Rewrites a freshly parsed query with the fixed list.
void ApplyRewriteRules(SQLQuery& query);

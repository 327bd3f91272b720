// Context queries taken apart for scripts: "HighLight" lists what the user
// typed where (words, stop words, operators, masked words) with "HWord"
// elements, and "SelContext" lists the query's terms (phrases, then word
// samples) with the numbers of the terms a found document marks. Also the
// variables object of form documents.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "script/ClassObj.h"
#include "script/Vars.h"
#include "search/ContextCondition.h"

class Executor;

class HighLight : public ValObj {
public:
    static constexpr int32_t kIdWords = int32_t(0xFFFF0001u);
    static constexpr int32_t kIdSize = int32_t(0xFFFF0002u);

    // Lists the elements of query for database (may be null). Errors: the
    // parser's message id (720-727) for a query it cannot read.
    HighLight(const char* query, bool forms, DataBase* database);

    int32_t FindMember(const char* name, bool create) override;
    // "Words", "Size", an element index: a new "HWord".
    void GetMember(int32_t id, Val& out) override;
    // The indexes of the elements of non-zero length.
    bool Enumerate(uint32_t& cursor, Val& out) override;

    const std::vector<StringToken>& Elements() const { return elements; }
    bool Forms() const { return forms; }
    // The bytes of the query an element covers (empty outside the query).
    std::string TextOf(const StringToken& element) const;

private:
    std::string query;
    bool forms;  // asked for word forms; the element list does not depend on it
    std::vector<StringToken> elements;
};

// One element of a "HighLight": the variables "Type", "Start" and "End",
// and toString, the element's text.
class HWordObj : public Vars {
public:
    HWordObj(HighLight& owner, const StringToken& element);
    ~HWordObj() override;

    int32_t FindMember(const char* name, bool create) override;
    int32_t FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint = nullptr) override;
    void CallMethod(int32_t id, Executor& ex) override;

private:
    HighLight& owner;  // counted
    StringToken element;
};

// The variables of a form document: an empty "VarSet".
class FormVars : public Vars {
public:
    explicit FormVars(Executor& ex);
    // For the forms' programs, made outside any run.
    FormVars();
};

class SelContext : public ValObj {
public:
    static constexpr int32_t kIdLength = int32_t(0xF0000001u);
    static constexpr int32_t kIdDefault = int32_t(0xF0000002u);

    // Parses query for database (may be null); a query that does not parse
    // keeps what was read before the fault. words: phrases are not named
    // among the terms to mark, their words are.
    SelContext(const char* query, bool words, DataBase* database);

    // "length" and "default"; every other name is unknown.
    int32_t FindMember(const char* name, bool create) override;
    // "length", or a term's text by index.
    void GetMember(int32_t id, Val& out) override;
    // "default": the numbers of the terms to mark, joined by ";".
    void CallMethod(int32_t id, Executor& ex) override;
    bool Enumerate(uint32_t& cursor, Val& out) override;

    uint32_t TermCount() const { return condition.GetTermCount(); }
    std::string TermText(uint32_t term) const;
    std::string MarkedTerms(DataBase* database);

private:
    ContextCondition condition;
};

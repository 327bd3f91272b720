// Form documents driven by scripts: "FormDoc" (a form over a "Document"),
// "HashFormDoc" (one kept between runs under a numeric key in a cache of
// the process), "Holder" and "FormInfo" (the generated form's entries) and
// "DocName" (a document's list line, printed through handlers).
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "docmodel/DocTextField.h"
#include "script/ClassObj.h"
#include "script/StreamObj.h"
#include "script/Vars.h"

class DocObjText;
class DocVal;
class Form;
class SharedDoc;
struct RunContext;

extern ClassGlobal FormDocClass, HashFormDocClass;
extern ClassPtr HolderClass, FormInfoClass, DocNameClass;

class FormObj : public ValObj {
public:
    // Over document, with variables (may be null) and a private form
    // document (may be null: the document's own form); counts both.
    // Errors: those of the form's making.
    FormObj(DocVal& document, Vars* variables, SharedDoc* formDocument, const RunContext& context,
            ValObj* classObj = nullptr);
    ~FormObj() override;

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;

    // Generates the form once; errors of its set-up and generation are
    // dropped. Errors: the document's completion.
    void Generate(Executor* ex, bool errorContext);

    Form& TheForm() const { return *form; }
    DocVal& Document() const { return *document; }

protected:
    // Ids of the members before the "FormDoc" ones.
    virtual int32_t OwnBase() const { return 0; }

private:
    bool generated = false;
    uint32_t formNumber = 0;
    Vars* variables;  // counted, or null
    DocVal* document;  // counted
    std::unique_ptr<RunContext> context;  // the form keeps its address
    std::unique_ptr<Form> form;
};

class HashFormObj : public FormObj {
public:
    HashFormObj(uint32_t key, DocVal& document, Vars* variables, SharedDoc* formDocument, const RunContext& context);

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    uint32_t Key() const { return key; }

protected:
    int32_t OwnBase() const override { return 1; }

private:
    uint32_t key;
};

// "Holder": the generated form's entries.
class HolderObj : public ValObj {
public:
    explicit HolderObj(FormObj& owner);
    ~HolderObj() override;
    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    bool Enumerate(uint32_t& cursor, Val& out) override;

private:
    FormObj* owner;  // counted
};

// "FormInfo": one entry.
class FInfoObj : public ValObj {
public:
    FInfoObj(FormObj& owner, uint32_t index);
    ~FInfoObj() override;
    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    void CallMethod(int32_t id, Executor& ex) override;

private:
    FormObj* owner;  // counted
    uint32_t index;
};

// "DocName": a list line with its markers and the variables (handlers) a
// script gives it; printing it prints the marked line through them.
class DocNameObj : public Vars, public SSobj {
public:
    // The line of document through form for list kind.
    DocNameObj(Form& form, DocVal& document, uint16_t kind);
    ~DocNameObj() override;

    int PrintSelf(StreamObj& out, Executor& ex) override;
    // The line's bytes and its markers.
    DocObjText& Line() const { return *line; }

private:
    DocVal* document;  // counted
    DocTextField text;  // holds the line's running text
    DocObjText* line;   // in text
};

// Frees every entry of the cache, releasing its object.
void ClearHashFormDocCache();

// The classes, the forms' script host and the database's cache hook.
void RegisterFormClasses();

// The paragraph part object "TextObject" and the "TextStream" over its
// running text.
#pragma once

#include "script/StreamObj.h"
#include "scriptlib/SObj.h"

class DocObjText;

extern ClassPtr TextObjectClass, TextStreamClass, MarkerClass, HeaderObjectClass;

class STextObj : public SObj {
public:
    enum : int32_t {
        kIdFormat = kIdFirstOwn,
        kIdLinks,
        kIdContext,
        kIdSetAnchor,
        kIdAnchors,
        kIdText,
        kIdSetLink,
        kIdDeleteLink,
        kIdBounds,
        kIdPrint,
        kIdInline,
        kIdMarkerString,
        kIdDivide,
        kIdGetFontAttrArray,
        kIdSetFontAttributes,
        kIdSetDefaultFontAttributes,
    };

    STextObj(STextField& field, DocObject& part, DocObjOwner& owner);

    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void CallMethod(int32_t id, Executor& ex) override;
    ValObj* InlineObject(uint32_t i) override;

    // The paragraph while its owner holds it; null when it is gone or the
    // part is no paragraph.
    DocObjText* Paragraph() const;
};

// A stream over a paragraph's running text. Reads leave out the markup
// bytes; writes and removals never add or take them, so the paragraph's
// marker list keeps matching its text.
class TextStream : public StreamObj {
public:
    explicit TextStream(STextObj& paragraph);
    ~TextStream() override;

    void WriteRaw(const void* bytes, uint32_t n) override;
    uint32_t ReadRaw(void* buffer, uint32_t n) override;
    void Remove(uint32_t n) override;
    // Back to 0, answering 0 all the same.
    int Reset() override;

private:
    STextObj* owner;    // counted
    uint32_t position;  // from the paragraph's start, markup bytes counted
};

// The heading part object: "Name".
class SHeadObj : public SObj {
public:
    SHeadObj(STextField& field, DocObject& part, DocObjOwner& owner);
    int32_t FindMember(const char* name, bool create) override;
    void GetMember(int32_t id, Val& out) override;
};

// The element stream of a document: start and end of the document, of each
// element, and runs of characters, in the manner of an event-based XML
// parser. Element types, attribute numbers and their order are the
// interface between the producers (the document objects) and the RTF and
// HTML writers and scripts that consume them:
//
//   0 document      native 1 the document
//   1 text field    18 code-7 text marks in the emitted strings; native 2
//   2 paragraph     1 class (2 title, 3 preformatted, 0), 2 style word
//   3 indent        3 leading blanks (1-80), 2 style word
//   4 line break or separator; after a justified line: 3 blanks, 2 style
//   5 box-drawing characters (mapped through the language table 51/2)
//   6 context hit run (text marks 7 .. 8)
//   7 link          12 target document; kind 5 also 13 the anchor's address
//   8 embedded object  4 the low 16 bits of the marker value
//   9 font run      5-8 bold, italic, underline, strike-out (0 = set);
//                   9-11 red, green, blue (when not 0)
//  10 picture       2 flags word; native 6 the contents
//  11 table; 12 row 14 left indent, 15 gap, native 3; 13 cell
//  14 embedded list 16 flags, 17 area; native 4 documents, 5 template
//  15 heading       19 the name's address
//  16 contents      one 17 (19 the heading's name address) per heading
//  18 text mark of code 100   20 the mark's value
//
// Attributes that carry addresses (13, 19) hold whole pointers.
//
// One thread.
#pragma once

#include <cstdint>

#include "core/Arrays.h"

class DocTextField;
class TavrixFields;

enum DocElementType : uint32_t {
    kElemDocument = 0,
    kElemTextField,
    kElemParagraph,
    kElemIndent,
    kElemBreak,
    kElemBox,
    kElemHitRun,
    kElemLink,
    kElemObject,
    kElemFont,
    kElemPicture,
    kElemTable,
    kElemRow,
    kElemCell,
    kElemList,
    kElemHeading,
    kElemContents,
    kElemContentsEntry,
    kElemMark,
};

enum DocAttribute : uint32_t {
    kAttrClass = 1,
    kAttrStyle = 2,
    kAttrBlanks = 3,
    kAttrObject = 4,
    kAttrBold = 5,
    kAttrItalic = 6,
    kAttrUnderline = 7,
    kAttrStrikeOut = 8,
    kAttrRed = 9,
    kAttrGreen = 10,
    kAttrBlue = 11,
    kAttrTarget = 12,
    kAttrAnchor = 13,
    kAttrRowIndent = 14,
    kAttrRowGap = 15,
    kAttrListFlags = 16,
    kAttrListArea = 17,
    kAttrMarkCount = 18,
    kAttrName = 19,
    kAttrMarkValue = 20,
};

enum DocNativeAttribute : uint32_t {
    kNativeDocument = 1,
    kNativeField = 2,
    kNativeRow = 3,
    kNativeDocuments = 4,
    kNativeTemplate = 5,
    kNativePicture = 6,
};

struct TavDocAttr {
    uint32_t id;
    uintptr_t value;  // a pointer for 13 and 19
};

class TavDocAttrList : public UnsortCore<TavDocAttr, 10> {
public:
    // Errors: 617, 652.
    void Add(uint32_t id, uintptr_t value);
    // The first entry with id and its index; null and the count when absent.
    const TavDocAttr* Find(uint32_t id, uint32_t* index = nullptr) const;
};

struct TavDocNativeAttr {
    uint32_t id;
    void* pointer;
};

class TavDocNativeAttrList : public UnsortCore<TavDocNativeAttr, 10> {
public:
    void Add(uint32_t id, void* pointer);
    const TavDocNativeAttr* Find(uint32_t id, uint32_t* index = nullptr) const;
};

struct TavDocElem {
    explicit TavDocElem(uint32_t type) : type(type) {}
    uint32_t type;
    TavDocAttrList attributes;
    TavDocNativeAttrList natives;
};

template <class Element>
class DocHandler {
public:
    virtual ~DocHandler() = default;
    virtual void StartDocument() {}
    virtual void EndDocument() {}
    // 0 suppresses the element's content and its end.
    virtual int StartElement(Element& /*element*/) { return 1; }
    virtual void EndElement(Element& /*element*/) {}
    // length bytes of characters from start.
    virtual void Characters(const char* /*characters*/, uint32_t /*start*/, uint32_t /*length*/) {}
};

struct TavDocExc {
    uint32_t code = 0;  // 0: too many blanks at a line start
};

template <class Exception>
class DocErrorHandler {
public:
    virtual ~DocErrorHandler() = default;
    virtual void FatalError(Exception*) {}
};

// The producer context: the handler, the error handler (may be null) and
// the answer of the latest StartElement.
class ElementHandler {
public:
    explicit ElementHandler(DocHandler<TavDocElem>& handler, DocErrorHandler<TavDocExc>* errors = nullptr)
        : handler(handler), errors(errors) {}

    // Starts the element; answers whether its content is to be emitted.
    int Start(TavDocElem& element);
    // Passed on only while the latest start was accepted.
    void End(TavDocElem& element);
    void Characters(const char* characters, uint32_t start, uint32_t length);
    // An empty element: start and end.
    void Empty(TavDocElem& element);
    void TooManyBlanks();

    DocHandler<TavDocElem>& Handler() { return handler; }

private:
    DocHandler<TavDocElem>& handler;
    DocErrorHandler<TavDocExc>* errors;
    int accept = 1;
};

// StartDocument, element 0 and, when accepted, every text field of the
// document in field order; EndDocument.
void ParseDocumentElements(ElementHandler& context, TavrixFields& document);
// StartDocument, the field's objects first..end-1, EndDocument.
void ParseFieldElements(ElementHandler& context, DocTextField& field, uint32_t first, uint32_t end);

// The character the language library's table 51/2 writes for a box byte
// (0x80-0x8F); the byte itself when the library has no such table.
uint8_t MapBoxByte(uint8_t b);

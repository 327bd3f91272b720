// What a form writes into: the generated text fields and paragraphs are of
// the document's own kind (a screen document's are screen objects), so that
// a window can show them.
#pragma once

#include <cstdint>
#include <memory>

class Doc;
class DocObjList;
class DocObjOwner;
class DocObjText;
class DocTextField;

// A text field numbered number as the document makes them.
DocTextField* MakeAutoTextField(Doc& doc, uint16_t number);
// A paragraph as owner makes them, its text cursor placed at the end of
// owner (not inserted).
DocObjText* MakeOutputParagraph(DocObjOwner& owner);
// A document list as owner makes them (not inserted).
std::unique_ptr<DocObjList> MakeOutputList(DocObjOwner& owner);

// Documents and screen documents written as RTF: every document object
// writes itself through the writer registered here for its type, and the
// system's own structures that RTF cannot carry travel as hidden text
// markers ("{\v #...}") that the system's reader turns back into objects.
//
// One thread.
#pragma once

#include <cstdint>

#include "docmodel/RtfHooks.h"

class DataBase;
class Doc;
class DocObjOwner;
class Stream;
class TavrixFields;
class ViewerSelection;

// Builds the control-word table and registers the object writers, the
// viewer's screen-document writer, the whole-document writer, the reader
// (output/RtfReader.h) and the scripts' format classes
// (output/ScriptFormats.h). A program calls it once at start-up.
void RegisterRtfOutput();

// Writes owner's objects (all of them, or each range of selection as a run
// of its own) to target. Answers the output's Finish. Errors: the target's
// (the output is finished first), 600.
int WriteScreenDocRtf(DocObjOwner& owner, Stream& target, const ViewerSelection* selection, DataBase* database,
                      RunContext* formContext, int markers, const RtfProgress* progress);

// Writes document: with markers its number and volume ("#N"), the stored
// fields of form ("#J") when given, the text fields of fieldList (ended by
// 0; null or empty: none) as runs with "#T", and every other field as "#F".
// Answers and raises as WriteScreenDocRtf.
int WriteDocRtf(Stream& target, Doc& document, TavrixFields* form, const uint16_t* fieldList, DataBase* database,
                RunContext* formContext, int markers, const RtfProgress* progress);

// "ToStream" and "FromStream" of text fields and table cells: their parts
// written to a script stream as RTF or plain text, and parts made from a
// stream's RTF, plain text or picture bytes.
#pragma once

class Executor;
class NativeArgs;
class SObjOwner;

namespace text_streams {

// Exports owner's parts as the arguments say; a text field (textField)
// also takes a "SelectionPart" for its part range. Answers false to the
// script. Errors: 7001, 7002; the stream's and the writers'.
void ToStream(SObjOwner& owner, const NativeArgs& args, Executor& ex, bool textField);
// Imports into owner; answers false. Errors: 7001, 7002, 7020; the
// readers'.
void FromStream(SObjOwner& owner, const NativeArgs& args, Executor& ex);

}  // namespace text_streams

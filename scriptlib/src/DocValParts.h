// The "Document" members kept apart from the member table
// (DocValMembers.cpp): each reads its arguments, pushes its result and
// returns from the call, as methods do.
#pragma once

class Doc;
class DocVal;
class Executor;

void DocWrite(DocVal& self, Executor& ex);
void DocDelete(DocVal& self, Executor& ex);
void DocTestRead(DocVal& self, Executor& ex);
void DocCompile(DocVal& self, Executor& ex);
void DocExecute(DocVal& self, Executor& ex);
void DocSaveTo(DocVal& self, Executor& ex);
// Whether no volume but update volumes holds the document.
bool DocInOperUpd(Doc& document);

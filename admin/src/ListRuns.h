// The document runs of the structure change and of the group change of an
// attribute, apart from their dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "admin/ListCommands.h"
#include "core/DocArray.h"

class AreaFieldMap;
class DataBase;
class Doc;
class Error;
class Locks;

// Writes each document of set again, same number, in the map's target area
// with the fields the map carries over: strings, numbers and untyped values
// as text, dates, document texts, links (a repeated one once); marks, link
// arrays, binary and delta fields, and unmapped attributes are dropped.
// Errors: the first failure ends the run; converted ones stay converted.
void ConvertDocsToArea(DataBase& database, const DocArray& set, AreaFieldMap& map, Locks& locks,
                       const ListStep& step);

// The kinds of the group change, as the run takes them.
enum class MassKind : int { kAdd = 0, kReplace = 1, kDelete = 2 };

// The change of one document: with values not empty the values are used,
// else the text. Replace drops every field of the attribute first and then
// adds one field per value.
void ApplyMassFieldChange(Doc& document, uint16_t attribute, MassKind kind, const DocArray& values,
                          const std::string& text);
// Reads, changes and stores each document of set; a failing document goes
// to onError and the run goes on. Errors: what step raises (ErrCancel).
void ApplyMassFieldOperation(DataBase& database, const DocArray& set, uint16_t attribute, MassKind kind,
                             const DocArray& values, const std::string& text,
                             const std::function<void(const Error&)>& onError, const ListStep& step);

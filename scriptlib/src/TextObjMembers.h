// The font and marker-string members of "TextObject", apart from the
// link and mark members.
#pragma once

#include <cstdint>

class DataBase;
class DocObjText;
class LanguageSpecificInfo;
class NativeArgs;
class Val;
struct FontRecord;

namespace text_members {

// The language a run's text is cut into words by: its database's, else the
// application's; may be null.
LanguageSpecificInfo* LanguageOf(DataBase* database);
// "MarkerString": the marker codes of the words from the one at position.
void MarkerStringAt(DocObjText& paragraph, int32_t position, DataBase* database, Val& out);
// "GetFontAttrArray" over the range of arguments first and first + 1.
void FontRuns(DocObjText& paragraph, const NativeArgs& args, uint32_t first, Val& out);
// "SetFontAttributes" (record given) or "SetDefaultFontAttributes" (null).
void SetFontRange(DocObjText& paragraph, const FontRecord* record, const NativeArgs& args, uint32_t first);

}  // namespace text_members

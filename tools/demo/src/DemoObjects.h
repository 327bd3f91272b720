// The parts of a demo act beside its paragraphs: a table, a drawn scheme
// and an attached file, put into a document that FillAct filled.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class Doc;
class DocTextField;

namespace demo {

// A table of one paragraph per cell (texts Windows-1251), the first row the
// heading, placed before object at of field; every cell framed.
void InsertTable(DocTextField& field, size_t at, const std::vector<std::vector<std::string>>& rows);
// A centred scheme of labelled boxes joined by arrows (labels
// Windows-1251), placed before object at of field.
void InsertScheme(DocTextField& field, size_t at, const std::vector<std::string>& labels);
// Attaches bytes as file name (with title, Windows-1251) to attribute.
void Attach(Doc& doc, uint16_t attribute, const std::string& name, const std::string& title, const std::string& bytes);

}  // namespace demo

// A "ConvertToTable" run over arbitrary paragraphs: the first byte picks the
// settings, the rest splits at byte 0xFF into paragraph texts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Error.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "ConvertToTable.h"
#include "script/Executor.h"
#include "script/ScriptProgram.h"
#include "scriptlib/STextField.h"

// Builds a text field of paragraphs from the input, runs ConvertToTable over it with settings
// taken from the first byte, and aborts if a table's object count differs from the sum over its
// cells.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size) return 0;
    DocTextField field(5);
    auto* textField = new STextField(field, nullptr);
    Vars* scope = new Vars();
    {
        ScriptProgram program(scope, nullptr);
        Executor ex(program);
        try {
            std::string piece;
            // The index runs one past the last byte so that the end closes the last piece: 05 41
            // FF 42 gives "A" and "B", and a lone settings byte gives one empty paragraph.
            for (size_t i = 1; i <= size; i++) {
                if (i == size || data[i] == 0xFF) {
                    auto* p = new DocObjText(&field, int32_t(field.Count()));
                    field.InsertObject(p, -1);
                    if (!piece.empty()) p->Text().Write(piece.data(), uint32_t(piece.size()));
                    piece.clear();
                } else {
                    piece.push_back(char(data[i]));
                }
            }
            auto* run = new ConvertToTable(textField, 0, 0, 32767, 2147483647);
            run->scan = data[0] & 7;
            // Uses all five upper bits, so it overlaps caption: 0x6D gives scan 5, draw 1 (13 % 3)
            // and caption 3.
            run->draw = (data[0] >> 3) % 3;
            run->caption = (data[0] >> 5) & 3;
            run->Execute(ex, nullptr);
            run->Release();
        } catch (const Error&) {
        }
    }
    // The inner block has already destroyed the executor and the program built on this scope.
    scope->Release();
    textField->Release();
    // Every cell's objects lie inside its table.
    for (uint32_t i = 0; i < field.Count(); i++) {
        auto* table = dynamic_cast<DocObjTable*>(field.ObjectAt(i));
        if (!table) continue;
        uint32_t objects = 0;
        for (TableRow* row : table->Rows())
            for (const TableCell& cell : row->cells) objects += cell.objects;
        if (objects != table->Count()) abort();
    }
    return 0;
}

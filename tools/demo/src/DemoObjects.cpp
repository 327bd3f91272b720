// The parts of a demo act beside its paragraphs: InsertTable, InsertScheme (a drawn scheme) and Attach (an attached
// file).
#include "DemoObjects.h"

#include <algorithm>
#include <memory>

#include "core/PictureData.h"
#include "database/documents/Doc.h"
#include "docmodel/BinField.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/metafiles.h"

namespace demo {

// The table goes into the field before it is filled. Rows carry only widths and borders, while the
// paragraphs join the table's own object list row by row, left to right; nothing else here ties a
// text to its cell, so both must be added in that order.
void InsertTable(DocTextField& field, size_t at, const std::vector<std::vector<std::string>>& rows) {
    auto* table = dynamic_cast<DocObjTable*>(field.CreateObject(kDocObjTable));
    if (!table) return;
    field.InsertObject(table, int32_t(at));
    for (const std::vector<std::string>& cells : rows) {
        auto row = std::make_unique<TableRow>();
        row->InsertCells(0, uint32_t(cells.size()));
        for (uint32_t c = 0; c < cells.size(); ++c) {
            // The first column holds the names, the others figures.
            const uint32_t chars = c ? 12 : 36;
            // A row of three cells asks for widths of 36, 12 and 12 characters.
            row->cells[c] = TableCell{uint16_t(TableWidthOfChars(chars)), 1, kAllBorders};
            // Count() is read before the insertion, so it gives the index the appended paragraph
            // takes.
            auto* paragraph = new DocObjText(table, int32_t(table->Count()));
            table->InsertObject(paragraph, -1);
            paragraph->Text().Write(cells[c].data(), uint32_t(cells[c].size()));
        }
        table->Rows().InsertRow(row.release(), -1);
    }
}

// Records the drawing as a Windows metafile in memory, wraps it in a picture and inserts the
// finished object last, so a failed object creation leaves the field unchanged.
void InsertScheme(DocTextField& field, size_t at, const std::vector<std::string>& labels) {
    constexpr int kBox = 180, kGap = 50, kHeight = 50, kMargin = 6;
    const int count = int(labels.size());
    // Gaps lie only between boxes: three labels give 3 * 180 + 2 * 50 + 12 = 652 by 62.
    const int width = count * kBox + (count - 1) * kGap + 2 * kMargin, height = kHeight + 2 * kMargin;
    HDC recorder = CreateMetaFileA(nullptr);
    SetWindowExtEx(recorder, width, height, nullptr);
    HPEN ink = CreatePen(PS_SOLID, 2, RGB(0, 70, 140));
    HBRUSH pale = CreateSolidBrush(RGB(225, 238, 250));
    // A negative height asks for the height of the characters, not of the line cell.
    HFONT font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ keptPen = SelectObject(recorder, ink), keptBrush = SelectObject(recorder, pale),
            keptFont = SelectObject(recorder, font);
    SetBkMode(recorder, TRANSPARENT);
    SetTextAlign(recorder, TA_CENTER | TA_TOP);
    for (int i = 0; i < count; ++i) {
        const int left = kMargin + i * (kBox + kGap);
        Rectangle(recorder, left, kMargin, left + kBox, kMargin + kHeight);
        const std::string& label = labels[size_t(i)];
        // With TA_CENTER the x is the middle of the label; the top, 8 above the box's middle,
        // roughly centres 13-unit letters.
        TextOutA(recorder, left + kBox / 2, kMargin + kHeight / 2 - 8, label.data(), int(label.size()));
        if (i + 1 == count) continue;
        // An arrow to the next box.
        const int y = kMargin + kHeight / 2, from = left + kBox, to = from + kGap;
        // After the first box the shaft runs from x 186 to 236 at y 31, and the head's strokes
        // start at x 228, y 25 and 37.
        MoveToEx(recorder, from, y, nullptr);
        LineTo(recorder, to, y);
        MoveToEx(recorder, to - 8, y - 6, nullptr);
        LineTo(recorder, to, y);
        LineTo(recorder, to - 8, y + 6);
    }
    // GDI objects must be out of the device context before they are deleted.
    SelectObject(recorder, keptPen);
    SelectObject(recorder, keptBrush);
    SelectObject(recorder, keptFont);
    DeleteObject(ink);
    DeleteObject(pale);
    DeleteObject(font);
    HMETAFILE metafile = CloseMetaFile(recorder);
    auto* picture = new PictureData();
    picture->SetMetafile(metafile);
    DeleteMetaFile(metafile);
    picture->width = uint16_t(width);
    picture->height = uint16_t(height);
    auto* object = dynamic_cast<DocObjPict*>(field.CreateObject(kDocObjPict));
    if (!object) {
        picture->Release();
        return;
    }
    object->SetPicture(picture);
    picture->Release();
    object->SetFlags(2);  // centred
    object->SetModified(1);
    field.InsertObject(object, int32_t(at));
}

// The attribute decides the field's type; for one that is not binary nothing is attached, and the
// field made is freed.
void Attach(Doc& doc, uint16_t attribute, const std::string& name, const std::string& title,
            const std::string& bytes) {
    std::unique_ptr<TavrixField> made(doc.CreateFieldOfAttribute(attribute));
    auto* file = dynamic_cast<BinField*>(made.get());
    if (!file) return;
    file->SetBytes(bytes.data(), uint32_t(bytes.size()));
    file->SetFileName(name.c_str());
    file->SetTitle(title.c_str());
    // 1 June 2024, noon, as DOS date and time.
    file->SetFileTime(uint32_t(((2024 - 1980) << 25) | (6 << 21) | (1 << 16) | (12 << 11)));
    // Ownership is given up only after AddField returns, so an exception from it still frees the
    // field.
    doc.AddField(made.get());
    made.release();
}

}  // namespace demo

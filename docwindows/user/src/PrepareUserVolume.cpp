// Bringing the user volume up to date: the root folder, the folder
// attributes that follow the database's areas, and the shipped forms.
#include <cstring>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Resources.h"
#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "database/fields/DefAreas.h"
#include "database/fields/LinkField.h"
#include "database/volume/DataBaseVolume.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docmodel/RtfHooks.h"
#include "userfolders/UserVolume.h"
#include "UserVolumeParts.h"

using namespace user_volume;

namespace {

// Brings the user volume into line with the database it is opened beside. PrepareUserVolume first
// makes sure of the root folder, then lets EditStructure compare the volume's own structure with
// the merged one. If that changed something, StoreStructure writes it back and the built-in forms
// are stored again; at the end the volume is packed if existing data needs new indexes. The order
// matters: forms and indexes depend on the stored structure. The other functions here read,
// complete and save forms and choose the volume they go to.
bool HoldsDocument(DataBase& database, uint32_t number) {
    uint32_t block = 0;
    uint16_t volumeNumber = 0;
    return database.VolumeOfDocument(number, block, volumeNumber) != nullptr;
}

// Steps 4.1 to 4.4 on the volume's own structure; whether it changed and
// whether the volume wants a reindex.
void EditStructure(DefAreas& own, const DefAreas& merged, bool& changed, bool& reindex) {
    DefFields* folders = own.FindByNumber(kFolderArea);
    if (DefFields* bookmarks = own.FindByNumber(kBookmarkArea)) {
        DefNumField* target = bookmarks->FindByNumber(3);
        if (target && !(target->flags & DefNumField::kContainment)) {
            target->flags |= DefNumField::kContainment;
            changed = true;
        }
    }
    // The rest concerns folder attributes, so a volume without the folder area is done here.
    if (!folders) return;
    if (!folders->FindByNumber(kFolderName)) {
        folders->AddAttribute(kFolderName, new DefNumField("", kStringFieldType, DefNumField::kIndexed));
        // Folders stored so far have names that are not in the index, so adding the attribute also
        // asks for a reindex.
        changed = reindex = true;
    }
    // Each area of the database needs a matching list attribute in the folder area. Those with the
    // right type, area and index are kept; others are removed and made anew.
    for (uint32_t i = 0; i < merged.Count(); ++i) {
        const uint16_t area = merged.NumberAt(i);
        // The attribute number has to fit into 16 bits and stay below 0xFFFF, so areas too high
        // for that get no list.
        if (uint32_t(area) + kFolderListBase > 0xFFFE) continue;
        const uint16_t number = uint16_t(area + kFolderListBase);
        const DefNumField* f = folders->FindByNumber(number);
        const bool isList = f && f->type == kArrayFieldType && f->linkedArea == area;
        if (isList && (f->flags & DefNumField::kIndexed)) continue;
        // A list that was there without an index may already hold documents, so the volume has to
        // be indexed again. An attribute that is new does not ask for this.
        if (isList) reindex = true;
        folders->RemoveAttribute(number);
        auto* made = new DefNumField(merged.AreaAt(i)->Name(), kArrayFieldType, DefNumField::kIndexed);
        made->linkedArea = area;
        folders->AddAttribute(number, made);
        changed = true;
    }
    // Lists whose area no longer exists are collected first and removed afterwards, because
    // removing them during the loop would shift the positions it counts by.
    std::vector<uint16_t> stale;
    for (uint32_t i = 0; i < folders->Count(); ++i) {
        const uint16_t number = folders->NumberAt(i);
        if (number >= kFolderListBase && !merged.FindByNumber(uint16_t(number - kFolderListBase)))
            stale.push_back(number);
    }
    for (uint16_t number : stale) folders->RemoveAttribute(number);
    if (!stale.empty()) changed = true;
}

// Step 4.5: the edited structure stored, merged and its new indexes made.
void StoreStructure(DataBase& database, DataBaseVolume& volume) {
    const DefAreas* s = volume.Structure();
    // The text and the list of indexed attributes are both made while the structure can still be
    // read; s points into the volume, which is rewritten and closed next.
    VirtualText text;
    s->Write(text);
    std::vector<IndexedAttribute> indexed;
    for (uint32_t a = 0; a < s->Count(); ++a)
        for (uint32_t i = 0; i < s->AreaAt(a)->Count(); ++i)
            if (s->AreaAt(a)->AttributeAt(i)->flags & DefNumField::kIndexed)
                indexed.push_back({s->NumberAt(a), s->AreaAt(a)->NumberAt(i)});
    volume.RewriteStructure(text);
    volume.Close();
    // The indexes are opened from the list made above, so attributes added by EditStructure are
    // among them. The merged structure is rebuilt last, when the volume is complete again.
    volume.OpenIndexes(indexed.data(), uint32_t(indexed.size()));
    volume.LoadKeyRoots(11);
    volume.CreateIndexes();
    database.RebuildStructure();
}

// The form gets a fixed number, not one from a range, so storing it again goes to the same number.
// areaLink is the value of its kFormLink field, and with lists set the template also gets a line
// for each area.
void StoreForm(UserScreenDoc& form, uint32_t number, uint32_t areaLink, int lists, int editable) {
    form.SetOwnNumberField(number);
    SaveLocked(form, nullptr, [&] {
        SetLinkField(form, kFormLink, areaLink);
        if (lists) AppendAreaLists(&form, editable);
    });
}

}  // namespace

// Looks from the last volume to the first and takes the first user volume that is not barred by
// kVolumeNoAccess. Null means there is no such volume or no database.
DataBaseVolume* UserScreenDoc::VolumeForSave() {
    myDataBase* database = AppDataBase();
    if (!database) return nullptr;
    for (uint32_t i = database->VolumeCount(); i-- > 0;) {
        DataBaseVolume* v = database->GetVolume(i);
        if ((v->Flags() & kVolumeUser) && !(v->Flags() & kVolumeNoAccess)) return v;
    }
    return nullptr;
}

// An existing field gets the new value in place, so the document never ends up with two links of
// the same number. A new field is released once the document has taken it.
void SetLinkField(Doc& doc, uint16_t number, uint32_t value) {
    if (TavrixField* f = doc.FindField(kLinkFieldType, number)) {
        f->SetValue(value);
        return;
    }
    auto made = std::make_unique<LinkField>(number, value);
    doc.AddField(made.get());
    made.release();
}

// Turns a form from the program's resources into a document in memory; the caller has to store it.
// It throws if no reader for the format is set.
std::unique_ptr<UserScreenDoc> ReadBuiltinForm(uint16_t id) {
    RtfDocReader reader = CurrentRtfDocReader();
    uint32_t size = 0;
    HGLOBAL data = FindResourceData(id, MAKEINTRESOURCEA(kFormType), &size);
    if (!reader) ThrowError(682, id);
    VirtualText text;
    text.Write(LockResource(data), size);
    // Writing has left the position at the end, and the reader has to start at the beginning.
    text.Seek(0);
    auto form = std::make_unique<UserScreenDoc>(AppDataBase());
    reader(*form, text, nullptr, RtfReadMode::kFull);
    form->SetArea(kFormArea);
    return form;
}

// Adds two lines for each area of the database to the last paragraph of the form's template. For
// an area named Letters these are "\autotext Letters" and a "\list %" line whose number is the
// area plus kFolderListBase, ending in "\edit" or "\noweight". It does nothing if the database,
// the field or a text paragraph at its end is missing.
void AppendAreaLists(Doc* form, int editable) {
    myDataBase* database = AppDataBase();
    auto* field = form ? dynamic_cast<DocTextField*>(form->FindField(kTextFieldType, kFormTemplate)) : nullptr;
    if (!database || !field || !field->Count()) return;
    auto* paragraph = dynamic_cast<DocObjText*>(field->ObjectAt(field->Count() - 1));
    if (!paragraph) return;
    std::string text;
    // The first new line must not run on from the text that is already there.
    if (paragraph->TextLength() && !paragraph->EndsWithNewline()) text += '\n';
    const DefAreas* merged = database->Structure();
    for (uint32_t i = 0; i < merged->Count(); ++i) {
        text += "\\autotext ";
        text += merged->AreaAt(i)->Name();
        text += "\n\\list %" + std::to_string(uint32_t(merged->NumberAt(i)) + kFolderListBase);
        text += editable ? "\\edit\n" : "\\noweight\n";
    }
    StringsUser& stream = paragraph->Text();
    stream.Seek(stream.Length());
    stream.Write(text.data(), uint32_t(text.size()));
    paragraph->SetModified(1);
}

// Gives 1 if the form was stored and 0 if not. The error is not passed on, since PrepareUserVolume
// looks for this form and tries again when it is missing.
int CreateVisitedDocsForm() {
    try {
        std::unique_ptr<UserScreenDoc> form = ReadBuiltinForm(kVisitedFormId);
        StoreForm(*form, kVisitedForm, kFolderArea, 1, 0);
        return 1;
    } catch (const Error&) {
        return 0;
    }
}

void PrepareUserVolume() {
    myDataBase* database = AppDataBase();
    DataBaseVolume* volume = FindUserVolume();
    if (!database || !volume) return;

    // The root comes first because CreateFolder puts folders without a parent under this number.
    // It is created just once, so a name changed later stays.
    if (!HoldsDocument(*database, kRootFolder)) {
        UserDoc root(database);
        root.SetArea(kFolderArea);
        root.SetOwnNumberField(kRootFolder);
        root.SetStringField(kFolderName, LoadResString(kRootName));
        SaveLocked(root, nullptr, [] {});
    }

    bool changed = false, reindex = false;
    DefAreasRef merged(database->Structure());
    EditStructure(*volume->Structure(), *merged.Get(), changed, reindex);
    if (changed) StoreStructure(*database, *volume);

    if (changed) {
        // The shipped forms are stored again over the user's copies.
        const DefAreas* own = volume->Structure();
        // One form for each area of the volume, numbered from kBuiltinBase. Only the folder form
        // gets the area lists, as only folders have list attributes. A failure skips that form and
        // leaves the others to be stored.
        for (uint32_t i = 0; i < own->Count(); ++i) {
            const uint16_t area = own->NumberAt(i);
            try {
                std::unique_ptr<UserScreenDoc> form = ReadBuiltinForm(area);
                StoreForm(*form, kBuiltinBase + area, kDefaultFormBase + area, area == kFolderArea, 1);
            } catch (const Error&) {
                // A built-in form that cannot be stored is made again at the next start.
            }
        }
        CreateVisitedDocsForm();
    } else if (!HoldsDocument(*database, kVisitedForm)) {
        // With the structure unchanged the stored forms stay as they are, and just this one is
        // added if it is missing.
        CreateVisitedDocsForm();
    }

    // Packing comes last, so the root and the forms stored above are in the volume when it is
    // indexed again.
    if (reindex) {
        UserReindexYield yield;
        volume->Pack(database, &yield, nullptr);
    }
}

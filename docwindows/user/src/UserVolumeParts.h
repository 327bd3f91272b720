// Pieces of the user volume shared by its sources and tests.
#pragma once

#include <memory>
#include <string>

#include "database/documents/Doc.h"

class UserScreenDoc;

// Moves path to the first free "<path>.N"; the new name, empty when it
// could not be moved.
std::string RenameAside(const std::string& path);
// A new volume file at path with the user volume's title and structure.
// Errors: the file's, 682 without the structure resources.
void CreateUserVolumeFile(const char* path);
// The built-in form of resource type 120 id, read as RTF into a document of
// area 1002. Errors: 682 without the resource or the RTF reader, the
// reader's.
std::unique_ptr<UserScreenDoc> ReadBuiltinForm(uint16_t id);
// Sets (making it when missing) the link field of that number.
void SetLinkField(Doc& doc, uint16_t number, uint32_t value);
// Saves doc under its number lock: prepared (a new number from range when
// given), changed by edit, stored; the save ends however it ends.
template <class Edit>
void SaveLocked(Doc& doc, DocNumberRange* range, Edit edit) {
    doc.BeginSave(range, nullptr, Doc::LockNumber::kYes);
    try {
        edit();
        doc.Store(nullptr);
    } catch (...) {
        doc.EndSave();
        throw;
    }
    doc.EndSave();
}

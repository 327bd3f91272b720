// The error codes the database raises beside those of the core library
// (core/Error.h: 600 internal, 601 damaged data, the file errors...). Texts
// in quotes are the messages the codes stand for; where a code carries an
// argument or a text, its line says which.
#pragma once

#include <cstdint>

enum DataBaseErrorCode : int32_t {
    // Index trees.
    kErrHashCorrupted = 602,       // "Hash table of index %u is corrupted"
    kErrRecordNotFound = 603,      // "Record not found %lu"
    kErrWriteLockRetry = 731,      // "Sharing violation on write lock\n %s"
    kErrReadLockRetry = 732,       // "Sharing violation on read lock\n %s"
    kErrNotModifiable = 785,       // "Volume %s not opened for modification"

    // Volume files.
    kErrExclusiveOpen = 608,       // "Unable to open database for exclusive access"
    kErrUnsupportedVersion = 613,  // "This database is not supported by current version"
    kErrTooManyUsers = 655,        // all user slots of a volume are taken

    // Structure, fields and field types.
    kErrInvalidFieldUsage = 612,   // "Invalid usage of field %u"; argument = field number
    kErrInvalidFieldType = 615,    // "Invalid field type"; argument = the type code
    kErrMergeStructure = 696,      // "Unable to merge database volumes structure"; text "(Area: %u  Attr: %u)"
    kErrTooManySelected = 1761,    // "Too many selected documents"

    // Documents.
    kErrDocumentLocked = 610,      // "Document was modified or is being edited"
    kErrDocumentChanged = 657,     // "Document was modified"
    kErrNoVolumeToSave = 695,      // "There is no database volume to save document"
    kErrVolumeReadOnly = 697,      // "Database volume:\n %s\nis read-only..."; text: the volume file
    kErrVolumeDenied = 912,        // "Database volume:\n %s\nAccess is denied"; text: the volume file

    // The set of volumes and the application's volume list.
    kErrPermanentVolume = 656,     // a volume that cannot be detached (no text)
    kErrVolumeInSet = 953,         // "Volume is already in database set"
};

// An attached file of a document (field type 8): the file's bytes, a kind,
// and for kind 0 the file name, a title and the file's DOS write time.
//
// Stored form (its part of the document record, little-endian):
//   u16 field number; u32 size word (low 31 bits N; bit 31, always
//   written, a kind follows); N bytes; with bit 31 u16 kind; with bit 31
//   and kind 0: u32 file time, u16 length + title bytes, u16 length +
//   file-name bytes (a missing string has length 0).
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/VirtualText.h"
#include "database/fields/Fields.h"
#include "docmodel/DocObject.h"

class BinField : public TavrixField {
public:
    static constexpr uint32_t kDescribed = 0x80000000u;

    explicit BinField(uint16_t fieldNumber = 0, uint16_t kind = 0);

    uint16_t TypeCode() const override;
    int IsInShortData() const override { return 0; }
    int IsModified() const override { return bytes.modified != 0; }
    void SetModified(int flag) override { bytes.modified = uint32_t(flag); }
    void Write(Stream& stream, DataBaseVolume* target) override;
    // Errors: the stream's end of data.
    void Read(Stream& stream) override;
    int IsStored() const override { return 1; }
    void AddWordsToVolumeIndex(DataBaseVolume* volume, int add, DataBase* database) override;

    void SetFileName(const char* name);
    void SetTitle(const char* title);
    void SetFileTime(uint32_t time);
    // "______________________________" with placeholder; else the title or "???".
    const char* Title(int placeholder = 0) const;
    // A form shows an attachment by its title.
    const char* DisplayText(DataBase*, char*, int emptyForm) override { return Title(emptyForm); }
    // Indexes the words of an attached PDF file (a stored name whose
    // extension after its first dot is "PDF" or "pdf"): the attached bytes
    // go to the PDF reader in a private temporary file, never the named one.
    // Errors: those of the temporary file and the reader.
    void IndexWords(TextIndexContext& context, int a, int b);

    // Replaces the attached bytes.
    void SetBytes(const void* data, uint32_t n);
    VirtualText& Bytes() { return bytes; }
    uint16_t Kind() const { return kind; }
    const char* FileName() const { return fileName.get(); }
    const char* StoredTitle() const { return title.get(); }
    uint32_t FileTime() const { return fileTime; }

private:
    VirtualText bytes;                 // its modified flag is the field's
    uint16_t kind = 0;
    std::unique_ptr<char[]> fileName;  // null: none
    std::unique_ptr<char[]> title;     // null: none
    uint32_t fileTime = 0;             // DOS date and time
};

// Whether a stored file name marks a PDF file: the text after its first dot
// is exactly "PDF" or "pdf".
int IsPdfFileName(const char* name);

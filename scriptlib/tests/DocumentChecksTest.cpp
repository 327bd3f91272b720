// "Document" members that copy, check, delete and measure documents.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ScriptDocumentFixture.h"
#include "docmodel/BinField.h"
#include "docmodel/DocObjText.h"
#include "docmodel/FieldFonts.h"
#include "scriptlib/DocVal.h"

namespace {

using namespace scriptdoc;

// Runs script sources against documents in volume files and compares the text or error code that
// comes back, asking the database directly where a script's answer is not enough. SaveWithMarker
// and Spoil work together: one stores a recognisable byte string, the other damages the bytes in
// front of such a string while the file is closed, so that a record stops reading at a chosen
// point. MainKeyNames then tells whether the main key still has an entry for the number. Script
// variables carry over from one Text call to the next, so later checks often use a document opened
// by an earlier one.
class DocumentChecksTest : public ScriptDocumentTest {
protected:
    // Saves a document whose binary field holds marker; answers its number.
    uint32_t SaveWithMarker(const char* name, const std::string& marker) {
        std::unique_ptr<Doc> doc = NewDoc(name);
        auto* file = new BinField(kBinary, 0);
        file->SetBytes(marker.data(), uint32_t(marker.size()));
        doc->AddField(file);
        return Store(*doc);
    }
    // Overwrites the bytes just before the first copy of marker in file.
    void Spoil(const std::string& file, const std::string& marker, const std::string& bytes) {
        std::string content = folder.Read(file);
        // Only the first occurrence is found, so the marker has to be text that appears nowhere
        // earlier in the file.
        const size_t at = content.find(marker);
        ASSERT_NE(at, std::string::npos);
        // As many bytes go in as come out, so the file keeps its size and the offsets in it stay
        // valid; only the value in front of the marker changes. The marker must lie at least
        // bytes.size() into the file, or the subtraction wraps.
        content.replace(at - bytes.size(), bytes.size(), bytes);
        std::ofstream(folder.HostPath(file), std::ios::binary | std::ios::trunc) << content;
    }
    // Block and volume are filled by the call but not used; only the presence of an entry counts.
    // A number marked deleted still has one, so true does not mean that the document can be read.
    bool MainKeyNames(uint32_t n) {
        uint32_t block;
        uint16_t volume;
        return database->FindDocumentEntry(n, block, volume, 1) != nullptr;
    }
};

TEST_F(DocumentChecksTest, SaveToAndReadFromStreamGiveTheSameDocument) {
    OpenDocs();
    const uint32_t n = SaveDoc("copied", MakePackedDate(2021, 5, 6));
    EXPECT_EQ(Text("d = new Document(" + N(n) + "); v = new VirtualText(); d.SaveTo(v); v.reset();"
                   "e = Document.ReadFromStream(v);"
                   "return (e.NumDoc == d.NumDoc) + ' ' + e.Area + ' ' + e.Name + ' ' + e.Attr(3).toString() + ' ' +"
                   "(e.Attr(8) != null);"),
              "True 10 copied 06.05.2021 True");
    // The two failures differ by code: an argument that is no stream at all gives 7002, while a
    // stream whose three bytes are not a stored document gives 650.
    EXPECT_EQ(Text("Document.ReadFromStream(5);"), "error 7002");
    EXPECT_EQ(Text("v = new VirtualText(); v.write('abc'); v.reset(); Document.ReadFromStream(v);"), "error 650");
}

TEST_F(DocumentChecksTest, TestReadTellsReadableShortOnlyAndLocked) {
    OpenDocs();
    const uint32_t good = SaveDoc("good");
    const uint32_t spoilt = SaveWithMarker("spoilt", "REST-OF-RECORD-MARK");
    // The script run goes before the database, and both go before Spoil, so that the file is not
    // open while its bytes are rewritten. Reopen then reads the damaged file afresh.
    run.reset();
    database.reset();
    // The binary field's length runs past the record: only the short data reads.
    Spoil("docs.db4", "REST-OF-RECORD-MARK", std::string("\xFF\xFF\xFF\x8F", 4));
    Reopen();
    // TestRead answers 0 when the whole document reads, 1 when only its short data does and -1
    // when neither does. For 0 and 1 it also leaves the document in d, as the name shows.
    EXPECT_EQ(Text("d = new Document(); return d.TestRead(" + N(good) + ") + ' ' + d.Name;"), "0 good");
    EXPECT_EQ(Text("return d.TestRead(" + N(spoilt) + ") + ' ' + d.Name;"), "1 spoilt");
    // A locked d may not take in another document, so TestRead raises 610 even for the number it
    // already holds. The next call has to unlock first, and then gets -1 for a number that is not
    // stored.
    EXPECT_EQ(Text("d = new Document(" + N(good) + "); d.Lock(); d.TestRead(" + N(good) + ");"), "error 610");
    EXPECT_EQ(Text("d.Unlock(); return d.TestRead(999999, true);"), "-1");
}

TEST_F(DocumentChecksTest, ARepairLeavesTheEntriesOfAVolumeItMayNotWrite) {
    OpenDocs();
    const uint32_t broken = SaveWithMarker("BROKEN-NAME", "data");
    run.reset();
    database.reset();
    // The name's length runs past the record: not even the short data reads.
    Spoil("docs.db4", "BROKEN-NAME", std::string("\xFF\xFF", 2));
    // The second argument of TestRead, true, asks for the repair. Under either flag the answer is
    // still -1 but the main key must keep its entry, which is also why one broken record can serve
    // both passes and the writable one after them.
    for (uint32_t flags : {uint32_t(kVolumeReadOnly), kVolumeNoAccess}) {
        Reopen({{"docs.db4", flags}});
        EXPECT_EQ(Text("d = new Document(); return d.TestRead(" + N(broken) + ", true);"), "-1");
        EXPECT_TRUE(MainKeyNames(broken)) << flags;
    }
    // Opened without flags the volume may be written, and the same call now removes the entry.
    Reopen();
    EXPECT_EQ(Text("d = new Document(); return d.TestRead(" + N(broken) + ", true);"), "-1");
    EXPECT_FALSE(MainKeyNames(broken));
}

TEST_F(DocumentChecksTest, DeleteVolumesAndUpdateVolumes) {
    constexpr uint32_t kUpdate = 0x10;
    OpenDocs({{"v1.db4", 0}, {"v2.db4", 0}, {"update.db4", kUpdate}});
    const uint32_t both = SaveDoc("in both", 0, 0, database->GetVolume(0));
    {
        // Reads the document and stores it again with the volume at index 1 as target, so that one
        // number has a copy in both volumes.
        Doc copy(database.get());
        copy.Read(both);
        copy.BeginSave(nullptr, database->GetVolume(1), Doc::LockNumber::kYes);
        copy.Store(nullptr);
        copy.EndSave();
    }
    const uint32_t update = SaveDoc("update only", 0, 0, database->GetVolume(2));
    // Of the two copies, the read takes the one in the volume at index 1.
    EXPECT_EQ(Text("d = new Document(" + N(both) + "); return d.Volume.id + ' ' + d.inOperUpd();"),
              N(database->VolumeNumberAt(1)) + " False");
    EXPECT_EQ(Text("return (new Document(" + N(update) + ")).inOperUpd();"), "True");

    // The array lists the volumes to delete from, and both copies have to go. The closing "return
    // 1" shows that the script ran to its end, since an error would come back as "error" and a
    // code.
    EXPECT_EQ(Text("db = TestBase(); a = new Array(); a[0] = db[0]; a[1] = db[1]; d.Delete(false, a); return 1;"), "1");
    EXPECT_FALSE(database->IsDocumentInVolume(both, database->VolumeNumberAt(0)));
    EXPECT_FALSE(database->IsDocumentInVolume(both, database->VolumeNumberAt(1)));
    EXPECT_EQ(Text("d.Delete(false, 5);"), "error 7002");

    // keepMark leaves the number marked deleted in the main key.
    const uint32_t marked = SaveDoc("marked", 0, 0, database->GetVolume(1));
    EXPECT_EQ(Text("d = new Document(" + N(marked) + "); d.Delete(true); return 1;"), "1");
    // The marked number keeps its main key entry and yet fails to read, with the same 603 that a
    // number never stored gives.
    EXPECT_EQ(CodeOf([&] { Doc(database.get()).Read(marked); }), 603);
    EXPECT_TRUE(MainKeyNames(marked));
    const uint32_t dropped = SaveDoc("dropped", 0, 0, database->GetVolume(1));
    EXPECT_EQ(Text("d = new Document(" + N(dropped) + "); d.Delete(); return 1;"), "1");
    EXPECT_FALSE(MainKeyNames(dropped));
}

TEST_F(DocumentChecksTest, TextLengthAndFontAttributesFollowTheTextFields) {
    OpenDocs();
    std::unique_ptr<Doc> made = NewDoc("texts");
    Doc& doc = *made;
    AddParagraph(doc, kBody, "12345");
    AddParagraph(doc, kSource, "678");
    AddParagraph(doc, 0xF001, "not counted");
    const uint32_t n = Store(doc);
    // The counted texts have 5 and 3 characters, and the length is two more than their sum: 10.
    // The paragraph under 0xF001 adds nothing.
    EXPECT_EQ(Text("d = new Document(" + N(n) + "); return d.TextLength() + ' ' + d.ThereIsFontAttrs();"),
              "10 False");
    EXPECT_EQ(HasFontAttributes(doc), 0);
    auto* body = static_cast<DocTextField*>(doc.FindField(kTextFieldType, kBody));
    auto* paragraph = static_cast<DocObjText*>(body->ObjectAt(0));
    FontRecord bold;
    bold.attributes = 1;
    ASSERT_EQ(paragraph->SetFontRun(bold, 1, 4, 0), 1);
    EXPECT_EQ(HasFontAttributes(doc), 1);
    // The script opens the stored record, not this Doc, so the font run must be saved before
    // ThereIsFontAttrs can turn True.
    doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    doc.Store(nullptr);
    doc.EndSave();
    EXPECT_EQ(Text("d = new Document(" + N(n) + "); return d.ThereIsFontAttrs();"), "True");
}

TEST_F(DocumentChecksTest, DeltaFieldsAndTheUsersOwnDocuments) {
    OpenDocs({{"docs.db4", 0}, {"user.db4", kVolumeUser}});
    const uint32_t n = SaveDoc("delta", 0, 0, database->GetVolume(0));
    // The call for 3 adds a delta field and the call for 77 adds none, so the first removal finds
    // one to take and the second finds nothing.
    EXPECT_EQ(Text("d = new Document(" + N(n) + "); return d.AddDeltaFieldForRemove(3) + ' ' +"
                   "d.AddDeltaFieldForRemove(77) + ' ' + d.RemoveDeltaField() + ' ' + d.RemoveDeltaField();"),
              "True False True False");
    // The write names no volume: a UserDoc goes to the one opened with kVolumeUser, at index 1,
    // and gets a number from 2000000000 up. Reading that number back confirms the volume.
    EXPECT_EQ(Text("u = new UserDoc(); u.Area = 10; u.NewField(1, 'mine'); u.Lock(); u.Write(); u.Unlock();"
                   "return (u.NumDoc >= 2000000000) + ' ' + (u.Volume == null) + ' ' + u.constructor;"),
              "True False UserDoc");
    EXPECT_EQ(Text("return (new UserDoc(u.NumDoc)).Volume.id;"), N(database->VolumeNumberAt(1)));
}

}  // namespace

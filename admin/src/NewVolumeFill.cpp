// FillNewVolume: puts a freshly made volume into the database set with the source's service documents and its own
// razdel document, relinking documents (CopyLinkAttributes) toward the new razdel.
#include "NewVolumeFill.h"

#include <cstdio>
#include <memory>

#include "StatusProgress.h"
#include "VolumeStructure.h"
#include "admin/VolumeDocs.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/app/SearchHooks.h"
#include "database/btree/BTreeLocks.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/volume/DataBaseVolume.h"
#include "gui/MessageLoop.h"

namespace {

constexpr int kCopyingAttributes = 5204;  // "Copying attributes"
constexpr uint16_t kVolumeSelected = 0x04;

// Rewrites each link field that holds sourceRazdel, whatever its attribute, and makes sure the
// document ends up with a razdel link. The rewrite comes before the test in the same pass: with
// source 50 and new razdel 90, a kLink field of 50 becomes 90 and already counts as linked, so no
// second link is added. If 50 stood only under another attribute, that field becomes 90 and a
// kLink field of 90 is added.
void Relink(VolDoc& document, uint32_t razdel, uint32_t sourceRazdel) {
    bool linked = false;
    for (TavrixField* f = document.FirstField(); f; f = document.NextField(f)) {
        if (f->TypeCode() != kLinkFieldType) continue;
        if (f->GetValue() == sourceRazdel) f->SetValue(razdel);
        if (f->FieldNumber() == razdels::kLink && f->GetValue() == razdel) linked = true;
    }
    if (!linked) {
        // Until AddField returns, the unique_ptr frees the field on an exception; afterwards the
        // document owns it, so release must follow the call.
        auto link = std::make_unique<LinkField>(razdels::kLink, razdel);
        document.AddField(link.get());
        link.release();
    }
}

}  // namespace

DocArray DocumentsLinkingTo(DataBase& database, uint16_t area, uint16_t attribute, uint32_t target) {
    Template card(area);
    auto condition = std::make_unique<LinkCondition>(attribute);
    condition->Targets().Insert(target);
    card.AddField(condition.get());
    condition.release();
    DocArray found;
    card.SearchByTemplate(found, &database, nullptr, nullptr, nullptr);
    return found;
}

uint32_t FillNewVolume(DataBase& database, DataBaseVolume& volume, DataBaseVolume* source, const uint8_t* header,
                       const char* article, uint32_t& sourceRazdel) {
    using namespace volume_structure;
    MergeServiceAreas(volume, true);
    WriteVolumeStructure(volume, header);
    // Clears the one bit and keeps the others: flags 0x05 become 0x01.
    volume.SetFlags(volume.Flags() & ~uint32_t(kVolumeSelected));
    database.InsertVolume(&volume, kAppend, kNextNumber);
    sourceRazdel = 0;
    try {
        // The volume's own service documents go first, so that the source's do not end up beside
        // them. Without a source they are only removed.
        DeleteVolumeDocsByKey(&volume, kFormArea, 0, database);
        DeleteVolumeDocsByKey(&volume, kMenuArea, 3, database);
        DeleteVolumeDocsByKey(&volume, kScriptArea, 0, database);
        uint32_t linked = 0;
        if (source) {
            CopyVolumeDocsByKey(&volume, source, kFormArea, 0, database);
            CopyVolumeDocsByKey(&volume, source, kMenuArea, 3, database);
            // The one copy whose result is kept: CreateRazdelDocument receives it, or 0 when there
            // is no source.
            linked = CopyVolumeDocsByKey(&volume, source, 8, 0, database);
            CopyVolumeDocsByKey(&volume, source, kScriptArea, 0, database);
        }
        return CreateRazdelDocument(&volume, source, linked, article ? article : "", sourceRazdel, database);
    } catch (const Error& e) {
        ShowErrorBox(e);
        return 0;
    } catch (...) {
        // InsertVolume appended the volume, so the last index is its own: with 5 volumes, index 4.
        // This holds only while the steps above append no other volume.
        database.RemoveVolume(uint16_t(database.VolumeCount() - 1));
        throw;
    }
}

void CopyLinkAttributes(DataBase& database, DataBaseVolume& volume, const std::vector<uint16_t>& areas,
                        uint32_t razdel, uint32_t sourceRazdel) {
    uint32_t total = 0;
    for (uint16_t area : areas) {
        // This pass only counts, because the gauge needs its total before the first document is
        // stored.
        total += uint32_t(DocumentsLinkingTo(database, area, razdels::kLink, sourceRazdel).Count());
        PumpMessage(0, nullptr);
    }
    Gauge gauge(LoadResString(kCopyingAttributes), "99999/99999", total);
    uint32_t done = 0;
    for (uint16_t area : areas) {
        // The list is complete before the first store, so relinking, which takes documents out of
        // this search's result, cannot disturb the loop.
        const DocArray found = DocumentsLinkingTo(database, area, razdels::kLink, sourceRazdel);
        Locks locks;
        for (uint32_t i = 0; i < uint32_t(found.Count()); ++i) {
            try {
                VolDoc document(&database, &volume);
                document.Read(found.GetAt(i));
                document.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
                Relink(document, razdel, sourceRazdel);
                document.Store(&locks);
                document.EndSave();
            } catch (const Error& e) {
                ShowErrorBox(e);
            }
            // A failed document counts too, so the gauge keeps moving towards the total.
            ++done;
            char text[40];
            snprintf(text, sizeof text, "%lu/%lu", static_cast<unsigned long>(done), static_cast<unsigned long>(total));
            gauge.Step(text, done);
            PumpMessage(0, nullptr);
        }
    }
}

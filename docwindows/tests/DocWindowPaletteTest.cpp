// The colours of a document window's pictures on a palette display: every
// picture's palette joins the window's, activation asks the frame to realise
// it once, and a realised change makes the panes redraw.
#include <algorithm>
#include <cstring>

#include "DocWindowFixture.h"
#include "core/PictureData.h"
#include "core/VirtualText.h"
#include "docmodel/DocObjPict.h"
#include "platform/gdi.h"

namespace docwindows_test {
namespace {

// An 8-bit DIB of 4 x 4 pixels using two colours (RGB triples).
PictureData* EightBitPicture(const uint8_t (&colours)[2][3]) {
    std::vector<uint8_t> dib(40 + 2 * 4 + 4 * 4, 0);
    const int32_t header[] = {40, 4, 4};
    std::memcpy(dib.data(), header, sizeof header);
    dib[12] = 1;   // planes
    dib[14] = 8;   // bits per pixel
    dib[32] = 2;   // colours used
    for (int i = 0; i < 2; ++i) {
        dib[40 + i * 4] = colours[i][2];
        dib[41 + i * 4] = colours[i][1];
        dib[42 + i * 4] = colours[i][0];
    }
    for (int p = 0; p < 16; ++p) dib[48 + p] = uint8_t(p & 1);
    VirtualText stream;
    stream.Write(dib.data(), uint32_t(dib.size()));
    stream.Seek(0);
    auto* picture = new PictureData();
    picture->ReadDIB(stream, uint32_t(dib.size()));
    return picture;
}

bool Has(const std::vector<PALETTEENTRY>& entries, const uint8_t (&c)[3]) {
    return std::any_of(entries.begin(), entries.end(), [&](const PALETTEENTRY& e) {
        return e.peRed == c[0] && e.peGreen == c[1] && e.peBlue == c[2];
    });
}

class DocWindowPaletteTest : public DocWindowTest {
protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        platform::gdi::SetPaletteDisplay(true);
    }
    void TearDown() override {
        DocWindowTest::TearDown();
        platform::gdi::SetPaletteDisplay(false);
    }
    // A document whose text holds a paragraph and the two pictures.
    uint32_t StorePictures() {
        Doc doc(database.get());
        doc.SetArea(kArea);
        doc.SetStringField(1, "Pictures");
        auto* text = new DocTextField(kMainText);
        doc.AddField(text);
        AddParagraph(*text, "Two pictures follow.");
        for (const auto* colours : {&kWarm, &kCold}) {
            auto* object = new DocObjPict(text);
            PictureData* data = EightBitPicture(*colours);
            object->SetPicture(data);
            data->Release();
            text->InsertObject(object, -1);
        }
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }
    static constexpr uint8_t kWarm[2][3] = {{200, 20, 10}, {250, 180, 0}};
    static constexpr uint8_t kCold[2][3] = {{10, 30, 200}, {0, 160, 170}};
};

TEST_F(DocWindowPaletteTest, BothPicturesColoursJoinTheWindowsPaletteAndActivationAsksOnce) {
    const uint32_t n = StorePictures();
    headless::ClearReceived();
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->pictureColours, nullptr);
    ASSERT_NE(w->palette, nullptr);
    EXPECT_EQ(w->palette, w->pictureColours->GetHandle());
    std::vector<PALETTEENTRY> entries(GetPaletteEntries(w->palette, 0, 0, nullptr));
    GetPaletteEntries(w->palette, 0, UINT(entries.size()), entries.data());
    for (const auto* colours : {&kWarm, &kCold})
        for (const auto& c : *colours) EXPECT_TRUE(Has(entries, c)) << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
    // Opened and activated: the frame was asked once.
    EXPECT_EQ(headless::ReceivedIds(frame.handle, WM_QUERYNEWPALETTE, WM_QUERYNEWPALETTE).size(), 1u);
    EXPECT_EQ(w->paletteActive, 1);

    // Minimised and restored: asked once more; maximised after that: not again.
    headless::ClearReceived();
    ShowWindow(w->handle, SW_MINIMIZE);
    EXPECT_EQ(w->paletteActive, 0);
    ShowWindow(w->handle, SW_RESTORE);
    ShowWindow(w->handle, SW_MAXIMIZE);
    Loop();
    EXPECT_EQ(headless::ReceivedIds(frame.handle, WM_QUERYNEWPALETTE, WM_QUERYNEWPALETTE).size(), 1u);

    // A realised change reaches the panes: the pane with the pictures redraws.
    Loop();
    headless::ClearReceived();
    EXPECT_EQ(w->Realize(), 1);
    Loop();
    EXPECT_FALSE(headless::ReceivedIds(w->PaneViewer(0)->handle, WM_PAINT, WM_PAINT).empty());

    // The window tells the frame: active, it asks for the palette; else it
    // announces the change.
    headless::ClearReceived();
    w->PaletteChanged();
    EXPECT_EQ(headless::ReceivedIds(frame.handle, WM_QUERYNEWPALETTE, WM_QUERYNEWPALETTE).size(), 1u);
    DocWindow* other = Open(Store("Other"));
    ASSERT_NE(other, nullptr);
    headless::ClearReceived();
    w->PaletteChanged();
    EXPECT_EQ(headless::ReceivedIds(frame.handle, WM_PALETTECHANGED, WM_PALETTECHANGED).size(), 1u);
    EXPECT_TRUE(headless::ReceivedIds(frame.handle, WM_QUERYNEWPALETTE, WM_QUERYNEWPALETTE).empty());
}

TEST_F(DocWindowPaletteTest, ADocumentWithoutPicturesHasNoPaletteAndActivationAsksNothing) {
    headless::ClearReceived();
    DocWindow* w = Open(Store("Plain"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->palette, nullptr);
    EXPECT_TRUE(headless::ReceivedIds(frame.handle, WM_QUERYNEWPALETTE, WM_QUERYNEWPALETTE).empty());
}

}  // namespace
}  // namespace docwindows_test

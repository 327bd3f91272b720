// The page settings (record 2002), the chosen printer (record 3275) and the
// printer list.
#include "PrintFixture.h"
#include "print/PrintDialogs.h"

namespace print_test {

namespace {

std::string U16(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string Text(const std::string& s) { return U16(int(s.size())) + s; }

// A record body of 2002 in the stored order.
std::string Body2002(int left, const std::string& header, bool withPictures, int pictures = 0) {
    std::string b = U16(left) + U16(11) + U16(12) + U16(13) + U16(1) + U16(0);
    b += Text(header) + Text("") + Text("out.prn") + U16(1);
    if (withPictures) b += U16(pictures);
    return b;
}

SavedHeader HeaderOf(uint16_t id, uint16_t version, size_t body) {
    return SavedHeader{uint32_t(body + sizeof(SavedHeader)), id, version};
}

}  // namespace

class PrintSettingsTest : public PrintTest {};

TEST_F(PrintSettingsTest, PageSettingsRecords) {
    PrintCfg& cfg = ThePrintCfg();
    // A first start.
    EXPECT_EQ((std::vector<int>{cfg.leftMargin, cfg.rightMargin, cfg.topMargin, cfg.bottomMargin}),
              (std::vector<int>{20, 20, 0, 20}));
    EXPECT_EQ(cfg.header, nullptr);
    EXPECT_STREQ(cfg.FileName(), "tavrix.prn");
    EXPECT_EQ(cfg.picturesToScale, 1);

    struct Case {
        uint16_t version;
        bool withPictures;
        int picturesAfter;
        int leftAfter;
    };
    // Version 1 takes the shipped record (none here: the defaults stay);
    // version 2 keeps pictures to scale at 1; version 3 reads it.
    for (const Case& c : {Case{1, false, 1, 20}, Case{2, false, 1, 7}, Case{3, true, 0, 7}}) {
        ByteStream in(Body2002(7, "\xD1\xF2\xF0. %p", c.withPictures));
        cfg.Load(HeaderOf(2002, c.version, in.data.size()), in);
        EXPECT_EQ(cfg.picturesToScale, c.picturesAfter) << c.version;
        EXPECT_EQ(cfg.leftMargin, c.leftAfter) << c.version;
        if (c.version > 1) {
            ASSERT_NE(cfg.header, nullptr);
            EXPECT_EQ(*cfg.header, "\xD1\xF2\xF0. %p");
            EXPECT_STREQ(cfg.FileName(), "out.prn");
        }
        if (c.version == 3) {
            ByteStream out;
            SavedHeader h{};
            ASSERT_EQ(cfg.Save(h, out), 1);
            EXPECT_EQ(h.zero, 3);
            EXPECT_EQ(out.data, in.data);
        }
    }
}

TEST_F(PrintSettingsTest, PrinterRecords) {
    Printer& printer = ThePrinter();
    DEVMODEA mode = A4Device().devMode;
    std::string modeBytes(reinterpret_cast<const char*>(&mode), sizeof mode);

    // The name and the device mode go round.
    printer.device = "Laser";
    printer.devMode.assign(modeBytes.begin(), modeBytes.end());
    ByteStream out;
    SavedHeader h{};
    ASSERT_EQ(printer.Save(h, out), 1);
    EXPECT_EQ(out.data, Text("Laser") + U16(int(sizeof mode)) + modeBytes);
    ByteStream in(out.data);
    printer.Load(HeaderOf(3275, 0, in.data.size()), in);
    EXPECT_EQ(printer.device, "Laser");
    EXPECT_EQ(std::string(printer.devMode.begin(), printer.devMode.end()), modeBytes);

    // Under "config" nothing is written; nor without a name.
    shell.config = 1;
    ByteStream none;
    EXPECT_EQ(printer.Save(h, none), 0);
    shell.config = 0;
    printer.Free();
    EXPECT_EQ(printer.Save(h, none), 0);
    EXPECT_EQ(none.data, "");

    // A name of 256 bytes.
    ByteStream longName(U16(256) + std::string(256, 'x') + U16(0));
    try {
        printer.Load(HeaderOf(3275, 0, longName.data.size()), longName);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Code(), 600);
    }

    // A mode whose size is not its own dmSize + dmDriverExtra, or which
    // runs past the record, is no mode: the printer goes on without one.
    DEVMODEA lying = mode;
    lying.dmDriverExtra = 40;
    for (const std::string& body :
         {Text("Laser") + U16(int(sizeof mode)) + std::string(reinterpret_cast<const char*>(&lying), sizeof lying),
          Text("Laser") + U16(int(sizeof mode) + 100) + modeBytes}) {
        ByteStream bad(body);
        printer.Load(HeaderOf(3275, 0, bad.data.size()), bad);
        EXPECT_EQ(printer.device, "Laser");
        EXPECT_TRUE(printer.devMode.empty());
    }
}

TEST_F(PrintSettingsTest, PrinterFollowsTheListedDevices) {
    Printer& printer = ThePrinter();
    EXPECT_TRUE(printer.NoPrinter());
    pp::TestDevice laser = A4Device("Laser");
    laser.ports = {"LPT1:", "LPT2:"};
    pp::TestDevice other = A4Device("Other", false);
    other.devMode.dmPaperSize = DMPAPER_LETTER;
    pp::AddTestDevice(other);
    pp::AddTestDevice(laser);
    // The flag follows the system's change, once, with the toolbars told.
    printer.OnSysChange(26);
    EXPECT_FALSE(printer.NoPrinter());
    EXPECT_EQ(shell.toolbars, std::vector<int>{4});

    // A stored device no longer listed gives way to the default, its mode dropped.
    printer.device = "Gone";
    printer.devMode.assign(8, 1);
    printer.LoadPrinters();
    EXPECT_EQ(printer.device, "Laser");
    EXPECT_EQ(printer.port, "LPT1:");
    ASSERT_NE(printer.Mode(), nullptr);
    EXPECT_EQ(printer.Mode()->dmPaperSize, DMPAPER_A4);

    // Two ports give two items; each makes the device current with its first port.
    Window owner(nullptr, nullptr, WS_POPUP);
    owner.Create(RECT{0, 0, 300, 200}, nullptr);
    PrintersCombo combo(&owner, 1301);
    combo.Create(RECT{0, 0, 200, 200}, owner.handle);
    char text[64];
    ASSERT_EQ(SendMessageA(combo.handle, CB_GETCOUNT, 0, 0), 3);
    combo.GetItemText(text, sizeof text, 2);
    EXPECT_STREQ(text, "Laser to LPT2:");
    EXPECT_EQ(SendMessageA(combo.handle, CB_GETCURSEL, 0, 0), 1);  // "Other" is listed first
    for (int item : {0, 2, 1}) {
        SendMessageA(combo.handle, CB_SETCURSEL, WPARAM(item), 0);
        combo.OnSelChange();
        EXPECT_EQ(printer.device, item == 0 ? "Other" : "Laser");
        EXPECT_EQ(printer.port, "LPT1:");
    }
    EXPECT_EQ(printer.Mode()->dmPaperSize, DMPAPER_A4);
}

}  // namespace print_test

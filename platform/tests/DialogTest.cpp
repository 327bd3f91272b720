// Dialogs from templates: placement in dialog units, WM_INITDIALOG,
// refused templates, and a modal run ended by EndDialog.
#include <cstring>

#include "DialogFixture.h"
#include "platform/dlgtemplate.h"

namespace {

TEST_F(DialogTest, TemplateFromTheResourceCompilerMakesItsControlsAtDialogUnits) {
    HWND firstTabStop = nullptr, initDialog = nullptr;
    LPARAM param = 0;
    int controlsAtInit = 0;
    // Set before the dialog is created, because WM_INITDIALOG arrives while CreateDialog is still
    // running. A handler installed afterwards would leave all four captured values at their
    // initial state.
    onMessage = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (msg == WM_INITDIALOG) {
            initDialog = hwnd;
            firstTabStop = reinterpret_cast<HWND>(wParam);
            param = lParam;
            // Counting the children here, rather than after creation, shows that the controls
            // already exist when the dialog procedure gets its first chance to fill them.
            for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++controlsAtInit;
            return TRUE;
        }
        return std::nullopt;
    };
    HWND dialog = Dialog(100, nullptr, 0x5EED);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(initDialog, dialog);
    EXPECT_EQ(param, 0x5EED);
    EXPECT_EQ(controlsAtInit, 7);
    // The static 200 takes no focus, so the edit field 201 is what WM_INITDIALOG offers in wParam.
    EXPECT_EQ(firstTabStop, GetDlgItem(dialog, 201));
    EXPECT_EQ(GetFocus(), firstTabStop);  // the procedure answered TRUE
    EXPECT_EQ(Text(dialog), "\xCF\xEE\xE8\xF1\xEA \xE2 \xF2\xE5\xEA\xF1\xF2\xE5");  // Поиск в тексте
    char cls[32];
    GetClassNameA(dialog, cls, sizeof cls);
    EXPECT_STREQ(cls, "#32770");

    // With the test font the base units are 8 x 16: one dialog unit is two
    // pixels each way.
    RECT client;
    GetClientRect(dialog, &client);
    // 320 x 180 pixels is 160 x 90 dialog units at two pixels a unit. The frame is not part of it,
    // since the template's size is that of the client area.
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 180);
    struct Item {
        int id;
        const char* cls;
        RECT rect;  // in the dialog's client area
        const char* text;
    } items[] = {
        {200, "STATIC", {12, 16, 76, 36}, "&\xD1\xEB\xEE\xE2\xE0:"},
        {201, "EDIT", {80, 12, 300, 36}, ""},
        {202, "BUTTON", {12, 48, 152, 68}, "&\xC2\xE5\xF1\xFC \xF2\xE5\xEA\xF1\xF2"},
        {204, "BUTTON", {12, 80, 212, 100}, "&\xD3\xF7\xE8\xF2\xFB\xE2\xE0\xF2\xFC \xF0\xE5\xE3\xE8\xF1\xF2\xF0"},
        {IDOK, "BUTTON", {80, 140, 180, 168}, "OK"},
        {IDCANCEL, "BUTTON", {200, 140, 300, 168}, "\xCE\xF2\xEC\xE5\xED\xE0"},
    };
    // The expected edges are in pixels, twice the dialog units: the edit field's {80, 12, 300, 36}
    // is position (40, 6) and size 110 x 12 units. Control 203 is not in the table, though it is
    // among the seven counted above.
    for (const Item& item : items) {
        HWND c = GetDlgItem(dialog, item.id);
        ASSERT_NE(c, nullptr) << item.id;
        RECT r;
        GetWindowRect(c, &r);
        // Treats the rectangle as two points and moves both from screen to dialog client
        // coordinates, so the comparison does not depend on where the dialog stands.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_TRUE(EqualRect(&r, &item.rect)) << item.id << ": " << r.left << "," << r.top << "," << r.right << ","
                                                << r.bottom;
        GetClassNameA(c, cls, sizeof cls);
        EXPECT_STREQ(cls, item.cls) << item.id;
        EXPECT_EQ(Text(c), item.text) << item.id;
        EXPECT_FALSE(hl::ReceivedIds(c, WM_SETFONT, WM_SETFONT).empty()) << item.id;
    }
    // The low word of the answer is the default button's id, the high word the flag that there is
    // one.
    EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
    // The template has no WS_VISIBLE: the caller shows it.
    EXPECT_FALSE(IsWindowVisible(dialog));
}

TEST_F(DialogTest, TemplatesThatDoNotFitOrCannotBeBuiltAreRefused) {
    platform::DialogTemplate big;
    big.style = WS_POPUP;
    platform::DialogItemTemplate item;
    item.style = WS_CHILD;
    item.windowClass.isOrdinal = true;
    item.windowClass.ordinal = 0x82;
    item.title.text = std::u16string(60, u'x');
    // The titles alone take 40 x 60 x 2 = 4800 bytes, so the template passes the 4096 limit
    // whatever the headers add.
    big.items.assign(40, item);  // about 5000 bytes

    platform::DialogTemplate damaged;
    damaged.items.push_back(item);
    damaged.items[0].creationData = {1, 2};

    platform::DialogTemplate unknownClass;
    unknownClass.items.push_back(item);
    // With isOrdinal false the class is looked up by its name, which nobody has registered.
    unknownClass.items[0].windowClass = platform::TemplateName{false, 0, u"NoSuchClass"};

    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        DWORD error;
    } cases[] = {
        {"larger than 4096 bytes", platform::WriteDialogTemplate(big), ERROR_INVALID_PARAMETER},
        {"creation data of size 1", platform::WriteDialogTemplate(damaged), ERROR_INVALID_PARAMETER},
        {"a control of an unknown class", platform::WriteDialogTemplate(unknownClass), ERROR_CANNOT_FIND_WND_CLASS},
    };
    ASSERT_GT(cases[0].bytes.size(), 4096u);
    // The size word of the one creation-data block says 1.
    auto& bytes = cases[1].bytes;
    // The block ends with a 16-bit size word followed by the two data bytes, so the word sits four
    // bytes from the end, low byte first. A non-zero size counts the word itself, which makes 1 an
    // impossible value.
    bytes[bytes.size() - 4] = 1;
    bytes[bytes.size() - 3] = 0;
    for (Case& c : cases) {
        // Two cases expect the same error code, so a value left over from the one before could
        // pass for a fresh one.
        SetLastError(0);
        EXPECT_EQ(CreateDialogIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(c.bytes.data()), nullptr,
                                             DialogProc, 0),
                  nullptr)
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        EXPECT_EQ(GetTopWindow(nullptr), nullptr) << c.what;  // nothing left behind
    }
}

TEST_F(DialogTest, ModalRunEndsWithTheEndDialogResultAndGivesTheOwnerBack) {
    HWND owner = Parent();
    bool ownerDisabled = false;
    onMessage = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        // The owner's messages come through this handler too, so they are filtered out by window.
        if (hwnd != owner && msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
            // Read before EndDialog, because ending the run enables the owner again.
            ownerDisabled = !IsWindowEnabled(owner);
            EndDialog(hwnd, 42);
            return TRUE;
        }
        return std::nullopt;
    };
    // The key is queued first because the next call does not return until the dialog ends. Its
    // modal loop then takes the Return, which becomes the IDOK command of the default button.
    hl::PressKey(VK_RETURN);
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, Template(100), owner, DialogProc, 0), 42);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(GetWindow(owner, GW_HWNDNEXT), nullptr);  // the dialog is gone
}

TEST_F(DialogTest, CloseBecomesIdCancel) {
    HWND dialog = Dialog(100);
    SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    // Runs whatever the close left in the queue, so that the command has reached the dialog before
    // it is looked for.
    Pump(dialog);
    ASSERT_TRUE(IsWindow(dialog));  // the dialog procedure decides what Cancel does
    EXPECT_EQ(Commands(dialog), (std::vector<std::pair<int, int>>{{IDCANCEL, BN_CLICKED}}));
}

}  // namespace

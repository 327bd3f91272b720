// X keysyms as the program's keyboard sees them: VirtualKeyOf gives a key's virtual key, CharOf a keysym's
// Windows-1251 character.
#include "backend/x11/Keys.h"

#include "platform/fonts.h"
#include "platform/input.h"

#include <X11/keysym.h>

namespace platform::x11 {

namespace {

// Keysyms 0x6A1-0x6FF: the Cyrillic block, in the order X numbers it.
// clang-format off
const char16_t kCyrillic[0x5F] = {
    // 0x6A1: dje, gje, io, Ukrainian ie, dze, Ukrainian i, yi, je, lje, nje, tshe, kje, ghe with
    // upturn, short u, dzhe
    0x0452, 0x0453, 0x0451, 0x0454, 0x0455, 0x0456, 0x0457, 0x0458, 0x0459, 0x045A, 0x045B, 0x045C,
    0x0491, 0x045E, 0x045F,
    // 0x6B0: numero sign, then the capitals of 0x6A1-0x6AF
    0x2116, 0x0402, 0x0403, 0x0401, 0x0404, 0x0405, 0x0406, 0x0407, 0x0408, 0x0409, 0x040A, 0x040B,
    0x040C, 0x0490, 0x040E, 0x040F,
    // 0x6C0: yu a be tse de ie ef ghe ha i short-i ka el em en o pe ya er es te u zhe ve soft-sign
    // yeru ze sha e shcha che hard-sign
    0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433, 0x0445, 0x0438, 0x0439, 0x043A,
    0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432,
    0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    // 0x6E0: the capitals, in the same order
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};
// clang-format on

int From16(char16_t u) {
    if (u < 0x80) return u;
    for (int c = 0x80; c < 0x100; ++c)
        if (platform::gdi::UnicodeOf1251(static_cast<unsigned char>(c)) == u) return c;
    return -1;
}

}  // namespace

UINT VirtualKeyOf(unsigned long k) {
    if (k >= XK_a && k <= XK_z) return static_cast<UINT>('A' + (k - XK_a));
    if (k >= XK_A && k <= XK_Z) return static_cast<UINT>('A' + (k - XK_A));
    if (k >= XK_0 && k <= XK_9) return static_cast<UINT>('0' + (k - XK_0));
    if (k >= XK_F1 && k <= XK_F12) return static_cast<UINT>(VK_F1 + (k - XK_F1));
    if (k >= XK_KP_0 && k <= XK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + (k - XK_KP_0));
    switch (k) {
        case XK_BackSpace: return VK_BACK;
        case XK_Tab:
        case XK_ISO_Left_Tab: return VK_TAB;
        case XK_Return:
        case XK_KP_Enter: return VK_RETURN;
        case XK_Escape: return VK_ESCAPE;
        case XK_space: return VK_SPACE;
        case XK_Prior:
        case XK_KP_Prior: return VK_PRIOR;
        case XK_Next:
        case XK_KP_Next: return VK_NEXT;
        case XK_End:
        case XK_KP_End: return VK_END;
        case XK_Home:
        case XK_KP_Home: return VK_HOME;
        case XK_Left:
        case XK_KP_Left: return VK_LEFT;
        case XK_Up:
        case XK_KP_Up: return VK_UP;
        case XK_Right:
        case XK_KP_Right: return VK_RIGHT;
        case XK_Down:
        case XK_KP_Down: return VK_DOWN;
        case XK_Insert:
        case XK_KP_Insert: return VK_INSERT;
        case XK_Delete:
        case XK_KP_Delete: return VK_DELETE;
        case XK_Shift_L:
        case XK_Shift_R: return VK_SHIFT;
        case XK_Control_L:
        case XK_Control_R: return VK_CONTROL;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
        case XK_ISO_Level3_Shift: return VK_MENU;
        case XK_Caps_Lock: return VK_CAPITAL;
        case XK_Num_Lock: return VK_NUMLOCK;
        case XK_Scroll_Lock: return VK_SCROLL;
        case XK_Pause: return VK_PAUSE;
        case XK_Print: return VK_SNAPSHOT;
        case XK_Menu: return VK_APPS;
        case XK_Super_L: return VK_LWIN;
        case XK_Super_R: return VK_RWIN;
        case XK_KP_Multiply: return VK_MULTIPLY;
        case XK_KP_Add: return VK_ADD;
        case XK_KP_Subtract: return VK_SUBTRACT;
        case XK_KP_Decimal: return VK_DECIMAL;
        case XK_KP_Divide: return VK_DIVIDE;
        case XK_semicolon: return VK_OEM_1;
        case XK_equal: return VK_OEM_PLUS;
        case XK_comma: return VK_OEM_COMMA;
        case XK_minus: return VK_OEM_MINUS;
        case XK_period: return VK_OEM_PERIOD;
        case XK_slash: return VK_OEM_2;
        case XK_grave: return VK_OEM_3;
        case XK_bracketleft: return VK_OEM_4;
        case XK_backslash: return VK_OEM_5;
        case XK_bracketright: return VK_OEM_6;
        case XK_apostrophe: return VK_OEM_7;
        default: return 0;
    }
}

int CharOf(unsigned long k) {
    switch (k) {
        case XK_BackSpace: return 8;
        case XK_Tab:
        case XK_ISO_Left_Tab: return 9;
        case XK_Return:
        case XK_KP_Enter: return 13;
        case XK_Escape: return 27;
        default: break;
    }
    if (k >= XK_KP_0 && k <= XK_KP_9) return static_cast<int>('0' + (k - XK_KP_0));
    if (k >= 0x20 && k <= 0x7E) return static_cast<int>(k);
    if (k >= 0xA0 && k <= 0xFF) return From16(static_cast<char16_t>(k));  // Latin-1
    if (k >= 0x6A1 && k <= 0x6FF) return From16(kCyrillic[k - 0x6A1]);
    if (k >= 0x1000100 && k <= 0x100FFFF) return From16(static_cast<char16_t>(k - 0x1000000));
    return -1;
}

}  // namespace platform::x11

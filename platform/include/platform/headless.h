// The headless backend: windows without a display, for tests and for runs
// without an X server (TAVRIX_HEADLESS=1, which the test runner sets).
//
// Time is a virtual clock, installed behind GetTickCount and Sleep when the
// window manager starts: it moves only when a test advances it, when Sleep is
// called, or when GetMessageA waits for the next due timer. Input is injected
// here and queued as a display would queue it; what each window received is
// recorded; message boxes answer scripted replies; each top-level window's
// backing bitmap can be read and saved as PNG.
//
// Everything here works on the window manager of the calling process and may
// be called only from its thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/types.h"
#include "platform/wintypes.h"

namespace platform::headless {

// True when windows run on the headless backend: no usable DISPLAY, or
// TAVRIX_HEADLESS=1. The calls below need it.
bool Active();

// Destroys every window, timer, caret and queued message, unregisters every
// class, empties the atom table, forgets the key and mouse state, the
// records and the scripted replies, and sets the clock back to its start.
// Tests call it between cases.
void Reset();

// The virtual clock.
DWORD Now();
void AdvanceClock(DWORD milliseconds);
void SetScreenSize(int width, int height);  // 1024 x 768 at start

// Keyboard. The character a key gives is found when it is injected from the
// keyboard layout and the Shift, Caps Lock, Ctrl and Alt state.
enum class Layout { Latin, Russian };  // US and the Russian typewriter layout
void SetKeyboardLayout(Layout layout);
void KeyDown(UINT vk, int repeat = 1);
void KeyUp(UINT vk);
void PressKey(UINT vk);  // down and up
// Types one Windows-1251 character: the key that gives it in either layout
// (pressing Shift around it when needed), or VK_PACKET for a character
// without a key. '\r', '\t', '\b' and 27 are Enter, Tab, Backspace and Esc.
void TypeChar(unsigned char ch, int repeat = 1);
void TypeText(const char* text);

// Mouse, in screen coordinates (ClientToScreen helps). Moves obey
// ClipCursor. Wheel: 120 per notch, positive away from the user.
enum class Button { Left, Right, Middle };
void MouseMove(int x, int y);
void MouseDown(Button button, int x, int y);
void MouseUp(Button button, int x, int y);
void Click(Button button, int x, int y);
void Wheel(int delta, int x, int y);
// The same at a point of a window's client area.
POINT ScreenPoint(HWND hwnd, int x, int y);

// Takes and dispatches (after TranslateMessage) every message that is ready
// now, without waiting or advancing the clock; answers how many. Stops at
// WM_QUIT, which it leaves for GetMessageA.
int Pump();
// Called when GetMessageA would wait with no timer due within ten seconds
// of virtual time; it may inject input and answers whether it did. Without
// it (or when it answers false) the clock moves on to the next timer, and
// with none set GetMessageA reports the stall on stderr and answers
// WM_QUIT, so that a loop under test ends instead of hanging.
void SetIdleHook(std::function<bool()> hook);

// Every message a window procedure was called with (sent, dispatched or
// from the window manager itself), in order, kept after the window is gone.
std::vector<MSG> Received(HWND hwnd);
// Only the numbers, and only those in [first, last] when given.
std::vector<UINT> ReceivedIds(HWND hwnd, UINT first = 0, UINT last = 0xFFFFFFFF);
void ClearReceived();

// The invalid part of a window's client area (client coordinates).
std::vector<RECT> UpdateRects(HWND hwnd);
// A pixel of the backing bitmap (0xAARRGGBB) at a point of the window's
// client area; 0 outside the bitmap.
DWORD PixelAt(HWND hwnd, int x, int y);
// Writes the window's part of its top-level backing bitmap (its whole
// window rectangle) as an RGBA PNG. False when the window is unknown or the
// file can't be written.
bool SaveWindowPng(HWND hwnd, const std::string& path);
// Whether a clipboard manager is taken to run, for ClipboardKeeperPresent
// without a display (off after Reset).
void SetClipboardKeeper(bool present);

struct CaretState {
    HWND owner;      // null when there is no caret
    RECT rect;       // client coordinates of the owner
    int hideCount;   // 0 = shown
    bool blinkOn;    // shown and in the visible half of its blink now
    bool grey;       // made with the bitmap (HBITMAP)1
};
CaretState Caret();
// Whether the caret, when drawn, inverts the owner's client pixel (x, y).
bool CaretInverts(int x, int y);

struct MessageBoxRecord {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    int reply;
};
// The next MessageBoxA answers reply (queued in order); without one it
// answers its default button, or runs as a real modal dialog while
// ShowMessageBoxes is on (off after Reset). Either way it is recorded.
void QueueMessageBoxReply(int reply);
void ShowMessageBoxes(bool on);
// A run without a person (the program started with TAVRIX_HEADLESS=1): every
// message box, this layer's and the program's own, is written to standard
// error and answered with its default button at once, never shown. Off
// after Reset. BoxesAnswered counts the boxes of the error kind so answered.
void SetUnattended(bool on);
bool Unattended();
void NoteUnattendedBox(const char* caption, const char* text, bool error);
int UnattendedErrors();
std::vector<MessageBoxRecord> MessageBoxes();
std::vector<UINT> Beeps();

}  // namespace platform::headless

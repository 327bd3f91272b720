// The splash window shown while the configuration and the database load,
// the About box and the version text both show.
#pragma once

#include <string>

#include "gui/Dialog.h"
#include "gui/Window.h"

class Bitmap;
class Picture;

// "1.0.0.1 (64 bit)": the project's version and the word size of the build.
const char* VersionText();

// Where the splash goes: picture + 2 wide, picture + text + 4 high, centred.
RECT SplashPlacement(int screenW, int screenH, int pictureW, int pictureH, int textH);
// How many progress marks a strip w x h holds beside a version text of
// versionW: (w - versionW - 4) / (h - 4); none when the strip is 8 pixels
// high or less.
int SplashMarkCount(int w, int h, int versionW);

class HeaderWnd : public Window {
public:
    static constexpr int kPicture = 100;

    HeaderWnd();
    ~HeaderWnd() override;

    const char* ClassName() override;
    void Create(const RECT& rect, HWND parent) override;
    void OnCreate() override;
    void Paint(HDC dc, const RECT& update) override;

    // 0-100; painted at once.
    void SetProgress(int value);
    // A message in place of the marks (at most 255 characters); "" shows
    // the marks again.
    void SetMessage(const char* text);

    int progress = 0;
    std::string message;
    int stripHeight = 0;
    int marksShown = 0;   // marks of the last paint
    int marksFilled = 0;  // of them filled

private:
    Bitmap* picture = nullptr;
};

// The splash of this run, or null (never made when started minimised).
HeaderWnd* Splash();
void SetSplash(HeaderWnd* splash);
// Deletes the splash if there is one.
void DeleteSplash();

// The About box: dialog 1, widened by picture 1 drawn at its left.
class AboutDlg : public Dialog {
public:
    static constexpr int kTemplate = 1;
    AboutDlg();
    ~AboutDlg() override;
    void OnCreate() override;
    void Paint(HDC dc, const RECT& update) override;

    Picture* picture = nullptr;
    int pictureWidth = 0;
};

void RunAboutDlg();

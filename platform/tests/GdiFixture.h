// Fixture of the drawing tests: a memory context over a small white colour
// bitmap, the fixed-metric test font, and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bitmaps.h"
#include "platform/fonts.h"
#include "platform/gdi.h"

class GdiTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::gdi::SetTestFont(true);
        Open(8, 8);
    }
    void TearDown() override {
        Close();
        platform::gdi::SetTestFont(false);
    }

    // A fresh width x height white colour bitmap in dc.
    void Open(int width, int height) {
        Close();
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(width, height, 1, 32, nullptr);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    void Close() {
        if (!dc) return;
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
        dc = nullptr;
    }

    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    // One row as a string: '#' black, '.' white, '?' anything else.
    std::string Row(int y, int from, int to) const {
        std::string s;
        for (int x = from; x < to; ++x) {
            COLORREF c = At(x, y);
            s += c == 0 ? '#' : c == 0xFFFFFF ? '.' : '?';
        }
        return s;
    }
    std::string Column(int x, int from, int to) const {
        std::string s;
        for (int y = from; y < to; ++y) {
            COLORREF c = At(x, y);
            s += c == 0 ? '#' : c == 0xFFFFFF ? '.' : '?';
        }
        return s;
    }

    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

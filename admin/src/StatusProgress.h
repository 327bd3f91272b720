// The status-bar progress of the main window, reached through the hooks the
// application shell registers with the database engine; nothing shows while
// none is registered (no main window).
#pragma once

#include <cstdint>

void BeginStatusProgress(const char* text, const char* rightText, uint32_t total);
void StepStatusProgress(const char* text, uint32_t done);
void EndStatusProgress();

// 1 while a progress runs, 0 when none, -1 without a main window.
int IsProgressRunning();

// The status-bar progress for a scope: the constructor begins one only when
// total is above threshold and none runs yet (so nested operations show the
// outermost only, short ones none); steps and the end reach the bar only
// from the gauge that began it.
class Gauge {
public:
    Gauge(const char* text, const char* rightText, uint32_t total, uint32_t threshold = 0);
    ~Gauge() { End(); }
    Gauge(const Gauge&) = delete;
    Gauge& operator=(const Gauge&) = delete;

    void Step(const char* text, uint32_t done);
    void End();

    bool Started() const { return running; }

private:
    bool running = false;
};

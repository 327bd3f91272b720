// The status-bar progress of the main window, reached through the hooks the
// application shell registers with the database engine; nothing shows while
// none is registered (no main window).
#pragma once

#include <cstdint>

void BeginStatusProgress(const char* text, const char* rightText, uint32_t total);
void StepStatusProgress(const char* text, uint32_t done);
void EndStatusProgress();

// The status-bar progress for a scope: begun by the constructor, ended by
// the destructor (or by End, once).
class Gauge {
public:
    Gauge(const char* text, const char* rightText, uint32_t total);
    ~Gauge() { End(); }
    Gauge(const Gauge&) = delete;
    Gauge& operator=(const Gauge&) = delete;

    void Step(const char* text, uint32_t done);
    void End();

private:
    bool running = true;
};

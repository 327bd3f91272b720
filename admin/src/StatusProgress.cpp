// The main window's status-bar progress (BeginStatusProgress, Gauge) reached through the database hooks, so that
// admin runs show progress without depending on the shell.
#include "StatusProgress.h"

#include "database/app/DataBaseHooks.h"

void BeginStatusProgress(const char* text, const char* rightText, uint32_t total) {
    if (auto begin = GetDataBaseHooks().beginStatusProgress) begin(text, rightText, total);
}

void StepStatusProgress(const char* text, uint32_t done) {
    if (auto step = GetDataBaseHooks().stepStatusProgress) step(text, done);
}

void EndStatusProgress() {
    if (auto end = GetDataBaseHooks().endStatusProgress) end();
}

int IsProgressRunning() {
    auto active = GetDataBaseHooks().statusProgressActive;
    return active ? active() : -1;
}

Gauge::Gauge(const char* text, const char* rightText, uint32_t total, uint32_t threshold) {
    if (total <= threshold || IsProgressRunning() != 0) return;
    running = true;
    BeginStatusProgress(text, rightText, total);
}

void Gauge::Step(const char* text, uint32_t done) {
    if (running) StepStatusProgress(text, done);
}

void Gauge::End() {
    if (!running) return;
    running = false;
    EndStatusProgress();
}

// Progress of database operations that scripts start: flushes the run's
// output, runs its check objects (so a script can stop a long operation),
// and calls the script's progress function with (count, done, total).
#pragma once

#include <cstdint>

#include "database/app/DataBaseYield.h"
#include "script/Val.h"

class DataBase;
class Executor;

class ScriptYield : public DataBaseYield {
public:
    // The executor's database, no callback. ex may be null: then Progress
    // does nothing. ex must outlive the object.
    explicit ScriptYield(Executor* ex);

    // Undefined clears the callback; a script function becomes it.
    // Errors: 7002 for anything else.
    void SetCallback(const Val& value);
    // Errors: whatever a check object or the callback raises.
    void Progress(uint32_t count, uint32_t done, uint32_t total) override;
    int KeyPressed() override { return 0; }

    DataBase* Database() const { return database; }

private:
    DataBase* database;  // from the run context
    Val callback;        // code position, or undefined
    Executor* ex;        // not owned
};

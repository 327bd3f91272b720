#include "searchcards/WhereDlg.h"

#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/fields/WhereCond.h"
#include "gui/ShellServices.h"
#include "search/SearchObjects.h"

// Until the dialog exists every mode behaves as mode 0: the default scope
// fills an empty choice.
void RunWhereDlg(std::unique_ptr<WhereObjs>* objects, int /*mode*/, DataBase* database) {
    if (!database) database = AppDataBase();
    if (!database) throw ErrCancel();
    try {
        PrepareSearchObjects(*database, nullptr);
        if (!*objects) *objects = std::make_unique<WhereObjs>();
        if (!(*objects)->Count()) {
            WhereCond defaults;
            WhereCondToObjects(defaults, *database, **objects, nullptr);
        }
    } catch (const Error& error) {
        Shell().ShowError(error);
        throw ErrCancel();
    }
}

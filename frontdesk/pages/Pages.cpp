#include "Pages.h"

#include "TPageOperators.h"

TPage* CreatePage(TfrmMain& main, const QString& name) {
    if (name == QLatin1String("a15")) {
        return new TPageOperators(main);
    }
    // A page whose feature is not built yet: it shows nothing.
    return new TPage(main, name);
}

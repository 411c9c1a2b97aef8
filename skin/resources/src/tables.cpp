// All tables of the skin plug-in together.
#include "skinres/resources.h"

namespace skinres {

const ResourceTables& skinResources() {
    static const ResourceTables tables{skinStrings(), skinDialogs(), skinMenus(),
                                       skinCursors(), skinBitmaps(), skinAccelerators()};
    return tables;
}

} // namespace skinres

#include "resources/BuiltInResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerBuiltInPictures() {
    Q_INIT_RESOURCE(vistrel);
}

namespace BuiltInResources {

void load() {
    static const bool Registered = (registerBuiltInPictures(), true);
    Q_UNUSED(Registered);
}

} // namespace BuiltInResources

#include "AppIcon.h"

// The icon lives in the ui library's resources, which a static library must register.
static void InitUiResources() { Q_INIT_RESOURCE(resources); }

namespace quenfold {

QIcon QuenfoldIcon()
{
    static const bool registered = (InitUiResources(), true);
    (void)registered;
    return QIcon(":/Icon_1.png");
}

}  // namespace quenfold

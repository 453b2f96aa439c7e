// The program's icon ("Icon_1"), built in as a resource.
#pragma once

#include <QIcon>

namespace quenfold {

QIcon QuenfoldIcon();

}  // namespace quenfold

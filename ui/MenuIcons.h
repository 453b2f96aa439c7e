// The images of the menu commands: the desktop's icon theme where it has them, else small
// drawings of our own.
#pragma once

#include <QIcon>

namespace quenfold {

enum class MenuImage { Open, Save, Undo, Cut, Copy, Paste, Delete };

QIcon MenuIcon(MenuImage image);

}  // namespace quenfold

// Qt's own texts (standard buttons, file dialogs, context menus of edit boxes) in Japanese,
// as the rest of the window.
#pragma once

namespace quenfold {

// Loads Qt's Japanese translations into the application; false when they are not installed.
bool InstallJapaneseTranslations();

}  // namespace quenfold

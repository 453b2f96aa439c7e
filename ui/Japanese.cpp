/*
 * Installs Qt's Japanese translations once per run. A static pointer remembers the translator,
 * which the application object owns; a failed load is deleted, so a later call tries again.
 */
#include "Japanese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quenfold {

bool InstallJapaneseTranslations()
{
    static QTranslator* installed = nullptr;
    if (installed != nullptr) {
        return true;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load("qtbase_ja", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace quenfold

#include "BriskletCapture/Shared/QtTranslations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace capture::app::QtTranslations {

QString installedFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QString install(QCoreApplication& app, const QLocale& user, const QString& folder) {
    for (const QLocale& locale : {user, QLocale(QLocale::Korean, QLocale::SouthKorea)}) {
        auto* translator = new QTranslator(&app);
        // Tries "qtbase_ko_KR", then "qtbase_ko" and the locale's other UI languages.
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator))
            return QFileInfo(translator->filePath()).completeBaseName();
        delete translator;
    }
    return {};
}

}  // namespace capture::app::QtTranslations

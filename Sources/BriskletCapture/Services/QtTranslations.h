#pragma once
// Qt's own windows and texts (the file dialogs' labels and buttons, the replace question, the
// standard buttons of message boxes) in the language of the interface around them: Qt's
// translations (Debian `qt6-translations-l10n`) for the user's locale when Qt has one for it,
// else Korean, the interface's language.
//
//   capture::app::QtTranslations::install(app, QLocale::system());
//
// Thread: main.

#include <QLocale>
#include <QString>

class QCoreApplication;
class QDateTime;
class QFileInfo;

namespace capture::app::QtTranslations {

// The folder Qt's translation files are installed in.
QString installedFolder();

// Loads Qt's base translation from `folder` for `user` (Korean when it has none for `user`) and
// installs it on `app`, which owns it. Returns the name of the file loaded ("qtbase_ko"), or
// empty when neither could be loaded (the translations are not installed): Qt then speaks
// English, and the caller logs it.
QString install(QCoreApplication& app, const QLocale& user, const QString& folder = installedFolder());

// Qt's own file dialogs, whatever opens them, speak Korean where Qt's translation falls short:
// a file's kind ("폴더", "PNG 파일"), its date in the Korean form, and columns wide enough for
// both. Installed once on the application; every dialog is adapted as it first shows.
void adaptFileDialogs(QCoreApplication& app);

// The texts of those columns.
QString fileKind(const QFileInfo& info);
QString fileDate(const QDateTime& modified);
QString fileSize(qint64 bytes);

}  // namespace capture::app::QtTranslations

#include "BriskletCapture/Services/QtTranslations.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QTranslator>
#include <QTreeView>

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

QString fileKind(const QFileInfo& info) {
    if (info.isRoot()) return QStringLiteral("드라이브");
    if (info.isDir()) return QStringLiteral("폴더");
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("파일") : suffix.toUpper() + QStringLiteral(" 파일");
}

namespace {

// Qt's translation has no Korean for the kinds of its icon provider ("Folder", "%1 File").
class KoreanKinds : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override { return fileKind(info); }
};

class FileDialogAdapter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* dialog = qobject_cast<QFileDialog*>(watched);
        if (!dialog || dialog->property(kAdapted).toBool()) return false;
        dialog->setProperty(kAdapted, true);
        static KoreanKinds kinds;
        dialog->setIconProvider(&kinds);
        // No proxy model for Korean dates: one set on the dialog breaks names typed into its name
        // field (several quoted names chose none), so dates keep the model's own format.
        if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
            // Size, kind and date as wide as what they show; the name takes the rest.
            QHeaderView* header = view->header();
            header->setStretchLastSection(false);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
            for (int column = 1; column < 4; ++column)
                header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
        return false;
    }

private:
    static constexpr const char* kAdapted = "briskletKorean";
};

}  // namespace

void adaptFileDialogs(QCoreApplication& app) {
    app.installEventFilter(new FileDialogAdapter(&app));
}

}  // namespace capture::app::QtTranslations

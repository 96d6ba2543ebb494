#include "BriskletCapture/Services/QtTranslations.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QStyledItemDelegate>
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

QString fileDate(const QDateTime& modified) {
    // "2026. 12. 28. 오후 1:41"
    return QLocale(QLocale::Korean, QLocale::SouthKorea).toString(modified, QStringLiteral("yyyy. M. d. AP h:mm"));
}

QString fileSize(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral("바이트");
    return QLocale(QLocale::Korean, QLocale::SouthKorea).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

namespace {

// Qt's translation has no Korean for the kinds of its icon provider ("Folder", "%1 File").
class KoreanKinds : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override { return fileKind(info); }
};

// The file model formats sizes and dates in the system's locale, which may not be Korean at all.
// Only the view's painting is rewritten: the model the dialog reads typed names from stays its own
// (a proxy model there made several quoted names choose none).
class KoreanColumns : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto* files = qobject_cast<const QFileSystemModel*>(index.model());
        if (!files) return;
        if (index.column() == 3) option->text = fileDate(files->lastModified(index));
        if (index.column() == 1 && !files->isDir(index)) option->text = fileSize(files->size(index));
    }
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
        if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
            auto* columns = new KoreanColumns(view);
            view->setItemDelegateForColumn(1, columns);
            view->setItemDelegateForColumn(3, columns);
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

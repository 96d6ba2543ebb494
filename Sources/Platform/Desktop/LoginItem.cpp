#include "Platform/Desktop/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Shortcuts/KdeConfig.h"

namespace capture::platform {

namespace {

bool isTrue(const std::optional<std::string>& value) { return value && *value == "true"; }
bool isFalse(const std::optional<std::string>& value) { return value && *value == "false"; }

}  // namespace

XdgAutostart::XdgAutostart(std::string folder, std::string program)
    : folder_(std::move(folder)), program_(std::move(program)) {
    if (folder_.empty()) folder_ = AppFolders::configHome() + "/autostart";
}

std::string XdgAutostart::path() const { return folder_ + "/" + kFileName; }

std::string XdgAutostart::entryText(const std::string& program) {
    // Inside the quotes ", `, $ and \ take a backslash; the value itself then escapes every
    // backslash once more, and a literal % is doubled so it is not read as a field code.
    std::string exec = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$')
            exec += std::string("\\\\") + c;
        else if (c == '\\')
            exec += "\\\\\\\\";
        else if (c == '%')
            exec += "%%";
        else
            exec += c;
    }
    exec += "\"";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Brisklet Capture\n"
           "Name[ko]=브리스클릿 캡처\n"
           "Comment=Starts the tray at login\n"
           "Exec=" + exec + "\n"
           "Icon=brisklet-capture\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool XdgAutostart::entryStarts(const std::string& text) {
    if (isTrue(KdeConfig::value(text, "Desktop Entry", "Hidden"))) return false;
    if (isFalse(KdeConfig::value(text, "Desktop Entry", "X-GNOME-Autostart-enabled"))) return false;
    return KdeConfig::value(text, "Desktop Entry", "Exec").has_value();
}

bool XdgAutostart::enabled() {
    // The settings window asks on the UI thread: a FIFO in the entry's place must not block it.
    bool whole = false;
    const auto text = readFilePrefix(path(), 64 * 1024, whole);
    return text && entryStarts(std::string(text->begin(), text->end()));
}

void XdgAutostart::setEnabled(bool enabled) {
    const QString target = QString::fromStdString(path());
    if (!enabled) {
        if (QFileInfo::exists(target) && !QFile::remove(target))
            throw std::runtime_error("로그인 항목을 지우지 못했어요: " + path());
        return;
    }
    std::string program = program_;
    if (program.empty()) program = QCoreApplication::applicationFilePath().toStdString();
    if (program.empty() || program.find('\n') != std::string::npos || program.find('\r') != std::string::npos)
        throw std::runtime_error("로그인 항목을 만들지 못했어요: 프로그램 경로를 알 수 없어요.");
    if (!QDir().mkpath(QString::fromStdString(folder_)))
        throw std::runtime_error("로그인 항목을 만들지 못했어요: " + folder_ + " 폴더를 만들 수 없어요.");
    // Written to a temporary name and moved into place, so a failure never leaves half an entry.
    QSaveFile file(target);
    const std::string text = entryText(program);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit())
        throw std::runtime_error("로그인 항목을 만들지 못했어요: " + file.errorString().toStdString());
}

}  // namespace capture::platform

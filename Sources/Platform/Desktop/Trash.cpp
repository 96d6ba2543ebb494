#include "Platform/Desktop/Trash.h"

#include <unistd.h>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace capture::platform {

namespace {

std::string fileName(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

}  // namespace

void moveToTrash(const std::string& path) {
    const QString name = QString::fromStdString(path);
    QFileInfo info(name);
    if (!info.exists() && !info.isSymLink()) return;  // already gone
    QFile file(name);
    if (!file.moveToTrash())
        throw std::runtime_error("“" + fileName(path) + "” 파일을 휴지통으로 옮기지 못했어요. (" +
                                 file.errorString().toStdString() + ")");
}

void removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        int error = errno;
        if (error == ENOENT) return;  // already gone: nothing left to remove
        throw std::runtime_error("“" + fileName(path) + "” 파일을 지우지 못했어요. (" + std::strerror(error) +
                                 ")");
    }
}

}  // namespace capture::platform

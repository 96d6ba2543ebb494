#include "Platform/Desktop/AccessibilityAccess.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace capture::platform {

AccessibilityAccess AtSpiAccessibilityProbe::check() {
    if (!connection_.isConnected()) return {false, "세션 버스(D-Bus)에 연결할 수 없어요."};
    QDBusMessage get = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    QDBusMessage reply = connection_.call(get, QDBus::Block, timeoutMs_);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {false, "보조 기술 버스(AT-SPI)를 찾지 못했어요. at-spi2-core가 설치돼 있는지 확인해 주세요."};
    QVariant value = reply.arguments().first();
    if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    if (value.typeId() == QMetaType::Bool && value.toBool()) return {true, {}};
    return {false, "보조 기술 지원(AT-SPI)이 꺼져 있어요."};
}

}  // namespace capture::platform

#include "BriskletCapture/Widgets/VibrancySidebarBackground.h"

#include <QPainter>

namespace capture::app {

VibrancySidebarBackground::VibrancySidebarBackground(Material material, QWidget* parent)
    : QWidget(parent), material_(material) {}

void VibrancySidebarBackground::setMaterial(Material material) {
    if (material == material_) return;
    material_ = material;
    update();
}

void VibrancySidebarBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const GlassEnvironment env = GlassEnvironment::of(this);
    // Inside a window the material sits on the window's own background, never on the desktop.
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.fillRect(rect(), materialColor(material_, env));
}

}  // namespace capture::app

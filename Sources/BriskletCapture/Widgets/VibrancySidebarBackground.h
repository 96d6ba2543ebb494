#pragma once
// The background of a window's sidebar: a material painted flat in the widget's colour scheme
// (opaque without a compositing manager). Put it behind a sidebar's list.

#include <QWidget>

#include "BriskletCapture/Widgets/LiquidGlass.h"

namespace capture::app {

class VibrancySidebarBackground : public QWidget {
public:
    explicit VibrancySidebarBackground(Material material = Material::sidebar, QWidget* parent = nullptr);
    // Repaints only when the material differs.
    void setMaterial(Material material);
    Material material() const { return material_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Material material_;
};

}  // namespace capture::app

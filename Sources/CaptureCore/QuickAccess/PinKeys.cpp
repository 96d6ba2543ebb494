#include "CaptureCore/QuickAccess/PinKeys.h"

#include <algorithm>
#include <optional>

#include "CaptureCore/QuickAccess/PinGeometry.h"

namespace capture::PinKeys {

namespace {

char32_t lower(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

std::optional<Action> commandAlone(char32_t c) {
    if (c >= U'0' && c <= U'9') {
        const double o = std::clamp(PinGeometry::opacity(int(c - U'0')).value_or(1.0), 0.1, 1.0);
        return Action{Kind::opacity, o, {}};
    }
    switch (lower(c)) {
        case U'c':
            return Action{Kind::copy, 0, {}};
        case U's':
            return Action{Kind::save, 0, {}};
        case U'e':
            return Action{Kind::edit, 0, {}};
        case U'w':
            return Action{Kind::close, 0, {}};
        case U'=':
        case U'+':
            return Action{Kind::zoom, 1.25, {}};
        case U'-':
            return Action{Kind::zoom, 0.8, {}};
        default:
            return std::nullopt;
    }
}

}  // namespace

Action action(const Key& key) {
    if (key.code == Code::escape) return {Kind::close, 0, {}};
    if (key.command && !key.shift && !key.control && !key.option)
        if (std::optional<Action> a = commandAlone(key.character)) return *a;
    if (!key.control && !key.option && !key.command) {
        const double step = key.shift ? 10 : 1;
        switch (key.code) {
            case Code::left:
                return {Kind::move, 0, {-step, 0}};
            case Code::right:
                return {Kind::move, 0, {step, 0}};
            case Code::down:
                return {Kind::move, 0, {0, -step}};
            case Code::up:
                return {Kind::move, 0, {0, step}};
            default:
                break;
        }
    }
    return {};
}

}  // namespace capture::PinKeys

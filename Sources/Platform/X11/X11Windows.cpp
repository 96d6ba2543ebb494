#include "Platform/X11/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>

#include "CaptureCore/Files/CaptureFileError.h"
#include "Platform/X11/X11Display.h"

namespace capture::platform::X11Windows {

namespace {

// One property as raw items; empty when absent or of another type or format.
template <class T>
std::vector<T> property(X11Display& x, Window w, Atom name, Atom type, int format, long maxItems = 4096) {
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<T> out;
    if (XGetWindowProperty(x.handle(), w, name, 0, maxItems, False, type, &actualType, &actualFormat, &count,
                           &after, &data) != Success)
        return out;
    if (data && actualType == type && actualFormat == format) {
        out.reserve(count);
        if (format == 32) {
            // Xlib hands 32-bit items out as longs.
            const long* items = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count; ++i) out.push_back(T(items[i]));
        } else {
            const unsigned char* bytes = data;
            for (unsigned long i = 0; i < count * size_t(format / 8); ++i) out.push_back(T(bytes[i]));
        }
    }
    if (data) XFree(data);
    return out;
}

std::string textOf(const std::vector<char>& bytes) {
    std::string s(bytes.begin(), bytes.end());
    auto nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
}

std::string legacyName(X11Display& x, Window w) {
    XTextProperty text{};
    if (!XGetWMName(x.handle(), w, &text) || !text.value) return {};
    std::string out;
    char** list = nullptr;
    int count = 0;
    // Converts STRING (Latin-1) and COMPOUND_TEXT to UTF-8.
    if (Xutf8TextPropertyToTextList(x.handle(), &text, &list, &count) >= Success && list && count > 0) {
        out = list[0];
    } else if (text.encoding == XA_STRING && text.format == 8) {
        for (unsigned long i = 0; i < text.nitems; ++i) {
            unsigned char c = text.value[i];
            if (c < 0x80) {
                out += char(c);
            } else {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            }
        }
    }
    if (list) XFreeStringList(list);
    XFree(text.value);
    return out;
}

std::string hostName() {
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
    return buffer;
}

WindowKind kindOf(X11Display& x, Window w) {
    struct Entry {
        const char* atom;
        WindowKind kind;
    };
    static const Entry table[] = {
        {"_NET_WM_WINDOW_TYPE_NORMAL", WindowKind::normal},
        {"_NET_WM_WINDOW_TYPE_DIALOG", WindowKind::dialog},
        {"_NET_WM_WINDOW_TYPE_UTILITY", WindowKind::utility},
        {"_NET_WM_WINDOW_TYPE_TOOLBAR", WindowKind::toolbar},
        {"_NET_WM_WINDOW_TYPE_MENU", WindowKind::menu},
        {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", WindowKind::menu},
        {"_NET_WM_WINDOW_TYPE_POPUP_MENU", WindowKind::menu},
        {"_NET_WM_WINDOW_TYPE_SPLASH", WindowKind::splash},
        {"_NET_WM_WINDOW_TYPE_DOCK", WindowKind::dock},
        {"_NET_WM_WINDOW_TYPE_DESKTOP", WindowKind::desktop},
        {"_NET_WM_WINDOW_TYPE_NOTIFICATION", WindowKind::notification},
        {"_NET_WM_WINDOW_TYPE_TOOLTIP", WindowKind::tooltip},
        {"_NET_WM_WINDOW_TYPE_COMBO", WindowKind::other},
        {"_NET_WM_WINDOW_TYPE_DND", WindowKind::other},
    };
    // The first type this code knows wins, as the manager reads them.
    for (unsigned long type : property<unsigned long>(x, w, x.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32))
        for (const Entry& e : table)
            if (type == x.atom(e.atom)) return e.kind;
    // Without a type, a transient window is a dialog.
    Window owner = 0;
    if (XGetTransientForHint(x.handle(), w, &owner) && owner) return WindowKind::dialog;
    return WindowKind::normal;
}

void fillIdentity(X11Display& x, Window w, WindowInfo& info, const std::string& host) {
    auto pid = property<unsigned long>(x, w, x.atom("_NET_WM_PID"), XA_CARDINAL, 32, 1);
    if (!pid.empty() && pid[0] > 0 && pid[0] <= 0x7fffffffUL) info.pid = int64_t(pid[0]);
    XTextProperty machine{};
    if (XGetWMClientMachine(x.handle(), w, &machine) && machine.value) {
        std::string m(reinterpret_cast<const char*>(machine.value), machine.nitems);
        info.local = host.empty() || m == host;
        XFree(machine.value);
    }
}

struct Geometry {
    Rect outer;
    bool viewable = false;
    bool overrideRedirect = false;
    bool inputOnly = false;
};

std::optional<Geometry> geometryOf(X11Display& x, Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x.handle(), w, &a)) return std::nullopt;
    Geometry g;
    g.outer = Rect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
    g.viewable = a.map_state == IsViewable;
    g.overrideRedirect = a.override_redirect;
    g.inputOnly = a.c_class == InputOnly;
    return g;
}

}  // namespace

std::optional<ActiveWindow> active(X11Display& x) {
    X11Display::ErrorTrap trap(x);  // the active window may be gone by the time we read it
    auto ids = property<unsigned long>(x, x.root(), x.atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, 1);
    if (ids.empty() || ids[0] == 0) return std::nullopt;
    WindowInfo info;
    fillIdentity(x, Window(ids[0]), info, hostName());
    if (trap.failed()) return std::nullopt;
    return ActiveWindow{uint32_t(ids[0]), info.pid, info.local};
}

uint32_t topLevelOf(X11Display& x, uint32_t window) {
    Window current = window;
    for (int depth = 0; depth < 64; ++depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x.handle(), current, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) return uint32_t(current);
        current = parent;
    }
    return 0;
}

std::vector<WindowInfo> list(X11Display& x) {
    X11Display::ErrorTrap trap(x);  // windows may vanish while we read them
    const std::string host = hostName();
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int childCount = 0;
    if (!XQueryTree(x.handle(), x.root(), &rootReturn, &parent, &children, &childCount))
        throw CaptureFileError(CaptureFileError::noAvailableContent);
    std::vector<Window> topLevels(children, children + childCount);  // bottom to top
    if (children) XFree(children);

    std::vector<Window> clients;
    bool managedList = true;
    auto stacking = property<unsigned long>(x, x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW, 32);
    if (stacking.empty())
        stacking = property<unsigned long>(x, x.root(), x.atom("_NET_CLIENT_LIST"), XA_WINDOW, 32);
    if (!stacking.empty()) {
        clients.assign(stacking.rbegin(), stacking.rend());
    } else {
        // No window manager: the root's children are the windows, in the server's stacking order.
        managedList = false;
        clients.assign(topLevels.rbegin(), topLevels.rend());
    }

    std::vector<WindowInfo> out;
    std::unordered_set<uint32_t> listedTopLevels;
    const Atom netName = x.atom("_NET_WM_NAME"), utf8 = x.atom("UTF8_STRING");
    const Atom opacityAtom = x.atom("_NET_WM_WINDOW_OPACITY"), stateAtom = x.atom("_NET_WM_STATE");
    const Atom hidden = x.atom("_NET_WM_STATE_HIDDEN");
    for (Window client : clients) {
        auto own = geometryOf(x, client);
        if (!own || own->inputOnly) continue;
        if (!managedList && own->overrideRedirect) continue;
        WindowInfo info;
        info.id = uint32_t(client);
        info.topLevel = managedList ? topLevelOf(x, uint32_t(client)) : uint32_t(client);
        if (info.topLevel == 0) continue;
        auto frame = info.topLevel == info.id ? own : geometryOf(x, info.topLevel);
        if (!frame) continue;
        info.pixels = frame->outer;
        info.onScreen = own->viewable && frame->viewable;
        for (unsigned long s : property<unsigned long>(x, client, stateAtom, XA_ATOM, 32))
            if (s == hidden) info.onScreen = false;
        info.title = textOf(property<char>(x, client, netName, utf8, 8, 1 << 16));
        if (info.title.empty()) info.title = legacyName(x, client);
        XClassHint hint{};
        if (XGetClassHint(x.handle(), client, &hint)) {
            info.appName = hint.res_class && *hint.res_class ? hint.res_class : (hint.res_name ? hint.res_name : "");
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        fillIdentity(x, client, info, host);
        info.kind = kindOf(x, client);
        // Managers copy the opacity to their frame; clients set it on themselves.
        auto opacity = property<unsigned long>(x, client, opacityAtom, XA_CARDINAL, 32, 1);
        if (opacity.empty() && info.topLevel != info.id)
            opacity = property<unsigned long>(x, info.topLevel, opacityAtom, XA_CARDINAL, 32, 1);
        if (!opacity.empty()) info.opacity = double(opacity[0] & 0xffffffffUL) / 0xffffffffUL;
        info.managed = managedList;
        listedTopLevels.insert(info.topLevel);
        out.push_back(std::move(info));
    }

    // Popups and overlays that no manager lists: only what a grab must know to leave them out.
    for (auto it = topLevels.rbegin(); it != topLevels.rend(); ++it) {
        if (listedTopLevels.count(uint32_t(*it))) continue;
        auto g = geometryOf(x, *it);
        if (!g || !g->viewable || g->inputOnly || !g->overrideRedirect) continue;
        WindowInfo info;
        info.id = info.topLevel = uint32_t(*it);
        info.pixels = g->outer;
        info.managed = false;
        info.kind = kindOf(x, *it);
        fillIdentity(x, *it, info, host);
        out.push_back(std::move(info));
    }
    return out;
}

}  // namespace capture::platform::X11Windows


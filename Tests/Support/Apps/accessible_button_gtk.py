#!/usr/bin/python3
# The GTK 3 twin of AccessibleButtonApp: a window with one push button and a text field. Once the
# window is shown and placed it prints one line to standard output:
#   ready <window x y w h> <button x y w h> <field x y w h>
# in global coordinates (top-left origin), then runs until killed.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

window = Gtk.Window(title="accessible-button-gtk")
window.set_default_size(400, 300)
window.set_resizable(False)
fixed = Gtk.Fixed()
button = Gtk.Button(label="Press")
button.set_size_request(160, 40)
fixed.put(button, 40, 50)
field = Gtk.Entry()
field.set_size_request(300, 30)
fixed.put(field, 40, 150)
window.add(fixed)
window.connect("destroy", Gtk.main_quit)
window.move(160, 120)
window.show_all()

state = {"last": None, "steady": 0}


def rectangle(widget, origin):
    a = widget.get_allocation()
    return (origin[0] + a.x, origin[1] + a.y, a.width, a.height)


def poll():
    gdk = window.get_window()
    if gdk is None or not window.get_mapped():
        return True
    _, x, y = gdk.get_origin()
    now = (x, y, window.get_allocated_width(), window.get_allocated_height())
    state["steady"] = state["steady"] + 1 if now == state["last"] else 0
    state["last"] = now
    if state["steady"] < 4:
        return True
    values = now + rectangle(button, (x, y)) + rectangle(field, (x, y))
    print("ready " + " ".join(str(v) for v in values), flush=True)
    return False


GLib.timeout_add(50, poll)
Gtk.main()
sys.exit(0)

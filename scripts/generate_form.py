#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes app/Unit_Ondivar.ui, the form description of the main window.

The form describes the window and binds nothing: controls, names, geometry,
captions and the tab order, but no connections and no timers (the window's
constructor makes the timers and connects every control).

The tables below are the whole content of the form. Every simulation page
gets the common layout (animation panel with its image on the left, control
panel on the right with the start and reset buttons, the equation choice and
the "miscellaneous" / "excitation" page control at the bottom); what a page
has of its own is listed in its entry of PAGES. A new page, or a page's own
controls, is a matter of adding data there.

Usage: generate_form.py [--check] [OUTPUT]
  OUTPUT   defaults to app/Unit_Ondivar.ui in the repository
  --check  writes nothing; exits with 1 when OUTPUT differs from what the
           tables produce
The output depends on nothing but the tables: running it twice gives the
same bytes.
"""

import sys
import xml.etree.ElementTree as ET
from pathlib import Path

# --- the window -------------------------------------------------------------

WINDOW_CLASS = "TForm_Ondivar"
WINDOW_GEOMETRY = (190, 110, 696, 480)
WINDOW_TITLE = "Ondivar"
# The form is laid out for text 12 pixels high and 6 wide on average: a sans
# serif with Arial's metrics at 9 points (12 px at 96 dpi). What the font
# lacks, the Japanese of the error messages and the About page, Qt draws
# from a fallback font.
WINDOW_FONT_FAMILY = "Liberation Sans"
WINDOW_POINT_SIZE = 9
MAIN_PAGE_CONTROL = "PageControl_Ondivar"
MAIN_PAGE_CONTROL_START_TAB = 1  # "Double Pendulum"

# Right-hand strip of every tab, the About tab included.
CONTROL_PANEL_WIDTH = 238

# The promoted widgets: our own classes, declared in one header.
CUSTOM_WIDGETS = (
    ("ImageView", "QWidget", "shell/platform.h"),
    ("AnimPanel", "QWidget", "shell/platform.h"),
)
ANIM_PANEL_CLASS = "AnimPanel"
IMAGE_CLASS = "ImageView"

ABOUT_SHEET = ("TabSheet_About", "About")

# --- places of edits and their labels --------------------------------------

# An edit slot is (edit x, edit y, label x, label y) within a tab; the edits
# of a tab fill its slots in order. A label is as tall as the text and
# reaches from its own x to its edit's x, so it never runs under the edit.
LABEL_HEIGHT = 14

# The per-pendulum tabs: one column of long edits.
PARAMETER_EDIT_SIZE = (120, 20)
PARAMETER_SLOTS = (
    (80, 4, 20, 7),
    (80, 28, 20, 31),
    (80, 52, 20, 55),
)

# The "miscellaneous" and "excitation" tabs: two columns of short edits.
COMMON_EDIT_SIZE = (50, 20)
COMMON_SLOTS = (
    (56, 8, 12, 11),
    (156, 8, 116, 11),
    (56, 32, 12, 35),
    (156, 32, 116, 35),
)

# --- the layout every simulation page shares --------------------------------
# "{p}" stands for the page's abbreviation. An edit is given by its role:
# the edit is Edit_<role>, its label Label_<role>.

COMMON_BUTTONS = (
    # name, (x, y, width, height), caption
    ("Button_{p}Anim", (16, 0, 75, 25), "Active"),
    ("Button_{p}Reset", (96, 0, 50, 25), "Reset"),
)
COMMON_DVDT = ("ComboBox_{p}dvdt", (152, 4, 80, 20), ("Lagrange", "Hamilton"))

COMMON_PAGE_CONTROL = ("PageControl_{p}", (8, 360, 230, 90), (
    ("TabSheet_{p}Misc", "miscellaneous", (
        ("{p}Gravity", "gravity"),
        ("{p}Scale", "scale"),
        ("{p}Step", "step"),
        ("{p}Wait", "wait"),
    )),
    ("TabSheet_{p}Excitation", "excitation", (
        ("{p}XAmplitude", "x amp."),
        ("{p}XFrequency", "x freq."),
        ("{p}YAmplitude", "y amp."),
        ("{p}YFrequency", "y freq."),
    )),
))

# "the number of pendulum" needs more than the 123 pixels the layout first
# gave it; it reaches up to its edit at x = 160.
NUMBER_LABEL_GEOMETRY = (24, 100, 134, LABEL_HEIGHT)

# --- the simulation pages, in tab order -------------------------------------
# Each page: abbreviation, tab sheet, caption, and its own controls on the
# control panel, between the equation choice and the common page control.
# The own controls, in the order of the tab chain:
#   ("tabs", name, (x, y, w, h), ((sheet, caption, ((role, label), ...)), ...))
#       a page control; its edits sit in PARAMETER_SLOTS
#   ("label", name, (x, y, w, h), text)
#   ("edit", name, (x, y, w, h), initial text)
#   ("combo", name, (x, y, w, h), (item, ...))      the first item is current

PAGES = (
    {
        "abbr": "DP",
        "sheet": "TabSheet_DP",
        "title": "Double Pendulum",
        "controls": (
            ("tabs", "PageControl_DP1", (8, 36, 230, 110), (
                ("TabSheet_DP1", "pendulum #1", (
                    ("DP1Mass", "mass"),
                    ("DP1Length", "length"),
                )),
                ("TabSheet_DP1Friction", "friction #1", (
                    ("DP1Friction", "friction"),
                )),
                ("TabSheet_DP1Torque", "torque #1", (
                    ("DP1TorqueBias", "bias"),
                    ("DP1TorqueAmplitude", "amplitude"),
                    ("DP1TorqueFrequency", "frequency"),
                )),
            )),
            ("tabs", "PageControl_DP2", (8, 152, 230, 110), (
                ("TabSheet_DP2", "pendulum #2", (
                    ("DP2Mass", "mass"),
                    ("DP2Length", "length"),
                )),
                ("TabSheet_DP2Friction", "friction #2", (
                    ("DP2Friction", "friction"),
                )),
                ("TabSheet_DP2Torque", "torque #2", (
                    ("DP2TorqueBias", "bias"),
                    ("DP2TorqueAmplitude", "amplitude"),
                    ("DP2TorqueFrequency", "frequency"),
                )),
            )),
        ),
    },
    {
        "abbr": "DRP",
        "sheet": "TabSheet_DRP",
        "title": "Double Rigid Pendulum",
        "controls": (
            ("tabs", "PageControl_DRP1", (8, 36, 230, 110), (
                ("TabSheet_DRP1", "pendulum #1", (
                    ("DRP1Mass", "mass"),
                    ("DRP1Length", "length"),
                    ("DRP1Inertia", "inertia"),
                )),
                ("TabSheet_DRP1Friction", "friction #1", (
                    ("DRP1Friction", "friction"),
                )),
                ("TabSheet_DRP1Torque", "torque #1", (
                    ("DRP1TorqueBias", "bias"),
                    ("DRP1TorqueAmplitude", "amplitude"),
                    ("DRP1TorqueFrequency", "frequency"),
                )),
            )),
            ("tabs", "PageControl_DRP12", (8, 152, 230, 85), (
                ("TabSheet_DRP12", "pendulum #1 and #2", (
                    ("DRP12Distance", "distance"),
                    ("DRP12Angle", "angle"),
                )),
            )),
            ("tabs", "PageControl_DRP2", (8, 244, 230, 110), (
                ("TabSheet_DRP2", "pendulum #2", (
                    ("DRP2Mass", "mass"),
                    ("DRP2Length", "length"),
                    ("DRP2Inertia", "inertia"),
                )),
                ("TabSheet_DRP2Friction", "friction #2", (
                    ("DRP2Friction", "friction"),
                )),
                ("TabSheet_DRP2Torque", "torque #2", (
                    ("DRP2TorqueBias", "bias"),
                    ("DRP2TorqueAmplitude", "amplitude"),
                    ("DRP2TorqueFrequency", "frequency"),
                )),
            )),
        ),
    },
    {
        "abbr": "SQRP",
        "sheet": "TabSheet_SQRP",
        "title": "Parallel-Quadruple Pendulum",
        "controls": (
            ("combo", "ComboBox_SQRPi", (24, 120, 140, 20), ("pendulum #1", "pendulum #2", "pendulum #3", "pendulum #4", "pendulum #*")),
            ("tabs", "PageControl_SQRP1i", (8, 152, 230, 85), (
                ("TabSheet_SQRP1i", "pendulum #1 and #i", (
                    ("SQRP1iDistance", "distance"),
                    ("SQRP1iAngle", "angle"),
                )),
            )),
            ("tabs", "PageControl_SQRPi", (8, 244, 230, 110), (
                ("TabSheet_SQRPi", "pendulum #i", (
                    ("SQRPiMass", "mass"),
                    ("SQRPiLength", "length"),
                    ("SQRPiInertia", "inertia"),
                )),
                ("TabSheet_SQRPiFriction", "friction #i", (
                    ("SQRPiFriction", "friction"),
                )),
                ("TabSheet_SQRPiTorque", "torque #i", (
                    ("SQRPiTorqueBias", "bias"),
                    ("SQRPiTorqueAmplitude", "amplitude"),
                    ("SQRPiTorqueFrequency", "frequency"),
                )),
            )),
        ),
    },
    {
        "abbr": "SMRP",
        "sheet": "TabSheet_SMRP",
        "title": "Parallel-Multiple Pendulum",
        "controls": (
            ("label", "Label_SMRPNumber", NUMBER_LABEL_GEOMETRY, "the number of pendulum"),
            ("edit", "Edit_SMRPNumber", (160, 96, 50, 20), "10"),
            ("combo", "ComboBox_SMRPi", (24, 120, 140, 20), ("pendulum #1",)),
            ("tabs", "PageControl_SMRP1i", (8, 152, 230, 85), (
                ("TabSheet_SMRP1i", "pendulum #1 and #i", (
                    ("SMRP1iDistance", "distance"),
                    ("SMRP1iAngle", "angle"),
                )),
            )),
            ("tabs", "PageControl_SMRPi", (8, 244, 230, 110), (
                ("TabSheet_SMRPi", "pendulum #i", (
                    ("SMRPiMass", "mass"),
                    ("SMRPiLength", "length"),
                    ("SMRPiInertia", "inertia"),
                )),
                ("TabSheet_SMRPiFriction", "friction #i", (
                    ("SMRPiFriction", "friction"),
                )),
                ("TabSheet_SMRPiTorque", "torque #i", (
                    ("SMRPiTorqueBias", "bias"),
                    ("SMRPiTorqueAmplitude", "amplitude"),
                    ("SMRPiTorqueFrequency", "frequency"),
                )),
            )),
        ),
    },
    {
        "abbr": "CMP",
        "sheet": "TabSheet1",
        "title": "Multiple Pendulum",
        "controls": (
            ("label", "Label_CMPNumber", NUMBER_LABEL_GEOMETRY, "the number of pendulum"),
            ("edit", "Edit_CMPNumber", (160, 96, 50, 20), "6"),
            ("combo", "ComboBox_CMPi", (24, 120, 140, 20), ("pendulum #1",)),
            ("tabs", "PageControl_CMPi", (8, 152, 230, 110), (
                ("TabSheet_CMPi", "pendulum #i", (
                    ("CMPiMass", "mass"),
                    ("CMPiLength", "length"),
                )),
                ("TabSheet_CMPiFriction", "friction #i", (
                    ("CMPiFriction", "friction"),
                )),
                ("TabSheet_CMPiTorque", "torque #i", (
                    ("CMPiTorqueBias", "bias"),
                    ("CMPiTorqueAmplitude", "amplitude"),
                    ("CMPiTorqueFrequency", "frequency"),
                )),
            )),
        ),
    },
    {
        "abbr": "CMRP",
        "sheet": "TabSheet_CMRP",
        "title": "Multiple Rigid Pendulum",
        "controls": (
            ("label", "Label_CMRPNumber", NUMBER_LABEL_GEOMETRY, "the number of pendulum"),
            ("edit", "Edit_CMRPNumber", (160, 96, 50, 20), "6"),
            ("combo", "ComboBox_CMRPi", (24, 120, 140, 20), ("pendulum #1",)),
            ("tabs", "PageControl_CMRPi", (8, 152, 230, 110), (
                ("TabSheet_CMRPi", "pendulum #i", (
                    ("CMRPiMass", "mass"),
                    ("CMRPiLength", "length"),
                    ("CMRPiInertia", "inertia"),
                )),
                ("TabSheet_CMRPiFriction", "friction #i", (
                    ("CMRPiFriction", "friction"),
                )),
                ("TabSheet_CMRPiTorque", "torque #i", (
                    ("CMRPiTorqueBias", "bias"),
                    ("CMRPiTorqueAmplitude", "amplitude"),
                    ("CMRPiTorqueFrequency", "frequency"),
                )),
            )),
            ("tabs", "PageControl_CMRPi1", (8, 268, 230, 85), (
                ("TabSheet_CMRPi1", "pendulum #i and #i+1", (
                    ("CMRPi1Distance", "distance"),
                    ("CMRPi1Angle", "angle"),
                )),
            )),
        ),
    },
)

# --- writing the form -------------------------------------------------------


def sub(parent, tag, attrib=None, text=None):
    element = ET.SubElement(parent, tag, attrib or {})
    if text is not None:
        element.text = text
    return element


def prop(parent, name):
    return sub(parent, "property", {"name": name})


def string_prop(parent, name, text):
    sub(prop(parent, name), "string", text=text)


def title_attribute(tab, title):
    sub(sub(tab, "attribute", {"name": "title"}), "string", text=title)


def number_prop(parent, name, value):
    sub(prop(parent, name), "number", text=str(value))


def enum_prop(parent, name, value):
    sub(prop(parent, name), "enum", text=value)


def geometry_prop(parent, x, y, width, height):
    rect = sub(prop(parent, "geometry"), "rect")
    for tag, value in (("x", x), ("y", y), ("width", width), ("height", height)):
        sub(rect, tag, text=str(value))


def size_prop(parent, name, width, height):
    size = sub(prop(parent, name), "size")
    sub(size, "width", text=str(width))
    sub(size, "height", text=str(height))


def widget(parent, cls, name):
    return sub(parent, "widget", {"class": cls, "name": name})


def tight_layout(parent, cls, name, stretch=None):
    """A layout without margins or spacing."""
    attrib = {"class": cls, "name": name}
    if stretch is not None:
        attrib["stretch"] = stretch
    layout = sub(parent, "layout", attrib)
    number_prop(layout, "spacing", 0)
    for side in ("leftMargin", "topMargin", "rightMargin", "bottomMargin"):
        number_prop(layout, side, 0)
    return layout


def item(layout, **cell):
    return sub(layout, "item", {key: str(value) for key, value in cell.items()})


def fixed_width(element, width):
    size_prop(element, "minimumSize", width, 0)
    size_prop(element, "maximumSize", width, 16777215)


class Form:
    """Builds the form tree and gathers the tab chain on the way."""

    def __init__(self):
        self.tabstops = []

    def label(self, parent, name, geometry, text):
        element = widget(parent, "QLabel", name)
        geometry_prop(element, *geometry)
        string_prop(element, "text", text)

    def edit(self, parent, name, geometry, text=None):
        element = widget(parent, "QLineEdit", name)
        geometry_prop(element, *geometry)
        if text is not None:
            string_prop(element, "text", text)
        self.tabstops.append(name)

    def combo(self, parent, name, geometry, items):
        element = widget(parent, "QComboBox", name)
        geometry_prop(element, *geometry)
        for text in items:
            string_prop(sub(element, "item"), "text", text)
        self.tabstops.append(name)

    def button(self, parent, name, geometry, caption):
        element = widget(parent, "QPushButton", name)
        geometry_prop(element, *geometry)
        string_prop(element, "text", caption)
        self.tabstops.append(name)

    def page_control(self, parent, name, geometry, tabs, edit_size, slots):
        """A tab widget whose tabs hold edits with their labels at slots."""
        element = widget(parent, "QTabWidget", name)
        geometry_prop(element, *geometry)
        number_prop(element, "currentIndex", 0)
        # Tab reaches the tab bar first (its arrow keys pick a tab), then
        # the edits of the tab in front.
        self.tabstops.append(name)
        for sheet, caption, edits in tabs:
            if len(edits) > len(slots):
                raise ValueError(f"{sheet}: {len(edits)} edits, {len(slots)} places")
            tab = widget(element, "QWidget", sheet)
            title_attribute(tab, caption)
            for (role, text), (ex, ey, lx, ly) in zip(edits, slots):
                self.label(tab, "Label_" + role, (lx, ly, ex - lx, LABEL_HEIGHT), text)
                self.edit(tab, "Edit_" + role, (ex, ey) + edit_size)

    def own_control(self, parent, control):
        kind, name, geometry, content = control
        if kind == "tabs":
            self.page_control(parent, name, geometry, content,
                              PARAMETER_EDIT_SIZE, PARAMETER_SLOTS)
        elif kind == "label":
            self.label(parent, name, geometry, content)
        elif kind == "edit":
            self.edit(parent, name, geometry, content)
        elif kind == "combo":
            self.combo(parent, name, geometry, content)
        else:
            raise ValueError(f"{name}: unknown kind of control {kind!r}")

    def about_tab(self, tabs):
        sheet, title = ABOUT_SHEET
        tab = widget(tabs, "QWidget", sheet)
        title_attribute(tab, title)
        layout = tight_layout(tab, "QHBoxLayout", "Layout_About", stretch="1,0")
        browser = widget(item(layout), "QTextBrowser", "TextBrowser_About")
        enum_prop(browser, "frameShape", "QFrame::NoFrame")
        panel = widget(item(layout), "QWidget", "Panel_About")
        fixed_width(panel, CONTROL_PANEL_WIDTH)

    def simulation_tab(self, tabs, page):
        p = page["abbr"]
        tab = widget(tabs, "QWidget", page["sheet"])
        title_attribute(tab, page["title"])
        layout = tight_layout(tab, "QHBoxLayout", f"Layout_{p}", stretch="1,0")

        anim = widget(item(layout), ANIM_PANEL_CLASS, f"Panel_{p}Anim")
        grid = tight_layout(anim, "QGridLayout", f"Layout_{p}Anim")
        widget(item(grid, row=0, column=0), IMAGE_CLASS, f"Image_{p}")

        panel = widget(item(layout), "QWidget", f"Panel_{p}Control")
        fixed_width(panel, CONTROL_PANEL_WIDTH)
        for name, geometry, caption in COMMON_BUTTONS:
            self.button(panel, name.format(p=p), geometry, caption)
        name, geometry, items = COMMON_DVDT
        self.combo(panel, name.format(p=p), geometry, items)
        for control in page["controls"]:
            self.own_control(panel, control)
        name, geometry, common_tabs = COMMON_PAGE_CONTROL
        common_tabs = tuple(
            (sheet.format(p=p), caption,
             tuple((role.format(p=p), text) for role, text in edits))
            for sheet, caption, edits in common_tabs)
        self.page_control(panel, name.format(p=p), geometry, common_tabs,
                          COMMON_EDIT_SIZE, COMMON_SLOTS)

    def build(self):
        ui = ET.Element("ui", {"version": "4.0"})
        sub(ui, "class", text=WINDOW_CLASS)
        window = widget(ui, "QMainWindow", WINDOW_CLASS)
        geometry_prop(window, *WINDOW_GEOMETRY)
        string_prop(window, "windowTitle", WINDOW_TITLE)
        font = sub(prop(window, "font"), "font")
        sub(font, "family", text=WINDOW_FONT_FAMILY)
        sub(font, "pointsize", text=str(WINDOW_POINT_SIZE))

        central = widget(window, "QWidget", "centralwidget")
        layout = tight_layout(central, "QVBoxLayout", "Layout_Ondivar")
        tabs = widget(item(layout), "QTabWidget", MAIN_PAGE_CONTROL)
        number_prop(tabs, "currentIndex", MAIN_PAGE_CONTROL_START_TAB)
        self.about_tab(tabs)
        for page in PAGES:
            self.simulation_tab(tabs, page)

        custom = sub(ui, "customwidgets")
        for cls, base, header in CUSTOM_WIDGETS:
            entry = sub(custom, "customwidget")
            sub(entry, "class", text=cls)
            sub(entry, "extends", text=base)
            sub(entry, "header", text=header)

        if len(set(self.tabstops)) != len(self.tabstops):
            raise ValueError("a control is named twice")
        stops = sub(ui, "tabstops")
        for name in self.tabstops:
            sub(stops, "tabstop", text=name)
        return ui


def render():
    ui = Form().build()
    ET.indent(ui, space=" ")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            "<!-- Generated by scripts/generate_form.py from its tables;"
            " edit those and run it again. -->\n"
            + ET.tostring(ui, encoding="unicode") + "\n")


def main(argv):
    args = argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    if len(args) > 1:
        sys.exit(__doc__)
    root = Path(__file__).resolve().parent.parent
    output = Path(args[0]) if args else root / "app" / "Unit_Ondivar.ui"
    text = render()
    if check:
        current = output.read_text(encoding="utf-8") if output.exists() else None
        if current != text:
            print(f"{output} is out of date; run scripts/generate_form.py", file=sys.stderr)
            return 1
        return 0
    output.write_text(text, encoding="utf-8", newline="\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

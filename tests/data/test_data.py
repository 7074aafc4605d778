#!/usr/bin/env python3
"""Coherence of the installation data as the client finds it in its program folder.

Reads main.db and languages/<code>.db with the archive password and checks that what one file
names, another provides: the texts the windows look up, the captions the forms name, the list
files the forms load, a form of each kind for every category, the settings, the menu commands,
the category tree's invariants and the logos.
"""
import argparse
import os
import re
import sys
import unittest
import xml.etree.ElementTree as ET
import zipfile

LANGUAGES = ("ru", "en")

# Every key the client's windows look up in the text table.
WINDOW_KEYS = [
    # main window, menus and tray
    "alltabs", "alltheards", "in", "out", "add", "search", "all", "selected", "sended", "mail",
    "iconlogin", "iconlogout", "find", "edit", "friend", "category", "show", "tray_sets",
    "tray_exit", "wb_copy", "wb_selectall", "help_1",
    # about and wait windows
    "about_1", "about_2", "about_3", "about_4", "about_version", "wait",
    # advertisement forms
    "buttonCancel", "buttonAdd", "buttonEdit", "buttonSearch", "editmessage",
    # user card, recommend, abuse report, image viewer
    "userinfo", "femail", "friendname", "text", "send", "friendtext", "error", "mailerror",
    "send2", "abuseheader", "abuseask", "abuse_ok", "copy", "saveas",
    # new thread
    "subject", "chat", "info",
    # options
    "sets_caption", "o_country", "o_region", "o_location", "o_currency", "o_font", "o_host",
    "o_login", "o_port", "o_password", "option0", "option1", "option2", "option3",
    "o_useproxy", "o_authproxy", "apply", "cancel", "auto_run",
    # update
    "update", "progress", "allprogress", "zipall", "zip", "download",
    "update_message_header", "update_message_text",
]

PARAM_KEYS = ["lng", "advapp", "mailapp", "font", "update", "proxy_use", "proxy_auth",
              "proxy_adress", "proxy_port", "proxy_username", "proxy_password", "id_country",
              "id_region", "id_currency", "location", "skin_name"]

MENU_COMMANDS = ["close", "connect", "font", "print", "print_pre", "print_set", "inet_set",
                 "site", "about1", "help", "skin_set"] + ["setlang_" + code for code in LANGUAGES]

CONTROL_TYPES = {"edit", "combobox", "image", "foto", "label", "checkbox", "checkboxv",
                 "groupbox", "radiobutton", "panel", "date", "memo", "button", "add"}
CAPTIONED_TYPES = {"label", "checkbox", "checkboxv", "groupbox", "radiobutton", "button"}
REFERENCE_ATTRIBUTES = ("control", "parent", "edit", "combobox")
FORM_KINDS = ("add", "edit", "search")

ARGS = None


class Archive:
    def __init__(self, path, password):
        self.path = path
        self.zip = zipfile.ZipFile(path)
        self.zip.setpassword(password)

    def names(self):
        return self.zip.namelist()

    def read(self, name):
        return self.zip.read(name)

    def xml(self, name):
        try:
            return ET.fromstring(self.read(name))
        except ET.ParseError as error:
            raise AssertionError(f"{self.path}: {name} does not parse: {error}")


class DataTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        password = os.environ.get("QM_ARCHIVE_PASSWORD", "").encode() or None
        if password is None:
            raise unittest.SkipTest("QM_ARCHIVE_PASSWORD is not set")
        cls.main = Archive(os.path.join(ARGS.appdir, "main.db"), password)
        cls.langs = {code: Archive(os.path.join(ARGS.appdir, "languages", code + ".db"), password)
                     for code in LANGUAGES}

    def lang_xml(self, code, name):
        return self.langs[code].xml(f"{code}_{name}")

    def forms(self):
        for name in self.main.names():
            if re.fullmatch(r"form_\d+_(add|edit|search)\.xml", name):
                yield name, self.main.xml(name)

    def controls(self, form):
        for group in form:
            for control in group:
                if isinstance(control.tag, str):
                    yield control

    def test_every_entry_is_encrypted_and_every_xml_parses(self):
        archives = [self.main] + list(self.langs.values())
        for archive in archives:
            for info in archive.zip.infolist():
                with self.subTest(archive=archive.path, entry=info.filename):
                    self.assertTrue(info.flag_bits & 0x1, "entry is not encrypted")
                    self.assertFalse(info.flag_bits & 0x800, "entry name carries the UTF-8 flag")
                    self.assertNotIn("/", info.filename)
                    if info.filename.endswith(".xml"):
                        # pictures may be stored when Deflate cannot shrink them
                        self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED)
                        archive.xml(info.filename)

    def test_language_entries_carry_their_code(self):
        for code, archive in self.langs.items():
            for name in archive.names():
                self.assertTrue(name.startswith(code + "_"), f"{code}.db holds {name}")
            self.assertEqual(sorted(n[len(code) + 1:] for n in archive.names()),
                             sorted(n[3:] for n in self.langs[LANGUAGES[0]].names()),
                             f"{code}.db and {LANGUAGES[0]}.db hold different files")

    def test_params_hold_all_sixteen_keys(self):
        params = self.main.xml("params.xml")
        self.assertEqual(params.tag, "params")
        present = {child.tag: child.get("value") for child in params}
        for key in PARAM_KEYS:
            self.assertIsNotNone(present.get(key), f'params.xml lacks "{key}" or its value')
        self.assertIn(present["lng"], LANGUAGES)
        for key in ("advapp", "mailapp", "proxy_port"):
            int(present[key])
        for key in ("proxy_use", "proxy_auth"):
            self.assertIn(present[key], ("true", "false"))
        self.assertEqual(present["proxy_password"], "", "a password must not ship in params.xml")
        with open(os.path.join(ARGS.source, "STAMP"), encoding="ascii") as stamp:
            self.assertEqual(present["update"], stamp.read().strip())
        countries = {item.get("id") for item in self.lang_xml("ru", "countries.xml").iter("item")}
        self.assertIn(present["id_country"], countries)
        regions = f"regions_{present['id_country']}.xml"
        if f"ru_{regions}" in self.langs["ru"].names():
            self.assertIn(present["id_region"],
                          {item.get("id") for item in self.lang_xml("ru", regions).iter("item")})
        self.assertIn(present["id_currency"],
                      {item.get("id") for item in self.lang_xml("ru", "currency.xml").iter("item")})

    def test_window_texts_exist_in_every_language(self):
        for code in LANGUAGES:
            hints = self.lang_xml(code, "hints.xml")
            self.assertEqual(hints.tag, "hints")
            texts = {entry.get("name"): entry.get("name_" + code) for entry in hints}
            for key in WINDOW_KEYS:
                with self.subTest(language=code, key=key):
                    self.assertTrue(texts.get(key), f'hints.xml has no {code} text for "{key}"')

    def test_form_captions_exist_in_every_language(self):
        used = set()
        for name, form in self.forms():
            for control in self.controls(form):
                if control.get("type") in CAPTIONED_TYPES and control.get("default") is None:
                    self.assertTrue(control.get("id_caption"), f"{name}: {control.get('name')} has no id_caption")
                    used.add(control.get("id_caption"))
        for code in LANGUAGES:
            captions = self.lang_xml(code, "captions.xml")
            self.assertEqual(captions.tag, "items")
            texts = {entry.get("name"): entry.get("name_" + code) for entry in captions}
            for key in sorted(used):
                with self.subTest(language=code, caption=key):
                    self.assertTrue(texts.get(key), f'captions.xml has no {code} text for "{key}"')

    def test_every_category_has_its_three_forms(self):
        tabs = self.lang_xml("ru", "tabs.xml")
        ids = [0] + [int(tab.get("id_tab")) for tab in tabs]
        names = set(self.main.names())
        for tab in ids:
            for kind in FORM_KINDS:
                name = f"form_{tab}_{kind}.xml"
                with self.subTest(form=name):
                    self.assertIn(name, names)
                    self.assertEqual(self.main.xml(name).get("action"), kind)

    def test_forms_are_well_formed(self):
        types_used = set()
        for name, form in self.forms():
            with self.subTest(form=name):
                self.assertEqual(form.tag, "form")
                int(form.get("width"))
                int(form.get("height"))
                controls = list(self.controls(form))
                names = {control.get("name") for control in controls}
                for control in controls:
                    kind = control.get("type")
                    self.assertIn(kind, CONTROL_TYPES, f"{control.get('name')}: unknown type")
                    types_used.add(kind)
                    for attribute in REFERENCE_ATTRIBUTES:
                        target = control.get(attribute)
                        if target is not None:
                            self.assertIn(target, names, f"{control.get('name')}: {attribute}={target} names nothing")
                    for attribute in ("top", "left", "width", "height"):
                        if control.get(attribute) is not None:
                            int(control.get(attribute))
                    if kind == "add":
                        self.assertIsNotNone(control.get("edit"))
                        self.assertIsNotNone(control.get("combobox"))
        self.assertEqual(types_used, CONTROL_TYPES, "some control type is used by no form")

    def test_form_lists_exist_in_every_language(self):
        countries = [item.get("id") for item in self.lang_xml("ru", "countries.xml").iter("item")]
        for name, form in self.forms():
            controls = list(self.controls(form))
            for control in controls:
                source = control.get("fromfile")
                if control.get("type") != "combobox" or source is None:
                    continue
                if "[id_country]" in source:
                    # the region list follows the chosen country; some countries have none
                    files = [source.replace("[id_country]", country) for country in countries]
                    for code in LANGUAGES:
                        present = [f for f in files if f"{code}_{f}" in self.langs[code].names()]
                        self.assertTrue(present, f"{name}: no {code} file matches {source}")
                    continue
                self.assertNotIn("[", source, f"{name}: {source} has an unexpected placeholder")
                for code in LANGUAGES:
                    with self.subTest(form=name, list=source, language=code):
                        self.assertIn(f"{code}_{source}", self.langs[code].names())

    def test_list_files_name_every_item(self):
        for code, archive in self.langs.items():
            for entry in archive.names():
                root = archive.xml(entry)
                items = [child for child in root if child.tag == "item" and child.get("id") is not None]
                if root.tag != "items" or not items:
                    continue
                ids = [item.get("id") for item in items]
                with self.subTest(entry=entry):
                    self.assertEqual(len(ids), len(set(ids)), "duplicate ids")
                    for item in items:
                        self.assertTrue(item.get("name"), f"item {item.get('id')} has no name")

    def test_reasons_have_integer_ids(self):
        for code in LANGUAGES:
            reasons = self.lang_xml(code, "reasons.xml")
            self.assertTrue(len(reasons) > 0)
            for reason in reasons:
                int(reason.get("id"))

    def test_menu_carries_every_command(self):
        for code in LANGUAGES:
            root = self.lang_xml(code, "menu.xml")
            self.assertEqual(root.tag, "cmenu")
            menu = root.find("menu")
            self.assertIsNotNone(menu)
            commands = [entry.get("command") for entry in menu.iter() if entry is not menu]
            for command in MENU_COMMANDS:
                self.assertIn(command, commands, f"{code} menu lacks {command}")
            for entry in menu.iter():
                if entry is not menu:
                    self.assertTrue(entry.get("name_" + code), f"{code} menu entry without a title")

    def test_category_tree_keeps_its_invariants(self):
        for code in LANGUAGES:
            tabs = self.lang_xml(code, "tabs.xml")
            self.assertEqual(tabs.tag, "tabs")
            level_of = {0: -1}
            tops = 0
            for tab in tabs:
                tab_id, parent, level = (int(tab.get(a)) for a in ("id_tab", "id_sub_tab", "level"))
                with self.subTest(language=code, tab=tab_id):
                    self.assertNotIn(tab_id, level_of, "duplicate or zero id")
                    self.assertIn(level, (0, 1, 2))
                    self.assertIn(parent, level_of, "parent not listed before its child")
                    self.assertEqual(level_of[parent] + 1, level)
                    self.assertTrue(tab.get("name_" + code))
                level_of[tab_id] = level
                tops += level == 0
            self.assertGreaterEqual(tops, 2)
            self.assertIn(2, level_of.values(), "no third level")

    def test_logos_are_pictures(self):
        gif = self.main.read("logo.gif")
        self.assertTrue(gif.startswith(b"GIF89a"))
        self.assertGreater(gif.count(b"\x21\xf9\x04"), 1, "logo.gif is not animated")
        self.assertTrue(self.main.read("logo.png").startswith(b"\x89PNG\r\n\x1a\n"))
        self.assertTrue(self.main.read("logo.bmp").startswith(b"BM"))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--appdir", required=True)
    parser.add_argument("--source", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=1)


if __name__ == "__main__":
    main()

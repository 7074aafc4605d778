#!/usr/bin/env python3
"""Stage the XML entries of main.db: params.xml and the form descriptions.

params.xml gets the data stamp from data/STAMP (the reference server seeds the same stamp).
Each category of tabs.xml, and category 0 (the forms opened while no category is selected),
gets form_<id>_add.xml, form_<id>_edit.xml and form_<id>_search.xml, made from the templates
in data/main/forms and the category's profile (profiles.xml).

usage: gen_main.py DATA_DIR OUT_DIR
"""
import pathlib
import sys
import xml.etree.ElementTree as ET


def load_profiles(path):
    profiles = {}
    by_tab = {}
    for node in ET.parse(path).getroot().findall("profile"):
        name = node.get("name")
        fragments = {}
        for kind in ("add", "search"):
            part = node.find(kind)
            fragments[kind] = [] if part is None else list(part)
        profiles[name] = (node.get("price_caption", "cap_price"), fragments)
        for tab in node.get("tabs", "").split():
            if int(tab) in by_tab:
                raise SystemExit(f"profiles.xml: category {tab} is in two profiles")
            by_tab[int(tab)] = name
    if "general" not in profiles:
        raise SystemExit("profiles.xml: the profile 'general' is missing")
    return profiles, by_tab


def load_tabs(path):
    parents = {}
    for node in ET.parse(path).getroot():
        if not isinstance(node.tag, str):
            continue
        tab = int(node.get("id_tab"))
        if tab in parents:
            raise SystemExit(f"tabs.xml: duplicate id_tab {tab}")
        parents[tab] = int(node.get("id_sub_tab"))
    return parents


def profile_of(tab, parents, by_tab):
    seen = set()
    while tab not in by_tab:
        if tab == 0 or tab in seen:
            return "general"
        seen.add(tab)
        tab = parents.get(tab, 0)
    return by_tab[tab]


GENERATED_NOTE = "<!-- Made by data/gen/gen_main.py from data/main/forms; edit those, not this file. -->"


def render(template, price_caption, fragment, action):
    # The template's own comment documents the markers; it would read wrongly once they are filled.
    head, _, rest = template.partition("<!--")
    if rest:
        template = head + GENERATED_NOTE + rest.partition("-->")[2]
    lines = []
    for element in fragment:
        element.tail = None
        lines.append("    " + ET.tostring(element, encoding="unicode").strip())
    text = template.replace("@PROFILE@", "\n".join(lines))
    text = text.replace("@PRICE_CAPTION@", price_caption)
    return text.replace("@ACTION@", action)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    data = pathlib.Path(sys.argv[1])
    out = pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    for stale in out.glob("*.xml"):
        stale.unlink()

    stamp = (data / "STAMP").read_text(encoding="ascii").strip()
    if not stamp.isdigit():
        raise SystemExit("data/STAMP must hold the digits of the data stamp")
    params = (data / "main" / "params.xml").read_text(encoding="utf-8")
    (out / "params.xml").write_text(params.replace("@STAMP@", stamp), encoding="utf-8")

    forms = data / "main" / "forms"
    advert = (forms / "advert.xml").read_text(encoding="utf-8")
    search = (forms / "search.xml").read_text(encoding="utf-8")
    profiles, by_tab = load_profiles(forms / "profiles.xml")
    parents = load_tabs(data / "lang" / "tabs.xml")
    for tab in [0] + sorted(parents):
        price_caption, fragments = profiles[profile_of(tab, parents, by_tab)]
        for action in ("add", "edit"):
            text = render(advert, price_caption, fragments["add"], action)
            (out / f"form_{tab}_{action}.xml").write_text(text, encoding="utf-8")
        text = render(search, price_caption, fragments["search"], "search")
        (out / f"form_{tab}_search.xml").write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()

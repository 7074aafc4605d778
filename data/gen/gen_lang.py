#!/usr/bin/env python3
"""Stage the files of one language archive.

Every source in data/lang carries all languages side by side (name_ru, name_en, ...). Files
read through the text tables, the menu and the category tree keep that shape. List files
(an "items" element whose entries carry an "id": countries, currencies, regions, abuse
reasons and the lists of the advertisement forms) are read by their "name" attribute, so each
language gets its own copy with "name" set to that language's text.

usage: gen_lang.py SRC_DIR CODE OUT_DIR
"""
import pathlib
import shutil
import sys
import xml.etree.ElementTree as ET


def is_list_file(root):
    return root.tag == "items" and any(child.get("id") is not None for child in root)


def stage(src, code, out):
    out.mkdir(parents=True, exist_ok=True)
    for stale in out.glob("*.xml"):
        stale.unlink()
    for path in sorted(src.glob("*.xml")):
        parser = ET.XMLParser(target=ET.TreeBuilder(insert_comments=True))
        tree = ET.parse(path, parser)
        root = tree.getroot()
        if not is_list_file(root):
            shutil.copyfile(path, out / path.name)
            continue
        attribute = "name_" + code
        for item in root:
            if not isinstance(item.tag, str) or item.get("id") is None:
                continue
            text = item.get(attribute)
            if text is None:
                raise SystemExit(f"{path.name}: item {item.get('id')} has no {attribute}")
            item.set("name", text)
        tree.write(out / path.name, encoding="UTF-8", xml_declaration=True)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    stage(pathlib.Path(sys.argv[1]), sys.argv[2], pathlib.Path(sys.argv[3]))


if __name__ == "__main__":
    main()

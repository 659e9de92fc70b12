#!/usr/bin/env python3
"""Check that a catalogue file fits the positional layout Lunavelt reads.

Usage: python3 bench/check_catalogue.py [--unique] [--min-per-cat K] FILE.xml

The reader counts the child nodes of an element by position (comments and
processing instructions count like elements; white-space-only text between
elements does not), so this check works on node positions too:

- the document element's first child is the top dict; its children alternate
  key and value elements, and there is a "date" entry of form YYYY-MM-DD;
- every record value is a dict of exactly 36 children: 18 key/string pairs in
  the fixed field order;
- every key and string holds non-blank text and nothing else;
- LangAll/LangEn/LangFr/LangIt are "oui" or "non", Mark is an integer 1..5,
  the category is one of the ten, URLs are https (ScreenLink may be "Aucun");
- all ten categories are present.

--unique requires record names to be unique (case-insensitively, as the
program looks records up); --min-per-cat requires at least K records in every
category.  Prints the record count per category and the date.
"""

import re
import sys
import xml.etree.ElementTree as ET

FIELDS = (
    "Binar", "Cat", "DownLink", "EnglishDesc", "FrenchDesc", "Icon",
    "LangAll", "LangEn", "LangFr", "LangIt", "Mark", "Editor",
    "OS", "Remarque", "ScreenLink", "Size", "Version", "WebLink",
)
CATEGORIES = (
    "Autres", "Calculs", "Gestion", "Imagerie", "Internet", "Jeux",
    "Musiques & Vidéos", "Quillop", "Traitements de textes", "Utilitaires",
)
DATE_RE = re.compile(r"^\d{4}-\d{2}-\d{2}$")


def parse(path):
    builder = ET.TreeBuilder(insert_comments=True, insert_pis=True)
    parser = ET.XMLParser(target=builder)
    with open(path, "rb") as fh:
        parser.feed(fh.read())
    return parser.close()


def is_element(node):
    return isinstance(node.tag, str)


def stray_text(elem):
    """Non-blank text between child elements: it would count as a node."""
    if len(elem) and elem.text and elem.text.strip():
        return True
    return any(child.tail and child.tail.strip() for child in elem)


def leaf_text(node):
    """Text of a key/string element, or None if it is not a plain text leaf."""
    if not is_element(node) or len(node):
        return None
    text = node.text or ""
    return text if text.strip() else None


def check(path, unique=False, min_per_cat=0):
    errors = []
    root = parse(path)
    if stray_text(root) or len(root) == 0:
        return ["document element has no top dict or holds stray text"], {}, None
    top = root[0]
    if not is_element(top) or top.tag != "dict":
        return ["first child of the document element is not a dict"], {}, None
    if stray_text(top):
        errors.append("top dict holds stray text between its children")
    children = list(top)
    if len(children) % 2:
        errors.append("top dict has an odd number of children (%d)" % len(children))

    date = None
    counts = dict((c, 0) for c in CATEGORIES)
    seen = {}
    records = 0
    for i in range(0, len(children) - 1, 2):
        key, value = children[i], children[i + 1]
        if not is_element(key) or key.tag != "key":
            errors.append("top child %d is not a key element" % i)
            continue
        name = leaf_text(key)
        if name is None:
            errors.append("top key at %d has no text" % i)
            continue
        if name.lower() == "date":
            text = leaf_text(value) if is_element(value) and value.tag == "string" else None
            if text is None or not DATE_RE.match(text):
                errors.append("date entry at %d is not a YYYY-MM-DD string" % i)
            else:
                date = text
            continue

        records += 1
        where = "record %r" % name
        if unique:
            low = name.lower()
            if low in seen:
                errors.append("%s: duplicate name" % where)
            seen[low] = True
        if not is_element(value) or value.tag != "dict":
            errors.append("%s: value is not a dict" % where)
            continue
        if stray_text(value):
            errors.append("%s: stray text inside the dict" % where)
        fields = list(value)
        if len(fields) != 2 * len(FIELDS):
            errors.append("%s: %d children, expected %d" % (where, len(fields), 2 * len(FIELDS)))
            continue
        rec = {}
        for k, field in enumerate(FIELDS):
            fkey, fval = fields[2 * k], fields[2 * k + 1]
            if not is_element(fkey) or fkey.tag != "key" or leaf_text(fkey) != field:
                errors.append("%s: child %d is not the key %s" % (where, 2 * k, field))
            if not is_element(fval) or fval.tag != "string":
                errors.append("%s: %s value is not a string element" % (where, field))
                continue
            text = leaf_text(fval)
            if text is None:
                errors.append("%s: %s is empty" % (where, field))
                continue
            rec[field] = text
        if len(rec) != len(FIELDS):
            continue

        for field in ("LangAll", "LangEn", "LangFr", "LangIt"):
            if rec[field] not in ("oui", "non"):
                errors.append("%s: %s is %r" % (where, field, rec[field]))
        if not re.match(r"^[1-5]$", rec["Mark"]):
            errors.append("%s: Mark is %r" % (where, rec["Mark"]))
        if rec["Cat"] in counts:
            counts[rec["Cat"]] += 1
        else:
            errors.append("%s: unknown category %r" % (where, rec["Cat"]))
        for field in ("DownLink", "Icon", "WebLink"):
            if not rec[field].startswith("https://"):
                errors.append("%s: %s is not an https URL" % (where, field))
        if rec["ScreenLink"] != "Aucun" and not rec["ScreenLink"].startswith("https://"):
            errors.append("%s: ScreenLink is neither https nor Aucun" % where)

    if date is None:
        errors.append("no date entry")
    for cat, n in counts.items():
        if n == 0:
            errors.append("category %r has no record" % cat)
        elif n < min_per_cat:
            errors.append("category %r has %d records, fewer than %d" % (cat, n, min_per_cat))
    counts["_records"] = records
    return errors, counts, date


def main(argv):
    args = argv[1:]
    unique = False
    min_per_cat = 0
    while args and args[0].startswith("--"):
        opt = args.pop(0)
        if opt == "--unique":
            unique = True
        elif opt == "--min-per-cat" and args:
            min_per_cat = int(args.pop(0))
        else:
            sys.stderr.write("unknown option %s\n" % opt)
            return 2
    if len(args) != 1:
        sys.stderr.write(__doc__)
        return 2
    try:
        errors, counts, date = check(args[0], unique, min_per_cat)
    except (OSError, ET.ParseError) as exc:
        print("FAIL: %s" % exc)
        return 1
    total = counts.pop("_records", 0)
    for cat in CATEGORIES:
        print("%-24s %d" % (cat, counts.get(cat, 0)))
    print("%-24s %d" % ("total", total))
    print("date %s" % date)
    for err in errors[:50]:
        print("ERROR: %s" % err)
    if len(errors) > 50:
        print("... %d more errors" % (len(errors) - 50))
    print("FAIL" if errors else "OK")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

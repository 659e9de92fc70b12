#!/usr/bin/env python3
"""Generate a large Lunavelt catalogue file for benchmarks.

Usage: python3 bench/gen_catalogue.py N OUT.xml

Writes a catalogue in the same layout as resources/Base/Freeware.xml: an XML
property list whose top dict alternates key and value elements.  The first
pair is the catalogue date; every other pair is a record whose value is a dict
of 18 key/string pairs in this fixed field order (the reader works by
position, not by name):

    Binar, Cat, DownLink, EnglishDesc, FrenchDesc, Icon, LangAll, LangEn,
    LangFr, LangIt, Mark, Editor (ignored by the reader), OS, Remarque,
    ScreenLink, Size, Version, WebLink

Records are named "Freeware 000001", "Freeware 000002", ...; categories cycle
through the ten catalogue categories; descriptions have varied lengths.  The
output depends only on N (fixed random seed).  Standard library only.
"""

import random
import sys

DATE = "2026-12-01"
SEED = 20261201

FIELDS = (
    "Binar", "Cat", "DownLink", "EnglishDesc", "FrenchDesc", "Icon",
    "LangAll", "LangEn", "LangFr", "LangIt", "Mark", "Editor",
    "OS", "Remarque", "ScreenLink", "Size", "Version", "WebLink",
)

CATEGORIES = (
    "Autres", "Calculs", "Gestion", "Imagerie", "Internet", "Jeux",
    "Musiques & Vidéos", "Quillop", "Traitements de textes", "Utilitaires",
)


def escape(text):
    """Escape text for an XML element body."""
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def write_header(out, date):
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n')
    out.write('<plist version="1.0">\n')
    out.write("<dict>\n")
    out.write("\t<key>date</key>\n")
    out.write("\t<string>%s</string>\n" % escape(date))


def write_record(out, name, values):
    """Write one record: its name key, then a dict of the 18 fields.

    values: a sequence of 18 non-empty texts in FIELDS order.
    """
    if len(values) != len(FIELDS):
        raise ValueError("record %r has %d fields, expected %d"
                         % (name, len(values), len(FIELDS)))
    parts = ["\t<key>", escape(name), "</key>\n\t<dict>\n"]
    for key, value in zip(FIELDS, values):
        value = str(value)
        if not value.strip():
            raise ValueError("record %r: field %s is empty" % (name, key))
        parts.append("\t\t<key>%s</key>\n\t\t<string>%s</string>\n"
                     % (key, escape(value)))
    parts.append("\t</dict>\n")
    out.write("".join(parts))


def write_footer(out):
    out.write("</dict>\n")
    out.write("</plist>\n")


# ---------------------------------------------------------------------------
# Generated content

FR_SUBJECTS = (
    "Ce logiciel", "Cet outil", "Cette application", "Ce programme gratuit",
    "Cet utilitaire", "Ce petit logiciel",
)
FR_VERBS = (
    "permet de gérer", "aide à organiser", "sait convertir", "affiche",
    "simplifie la création de", "accélère le traitement de", "analyse",
    "sauvegarde", "compare", "classe",
)
FR_OBJECTS = (
    "vos documents", "les images de votre disque", "des fichiers audio",
    "les vidéos de famille", "vos comptes personnels", "des archives compressées",
    "les pages web", "des partitions musicales", "les données d'un tableur",
    "vos notes quotidiennes", "les photos de vacances", "des cartes du ciel",
)
FR_TAILS = (
    "en quelques clics", "sans connaissance particulière",
    "avec une interface claire", "de manière rapide et fiable",
    "grâce à de nombreuses options", "tout en restant léger",
    "avec un aperçu immédiat", "en toute sécurité",
)

EN_SUBJECTS = (
    "This program", "This tool", "This application", "This free program",
    "This utility", "This small program",
)
EN_VERBS = (
    "manages", "helps you organise", "converts", "displays",
    "makes it easy to create", "speeds up the processing of", "analyses",
    "backs up", "compares", "sorts",
)
EN_OBJECTS = (
    "your documents", "the pictures on your disk", "audio files",
    "family videos", "your personal accounts", "compressed archives",
    "web pages", "music scores", "spreadsheet data",
    "your daily notes", "holiday photos", "star charts",
)
EN_TAILS = (
    "in a few clicks", "without any special knowledge",
    "through a clear interface", "quickly and reliably",
    "with many options", "while staying lightweight",
    "with an instant preview", "safely",
)

OS_VALUES = (
    "Mac OS X 10.4 ou supérieur", "Mac OS X 10.5 ou supérieur",
    "Mac OS X 10.6 ou supérieur", "Linux, Mac OS X 10.6+",
    "macOS 10.13 ou supérieur", "macOS 11 ou supérieur",
)
BINAR_VALUES = ("Universal", "Intel", "PPC/Intel", "PPC", "Apple Silicon/Intel")
REMARKS = (
    "Aucune", "Aucune", "Aucune", "Version bêta",
    "Nécessite une connexion à Internet", "Enregistrement gratuit demandé",
    "Fonctionne sans installation", "Mises à jour fréquentes",
)
EDITORS = ("Studio Alpha", "Atelier Libre", "Open Works", "Petit Éditeur", "Quillop")


def sentence(rng, subjects, verbs, objects, tails):
    return "%s %s %s %s." % (rng.choice(subjects), rng.choice(verbs),
                             rng.choice(objects), rng.choice(tails))


def sentence_count(rng):
    """Mostly short descriptions, some medium, a few long ones."""
    r = rng.random()
    if r < 0.60:
        return rng.randint(1, 3)
    if r < 0.92:
        return rng.randint(4, 8)
    return rng.randint(12, 40)


def generated_record(rng, index):
    """Return (name, values) for record number index (1-based)."""
    name = "Freeware %06d" % index
    cat = CATEGORIES[(index - 1) % len(CATEGORIES)]
    slug = "freeware-%06d" % index
    site = "https://www.example.com/%s/" % slug

    count = sentence_count(rng)
    fr = " ".join(sentence(rng, FR_SUBJECTS, FR_VERBS, FR_OBJECTS, FR_TAILS)
                  for _ in range(count))
    en = " ".join(sentence(rng, EN_SUBJECTS, EN_VERBS, EN_OBJECTS, EN_TAILS)
                  for _ in range(count))

    langs = [rng.choice(("oui", "non")) for _ in range(4)]
    screen = "Aucun" if rng.random() < 0.25 else site + "capture.png"
    size = "%d,%d Mo" % (rng.randint(0, 400), rng.randint(0, 9))
    version = "%d.%d.%d" % (rng.randint(0, 12), rng.randint(0, 20), rng.randint(0, 9))

    values = (
        rng.choice(BINAR_VALUES),          # Binar
        cat,                               # Cat
        site + "download/%s.dmg" % slug,   # DownLink
        en,                                # EnglishDesc
        fr,                                # FrenchDesc
        site + "icon.png",                 # Icon
        langs[0], langs[1], langs[2], langs[3],  # LangAll, LangEn, LangFr, LangIt
        str(rng.randint(1, 5)),            # Mark
        rng.choice(EDITORS),               # Editor (ignored by the reader)
        rng.choice(OS_VALUES),             # OS
        rng.choice(REMARKS),               # Remarque
        screen,                            # ScreenLink
        size,                              # Size
        version,                           # Version
        site,                              # WebLink
    )
    return name, values


def generate(n, path, date=DATE):
    rng = random.Random(SEED)
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        write_header(out, date)
        for i in range(1, n + 1):
            name, values = generated_record(rng, i)
            write_record(out, name, values)
        write_footer(out)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: %s N OUT.xml\n" % argv[0])
        return 2
    try:
        n = int(argv[1])
    except ValueError:
        n = -1
    if n < 0:
        sys.stderr.write("N must be a non-negative integer\n")
        return 2
    generate(n, argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
